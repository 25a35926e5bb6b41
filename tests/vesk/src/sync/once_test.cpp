// Once without unwinding (poisoning by a panicking initialiser is in
// once_poison_test.cpp, which needs the library's own panic handler).
#include <vesk/sync/once.hpp>

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>

#include "panic_capture.hpp"

namespace {

using namespace std::chrono_literals;
using vesk::sync::once::Once;
using vesk::sync::once::OnceState;
namespace word = vesk::sys::sync::once::futex;

u32 state_of(const Once& o) { return o.inner.state.load(); }

// CPU time used by the calling thread, in milliseconds. It stands still while the thread sleeps,
// which is how the waiters test tells sleeping from spinning. For example, 1 s and 500000000 ns
// give 1000 + 500 = 1500.
double thread_cpu_ms() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

TEST(Once, RunsOnceAndIsDoneAfterwards) {
    Once o;
    EXPECT_EQ(state_of(o), word::ONCE_NOT_STARTED);
    int runs = 0;
    o.call_once([&] { runs++; });
    EXPECT_EQ(state_of(o), word::ONCE_DONE);
    o.call_once([&] { runs++; });
    // Forcing gets past poison only; on a Once that is Done the closure is skipped like any other,
    // so runs stays at 1.
    o.call_once_force([&](const OnceState&) { runs++; });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(o.is_completed());
    o.wait();  // returns at once on a Done Once
}

TEST(Once, APoisonedOncePanicsOnAPlainCallAndReportsPoisonToAForcedOne) {
    Once o;
    // Starts as true so that the check below passes only if the closure really ran and wrote
    // false.
    bool fresh_poisoned = true;
    Once fresh;
    fresh.call_once_force([&](const OnceState& st) { fresh_poisoned = st.poisoned; });
    EXPECT_FALSE(fresh_poisoned);

    o.inner.state = word::ONCE_POISONED;  // as left by an initialiser that unwound
    static constexpr char kFile[] = "prog.k";
    static const core::panic::location::Location here{core::Str(kFile, 6), 9, 2};
    int runs = 0;
    auto p = panic_test::capture_panic([&] { o.call_once([&] { runs++; }, &here); });
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->message, "Once instance has previously been poisoned");
    EXPECT_EQ(p->file, "prog.k");
    EXPECT_EQ(p->line, 9u);
    EXPECT_EQ(runs, 0);

    // The refused call left the word poisoned, so wait meets the same state and must panic instead
    // of sleeping for a run that nobody will start.
    auto w = panic_test::capture_panic([&] { o.wait(); });
    ASSERT_TRUE(w.has_value());
    EXPECT_EQ(w->message, "Once instance has previously been poisoned");
    EXPECT_NE(w->file, "prog.k");  // the wait reports its own location

    std::string seen;
    // The state is rendered inside the closure, while it is passed in. When the closure returns
    // normally the Once becomes Done, which ends the poisoning.
    o.call_once_force([&](const OnceState& st) { seen = panic_test::render(core::fmt::format_args<"{:?}">(st)); });
    EXPECT_EQ(seen, "OnceState { poisoned: true }");
    EXPECT_EQ(state_of(o), word::ONCE_DONE);
    EXPECT_EQ(panic_test::render(core::fmt::format_args<"{:?}">(o)), "Once { .. }");
}

TEST(Once, WaitersSleepUntilTheRunEndsAndTheInitialiserRunsOnce) {
    Once o;
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::thread runner([&] {
        o.call_once([&] {
            runs++;
            while (!release) std::this_thread::sleep_for(1ms);
        });
    });
    while (state_of(o) == word::ONCE_NOT_STARTED) std::this_thread::yield();
    constexpr int kWaiters = 3;
    std::atomic<int> done{0};
    // Each waiter writes just its own element, and the array is read after the joins, so it needs
    // no lock.
    double cpu_ms[kWaiters] = {};
    std::vector<std::thread> ws;
    for (int i = 0; i < kWaiters; i++)
        ws.emplace_back([&, i] {
            double start = thread_cpu_ms();
            // Waiter 0 goes through wait and the others through call_once; a closure run by one of
            // those would raise runs above 1.
            if (i == 0) o.wait();
            else o.call_once([&] { runs++; });
            cpu_ms[i] = thread_cpu_ms() - start;
            done++;
        });
    // Sleepers set the waiters bit on the InProgress word.
    while (state_of(o) != (word::ONCE_IN_PROGRESS | word::ONCE_WAITERS_BIT)) std::this_thread::yield();
    // The run is held open for 300 ms so that a spinning waiter would burn about that much CPU
    // time, well over the 150 ms limit checked at the end, while a sleeping one uses next to none.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(done.load(), 0);
    release = true;
    runner.join();
    for (auto& t : ws) t.join();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(state_of(o), word::ONCE_DONE);  // the publishing swap cleared the bit
    for (double ms : cpu_ms) EXPECT_LT(ms, 150.0) << "a waiter spun instead of sleeping";
}

TEST(Once, AWaitOnAnUnstartedOnceReturnsWhenAnotherThreadCompletesIt) {
    Once o;
    std::atomic<bool> returned{false};
    std::thread t([&] {
        o.wait();
        returned = true;
    });
    while (state_of(o) != (word::ONCE_NOT_STARTED | word::ONCE_WAITERS_BIT)) std::this_thread::yield();
    // The waiters bit is now set although no run has begun. The call_once below must therefore
    // accept a NotStarted word that carries the bit, and wake the sleeper when it finishes.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(returned.load());
    o.call_once([] {});
    t.join();
    EXPECT_TRUE(returned.load());
}

// Threads race through the same fresh Onces: each initialiser runs once,
// and every caller that returns reads the plain data it wrote (the
// publishing release and the Done acquire order it on weak memory models).
TEST(Once, RacingCallersSeeTheInitialisersData) {
    constexpr int kOnces = 2000, kThreads = 4;
    struct Slot {
        Once once;
        // Deliberately not atomic: the threads read it without a lock, so only the ordering given
        // by the Once makes that read valid.
        long data = 0;
        std::atomic<int> runs{0};
    };
    std::vector<Slot> slots(kOnces);
    std::atomic<int> ready{0}, stale{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < kThreads; t++)
        ts.emplace_back([&] {
            // A spin barrier: no thread goes on until all four have arrived, which makes them meet
            // on the same slots.
            ready++;
            while (ready.load() < kThreads) {
            }
            for (int k = 0; k < kOnces; k++) {
                Slot& s = slots[k];
                s.once.call_once([&] {
                    // Storing k + 1 keeps the value apart from the initial 0 even for slot 0, so a
                    // caller that returned too early is counted as stale.
                    s.data = k + 1;
                    s.runs++;
                });
                if (s.data != k + 1) stale++;
            }
        });
    for (auto& t : ts) t.join();
    EXPECT_EQ(stale.load(), 0);
    for (int k = 0; k < kOnces; k++) ASSERT_EQ(slots[k].runs.load(), 1) << k;
}

}  // namespace
