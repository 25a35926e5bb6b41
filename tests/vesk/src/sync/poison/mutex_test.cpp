/*
 * Checks when a mutex becomes poisoned and what a caller can still do with it afterwards. A guard
 * records at lock time whether its thread is already panicking, and its release poisons the mutex
 * only if a panic began while it was held. The tests bring that about either by raising the
 * thread's panic count by hand, paired with a decrease, or by a real panic caught around the lock.
 * The rest cover the field layout, try_lock on a held mutex and contention between threads.
 */
#include <vesk/sync/poison/mutex.hpp>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <catch_unwind.hpp>
#include <core/panicking.hpp>
#include <vesk/panicking/panic_count.hpp>

namespace {

using vesk::sync::poison::mutex::Mutex;
namespace panic_count = vesk::panicking::panic_count;

TEST(PoisonMutex, LayoutIsFixed) {
    using M = Mutex<u64>;
    // Checked at compile time. The lock word takes bytes 0 to 3 and the poison flag byte 4; a u64
    // is then padded to offset 8, while a u8 needs no padding and sits at 5.
    static_assert(__builtin_offsetof(M, inner) == 0);
    static_assert(__builtin_offsetof(M, poison) == 4);
    static_assert(__builtin_offsetof(M, data) == 8);
    static_assert(__builtin_offsetof(Mutex<u8>, data) == 5);
    SUCCEED();
}

// The guard's release consults the thread's panic count, as a guard
// dropped during unwinding would see it.
TEST(PoisonMutex, GuardReleasedWhilePanickingPoisons) {
    Mutex<int> m(1);
    {
        auto r = m.lock();
        ASSERT_TRUE(r.is_ok());
        EXPECT_FALSE(r.value().panicking());
        // Raised by hand after the guard was taken, so the release sees a panic that was not there
        // at lock time. The count belongs to the thread and must be lowered again, or later tests
        // on it would appear to be panicking.
        ASSERT_EQ(panic_count::increase(false), panic_count::PanicAbortReason::None);
    }  // released "during the panic"
    panic_count::decrease();
    EXPECT_TRUE(m.is_poisoned());
    // Still acquired, reported through the error; locking never clears it.
    {
        auto r = m.lock();
        ASSERT_TRUE(r.is_err());
        // The error owns the guard, so the value stays reachable through it and the lock is held
        // until the result goes out of scope.
        EXPECT_EQ(*r.error().get_ref(), 1);
        *r.error().get_ref() = 2;
    }
    EXPECT_TRUE(m.is_poisoned());
    // Two layers: Some says the lock was acquired, and the Err inside says it is poisoned. A held
    // lock would give None.
    auto t = m.try_lock();
    ASSERT_TRUE(t.is_some());
    EXPECT_TRUE(t->is_err());
    EXPECT_EQ(*t->error().get_ref(), 2);
}

TEST(PoisonMutex, RealPanicWhileHoldingPoisons) {
    Mutex<int> m(5);
    auto r = kelm_test::catch_unwind([&] {
        auto g = m.lock();
        // Unwinding destroys g, and that release does the poisoning. The length 4 leaves out the
        // terminator.
        core::panicking::panic(reinterpret_cast<const u8*>("boom"), 4, KELM_HERE());
    });
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(m.is_poisoned());
    EXPECT_TRUE(panic_count::count_is_zero());
    auto again = m.lock();
    ASSERT_TRUE(again.is_err());
    EXPECT_EQ(*again.error().get_ref(), 5);
}

TEST(PoisonMutex, ThreadAlreadyPanickingAtLockDoesNotPoison) {
    Mutex<int> m(0);
    ASSERT_EQ(panic_count::increase(false), panic_count::PanicAbortReason::None);
    {
        auto r = m.lock();
        ASSERT_TRUE(r.is_ok());
        // The guard remembers that the panic came first, so its release does not blame the
        // critical section.
        EXPECT_TRUE(r.value().panicking());
    }
    panic_count::decrease();
    EXPECT_FALSE(m.is_poisoned());
}

// Another thread's panic does not make this thread's guard poison.
TEST(PoisonMutex, OtherThreadsPanicDoesNotPoison) {
    Mutex<int> m(0);
    std::atomic<int> step{0};
    std::thread t([&] {
        ASSERT_EQ(panic_count::increase(false), panic_count::PanicAbortReason::None);
        // Step 1 announces the raised count and step 2 allows it to drop, so the main thread locks
        // and unlocks entirely while the other one counts as panicking.
        step = 1;
        while (step != 2) std::this_thread::yield();
        panic_count::decrease();
    });
    while (step != 1) std::this_thread::yield();
    { auto r = m.lock(); }
    step = 2;
    t.join();
    EXPECT_FALSE(m.is_poisoned());
}

TEST(PoisonMutex, TryLockReportsHeldLock) {
    Mutex<int> m(0);
    auto g = m.lock();
    std::thread t([&] { EXPECT_TRUE(m.try_lock().is_none()); });
    t.join();
}

TEST(PoisonMutex, ExportedByteVectorInstanceStress) {
    constexpr int threads = 8, rounds = 5000;
    Mutex<alloc::vec::Vec<u8>> sink;
    // The threads lock through a const reference, so lock must be callable on a const mutex and
    // still give write access to the vector.
    const auto& shared = sink;  // as reached through a shared pointer
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; t++)
        ts.emplace_back([&, t] {
            for (int i = 0; i < rounds; i++) {
                auto r = shared.lock();
                ASSERT_TRUE(r.is_ok());
                r.value()->push(static_cast<u8>(t));
            }
        });
    for (auto& t : ts) t.join();
    auto r = sink.lock();
    ASSERT_TRUE(r.is_ok());
    EXPECT_EQ(r.value()->len(), usize(threads) * rounds);
    int per[threads] = {};
    // Tallies by thread, since a correct total of 8 * 5000 = 40000 alone would not show that each
    // thread's bytes all survived.
    for (u8 b : *r.value()) per[b]++;
    for (int t = 0; t < threads; t++) EXPECT_EQ(per[t], rounds) << "thread " << t;
    EXPECT_FALSE(sink.is_poisoned());
}

}  // namespace
