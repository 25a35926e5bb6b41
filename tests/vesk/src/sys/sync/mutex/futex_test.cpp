/*
 * Checks the futex mutex by its word as well as by its effect: 0 when free, 1 when held without
 * contention, 2 when contended. Counts of futex calls on the watched word show when the kernel is
 * entered, and a plain counter shows that holders exclude each other.
 */
#include <vesk/sys/sync/mutex/futex.hpp>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "futex_count.hpp"

namespace {

using vesk::sys::sync::mutex::futex::Mutex;

TEST(FutexMutex, UncontendedPathsMakeNoSystemCall) {
    Mutex m;
    futex_count::watch(&m.futex);
    EXPECT_EQ(m.futex.load(), 0u);
    m.lock();
    EXPECT_EQ(m.futex.load(), 1u);
    EXPECT_FALSE(m.try_lock());
    m.unlock();
    EXPECT_EQ(m.futex.load(), 0u);
    EXPECT_TRUE(m.try_lock());
    m.unlock();
    EXPECT_EQ(futex_count::waits.load() + futex_count::wakes.load(), 0);
}

TEST(FutexMutex, ManyThreadsIncrementingAPlainCounterGetTheExactTotal) {
    constexpr int kThreads = 8, kIncrements = 100000;
    Mutex m;
    long counter = 0;  // plain data: only the lock orders the accesses
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++)
        ts.emplace_back([&] {
            for (int i = 0; i < kIncrements; i++) {
                m.lock();
                counter++;
                m.unlock();
            }
        });
    for (auto& t : ts) t.join();
    // 8 threads times 100000 gives 800000; a lost update would leave the total lower.
    EXPECT_EQ(counter, long{kThreads} * kIncrements);
    EXPECT_EQ(m.futex.load(), 0u);
}

TEST(FutexMutex, AContendedAcquisitionLeavesTheWordContendedAndItsUnlockWakesOnce) {
    Mutex m;
    futex_count::watch(&m.futex);
    m.lock();
    std::atomic<u32> seen_while_holding{99};
    // b_release keeps B inside the lock, so the wake count can be read as 1 before B's own unlock
    // adds the second.
    std::atomic<bool> b_holds{false}, b_release{false};
    std::thread b([&] {
        m.lock();
        seen_while_holding = m.futex.load();
        b_holds = true;
        while (!b_release) std::this_thread::yield();
        m.unlock();
    });
    // B marks the word Contended before it sleeps.
    while (m.futex.load() != 2) std::this_thread::yield();
    EXPECT_FALSE(b_holds.load());
    m.unlock();  // old value 2: one wake
    while (!b_holds) std::this_thread::yield();
    // B acquired with 2 rather than 1, which is why its unlock wakes again.
    EXPECT_EQ(seen_while_holding.load(), 2u);
    EXPECT_EQ(futex_count::wakes.load(), 1);
    b_release = true;
    b.join();
    // B's unlock found 2 and woke, although nobody was asleep.
    EXPECT_EQ(futex_count::wakes.load(), 2);
    EXPECT_EQ(m.futex.load(), 0u);
}

}  // namespace
