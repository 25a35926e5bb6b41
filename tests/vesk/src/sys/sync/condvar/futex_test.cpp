/*
 * Exercises Condvar together with the futex Mutex on real threads: timeouts, both notify calls and
 * a long hand-over between two threads. Apart from the short-timeout test, waits sit in a loop
 * over plain data guarded by the mutex, and the notifier changes that data under the lock before
 * it notifies. The futex words are also read directly to check the state left behind.
 */
#include <vesk/sys/sync/condvar/futex.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using vesk::sys::sync::condvar::futex::Condvar;
using vesk::sys::sync::mutex::futex::Mutex;
using namespace std::chrono_literals;

TEST(FutexCondvar, AnOverflowingTimeoutWaitsWithoutLimitUntilNotified) {
    Mutex m;
    Condvar cv;
    bool ready = false;
    std::atomic<bool> returned{false};
    bool result = false;
    std::thread t([&] {
        m.lock();
        while (!ready) result = cv.wait_timeout(m, core::time::Duration::max());
        m.unlock();
        returned = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned.load());  // an overflowed deadline is not "already past"
    m.lock();
    ready = true;
    m.unlock();
    cv.notify_one();
    t.join();
    EXPECT_TRUE(result);
}

TEST(FutexCondvar, AShortTimeoutEndsTheWaitWithFalse) {
    Mutex m;
    Condvar cv;
    m.lock();
    auto start = std::chrono::steady_clock::now();
    bool r = cv.wait_timeout(m, core::time::Duration::from_millis(50));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(r);
    EXPECT_GE(took, 50ms);
    // The mutex is held again on return.
    EXPECT_NE(m.futex.load(), 0u);
    m.unlock();
}

TEST(FutexCondvar, NotifyAllReleasesEveryWaiter) {
    Mutex m;
    Condvar cv;
    int generation = 0, woken = 0;
    constexpr int kWaiters = 4;
    std::atomic<int> waiting{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < kWaiters; i++)
        ts.emplace_back([&] {
            m.lock();
            waiting++;
            while (generation == 0) cv.wait(m);
            woken++;
            m.unlock();
        });
    while (waiting < kWaiters) std::this_thread::yield();
    // A waiter counts itself while holding the mutex and gives it up only inside wait, so once all
    // four are counted, getting the lock here means the last one has begun to wait.
    m.lock();
    generation = 1;
    m.unlock();
    // No other notify runs in this test, so the word must move by exactly one, however many
    // threads that one call wakes.
    u32 before = cv.futex.load();
    cv.notify_all();
    for (auto& t : ts) t.join();
    EXPECT_EQ(woken, kWaiters);
    EXPECT_EQ(cv.futex.load(), before + 1);
}

// Two threads hand a turn back and forth: a lost wake-up would leave one
// asleep until its (long) timeout, which the test counts as a failure.
TEST(FutexCondvar, PingPongNeverLosesAWakeup) {
    constexpr int kRounds = 5000;
    Mutex m;
    Condvar cv;
    int turn = 0;  // plain data under the mutex
    std::atomic<int> timeouts{0};
    auto player = [&](int me) {
        for (int i = 0; i < kRounds; i++) {
            m.lock();
            while (turn != me)
                if (!cv.wait_timeout(m, core::time::Duration::from_secs(5))) timeouts++;
            turn = 1 - me;
            m.unlock();
            // At most one thread, the other player, can be waiting, so notify_one is enough.
            cv.notify_one();
        }
    };
    std::thread a(player, 0), b(player, 1);
    a.join();
    b.join();
    EXPECT_EQ(timeouts.load(), 0);
    EXPECT_EQ(m.futex.load(), 0u);
}

}  // namespace
