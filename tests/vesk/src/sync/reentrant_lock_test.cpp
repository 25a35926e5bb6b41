/*
 * Exercises a lock that its owning thread may take again while other threads are kept out. Each
 * nested acquisition adds one to a count, and the owner and the inner mutex are given up only when
 * the last guard goes. The tests read the owner, the count and the futex word directly next to the
 * guards, and set the count by hand to reach its limit.
 */
#include <vesk/sync/reentrant_lock.hpp>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using vesk::sync::reentrant_lock::ReentrantLock;

// The mutable field can be written even through const access to the locked data.
struct Counter {
    mutable u64 value = 0;
};

TEST(ReentrantLock, LayoutIsFixed) {
    using L = ReentrantLock<u64>;
    // The owner id fills the first 8 bytes, the mutex word and the count 4 each, so the data
    // starts at 16 without padding.
    static_assert(__builtin_offsetof(L, owner) == 0);
    static_assert(__builtin_offsetof(L, mutex) == 8);
    static_assert(__builtin_offsetof(L, lock_count) == 12);
    static_assert(__builtin_offsetof(L, data) == 16);
    SUCCEED();
}

TEST(ReentrantLock, OwnerRelocksAndLastReleaseFrees) {
    ReentrantLock<int> lock(7);
    u64 me = vesk::thread::current::id::get_or_init().value;
    {
        auto g1 = lock.lock();
        auto g2 = lock.lock();
        auto g3 = lock.try_lock();
        ASSERT_TRUE(g3.is_some());
        EXPECT_EQ(**g3, 7);
        EXPECT_EQ(lock.owner.load(), me);
        // Three guards are alive, but the futex word is still 1: nesting raises the count and
        // takes the inner mutex just once.
        EXPECT_EQ(lock.lock_count, 3u);
        EXPECT_EQ(lock.mutex.futex.load(), 1u);
    }
    EXPECT_EQ(lock.owner.load(), 0u);
    EXPECT_EQ(lock.lock_count, 0u);
    EXPECT_EQ(lock.mutex.futex.load(), 0u);
}

TEST(ReentrantLock, OtherThreadWaitsForTheOwner) {
    ReentrantLock<Counter> lock;
    std::atomic<bool> tried{false}, got{false};
    auto g = lock.lock();
    std::thread t([&] {
        EXPECT_TRUE(lock.try_lock().is_none());
        // Set after the refused try_lock, so the main thread cannot release the lock before that
        // check is made.
        tried = true;
        auto g2 = lock.lock();  // blocks until the main thread releases
        got = true;
        EXPECT_EQ(g2->value, 1u);
    });
    while (!tried) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(got.load());
    // Written before the guard is moved into the scope below, whose end releases the lock, so the
    // waiter must read 1.
    g->value = 1;
    { auto drop = std::move(g); }
    t.join();
    EXPECT_TRUE(got.load());
}

TEST(ReentrantLock, TryLockAtMaximumCountFailsWithoutPanicking) {
    ReentrantLock<int> lock(0);
    auto g = lock.lock();
    // Forces the count to 4294967295, where one more acquisition would wrap to 0 and make a held
    // lock look free.
    lock.lock_count = ~u32{0};
    EXPECT_TRUE(lock.try_lock().is_none());
    EXPECT_EQ(lock.lock_count, ~u32{0});
    // Put back to match the one live guard, so that its release brings the count to 0 and frees
    // the lock.
    lock.lock_count = 1;
}

// The statement runs in a child process, so the forced count and the abort do not reach the other
// tests.
TEST(ReentrantLockDeathTest, LockAtMaximumCountPanics) {
    // noexcept: the panic may not unwind into the test framework.
    EXPECT_DEATH([]() noexcept {
        ReentrantLock<int> lock(0);
        auto g = lock.lock();
        lock.lock_count = ~u32{0};
        auto g2 = lock.lock();
    }(),
                 "lock count overflow in reentrant mutex");
}

// Nested acquisitions from many threads keep the protected counter exact
// and leave the lock free.
TEST(ReentrantLock, StressNestedIncrements) {
    constexpr int threads = 8, rounds = 20000;
    ReentrantLock<Counter> lock;
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; t++)
        ts.emplace_back([&] {
            for (int i = 0; i < rounds; i++) {
                auto outer = lock.lock();
                auto inner = lock.try_lock();
                ASSERT_TRUE(inner.is_some());
                outer->value += 1;
            }
        });
    for (auto& t : ts) t.join();
    // Read without locking, which is fine once all threads are joined. One increment per round
    // gives 8 * 20000 = 160000.
    EXPECT_EQ(lock.data.value, u64(threads) * rounds);
    EXPECT_EQ(lock.owner.load(), 0u);
    EXPECT_EQ(lock.lock_count, 0u);
}

}  // namespace
