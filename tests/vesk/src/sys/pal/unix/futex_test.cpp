/*
 * Exercises futex_wait and futex_wake on a local word: a stale expected value, a timeout, signals
 * during a wait, and a wake from another thread. In these cases true means the wait ended for a
 * reason other than the clock, and false means the time ran out. Tests that check the number of
 * system calls first register their word with futex_count::watch, then read the waits counter.
 */
#include <vesk/sys/pal/unix/futex.hpp>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "futex_count.hpp"

namespace {

namespace fx = vesk::sys::pal::unix::futex;
using core::time::Duration;
using namespace std::chrono_literals;

TEST(Futex, AWordThatAlreadyMovedReturnsAtOnceWithoutASystemCall) {
    fx::Futex word{7};
    futex_count::watch(&word);
    // The word holds 7 and the caller expects 6, so there is nothing to sleep for; a wrongly
    // entered sleep would show in the counter.
    EXPECT_TRUE(fx::futex_wait(&word, 6, Duration::from_secs(10)));
    EXPECT_EQ(futex_count::waits.load(), 0);
}

TEST(Futex, TimeoutElapsesWithFalse) {
    fx::Futex word{0};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(fx::futex_wait(&word, 0, Duration::from_millis(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

void on_signal(int) {}

TEST(Futex, SignalsDoNotEndTheWaitOrMoveItsDeadline) {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;  // no SA_RESTART: the futex call fails with EINTR
    sigemptyset(&sa.sa_mask);
    struct sigaction old;
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
    fx::Futex word{0};
    futex_count::watch(&word);
    std::atomic<bool> done{false};
    // Starts as true so that the false expected below has to come from futex_wait.
    bool result = true;
    std::chrono::steady_clock::duration took{};
    std::thread t([&] {
        auto start = std::chrono::steady_clock::now();
        result = fx::futex_wait(&word, 0, Duration::from_millis(300));
        took = std::chrono::steady_clock::now() - start;
        done = true;
    });
    // The signals go out at roughly 30, 60, 90, 120 and 150 ms, all well inside the 300 ms wait.
    for (int i = 0; i < 5 && !done; i++) {
        std::this_thread::sleep_for(30ms);
        pthread_kill(t.native_handle(), SIGUSR1);
    }
    // result and took are plain variables, so they may be read only after the join.
    t.join();
    // Restored only after the last signal is sent and the thread has ended, since the default
    // action of SIGUSR1 kills the process.
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_FALSE(result);
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2000ms);  // one deadline, not restarted per signal
    EXPECT_GE(futex_count::waits.load(), 2);  // re-entered after EINTR
}

TEST(Futex, WakeReportsWhetherASleeperWasWoken) {
    fx::Futex word{0};
    EXPECT_FALSE(fx::futex_wake(&word));
    std::atomic<bool> woke{false};
    std::thread t([&] {
        while (word.load() == 0) fx::futex_wait(&word, 0, core::option::None);
        woke = true;
    });
    // Gives the thread time to fall asleep, otherwise the wake finds no sleeper and reports false.
    std::this_thread::sleep_for(50ms);
    // The store must come before the wake: a woken thread that still read 0 would go back to sleep
    // without a timeout, and the join would hang.
    word = 1;
    bool any = fx::futex_wake(&word);
    t.join();
    EXPECT_TRUE(woke.load());
    EXPECT_TRUE(any);
}

}  // namespace
