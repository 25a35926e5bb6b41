// Poisoning by an initialiser that panics (needs real unwinding, so this
// program uses the library's panic handler and catch).
#include <vesk/sync/once.hpp>

#include <gtest/gtest.h>

#include "std_text.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <core/panicking.hpp>

#include "catch_unwind.hpp"

namespace {

namespace word = vesk::sys::sync::once::futex;

using kelm_test::std_string;

long exploding() {
    static constexpr char msg[] = "initialiser exploded";
    core::panicking::panic(reinterpret_cast<const u8*>(msg), sizeof(msg) - 1, KELM_HERE());
}

TEST(OncePoison, APanickingInitialiserPoisonsAndAForcedCallSeesIt) {
    vesk::sync::once::Once o;
    auto r = kelm_test::catch_unwind([&] { o.call_once([] { exploding(); }); });
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(std_string(kelm_test::payload_text(r.error())), "initialiser exploded");
    EXPECT_EQ(o.inner.state.load(), word::ONCE_POISONED);
    bool poisoned = false;
    o.call_once_force([&](const vesk::sync::once::OnceState& st) { poisoned = st.poisoned; });
    EXPECT_TRUE(poisoned);
    EXPECT_EQ(o.inner.state.load(), word::ONCE_DONE);
}

// Threads asleep on a run that panics are woken by the poisoning: plain
// callers and plain waiters then panic themselves, a forced caller runs
// its own initialiser and is told the Once was poisoned.
TEST(OncePoison, APanickingRunWakesItsSleepers) {
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced sleeper" : "plain sleepers");
        vesk::sync::once::Once o;
        std::atomic<int> sleepers{0};
        auto runner = std::thread([&] {
            auto r = kelm_test::catch_unwind([&] {
                o.call_once([&] {
                    // Explode only once a sleeper has announced itself.
                    while (o.inner.state.load() != (word::ONCE_IN_PROGRESS | word::ONCE_WAITERS_BIT))
                        std::this_thread::yield();
                    while (sleepers.load() < (forced ? 1 : 2)) std::this_thread::yield();
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    exploding();
                });
            });
            EXPECT_TRUE(r.is_err());
        });
        while (o.inner.state.load() == word::ONCE_NOT_STARTED) std::this_thread::yield();
        std::vector<std::thread> ts;
        std::atomic<int> poisoned_panics{0};
        bool forced_saw_poison = false;
        if (forced) {
            ts.emplace_back([&] {
                sleepers++;
                o.call_once_force([&](const vesk::sync::once::OnceState& st) { forced_saw_poison = st.poisoned; });
            });
        } else {
            auto plain = [&](bool use_wait) {
                sleepers++;
                auto r = kelm_test::catch_unwind([&] {
                    if (use_wait) o.wait();
                    else o.call_once([] {});
                });
                if (r.is_err() && std_string(kelm_test::payload_text(r.error())) == "Once instance has previously been poisoned")
                    poisoned_panics++;
            };
            ts.emplace_back(plain, false);
            ts.emplace_back(plain, true);
        }
        runner.join();
        for (auto& t : ts) t.join();
        if (forced) {
            EXPECT_TRUE(forced_saw_poison);
            EXPECT_EQ(o.inner.state.load(), word::ONCE_DONE);
        } else {
            EXPECT_EQ(poisoned_panics.load(), 2);
            EXPECT_EQ(o.inner.state.load(), word::ONCE_POISONED);  // the waiters bit was cleared
        }
    }
}

}  // namespace
