/*
 * Checks how the KELM_BACKTRACE variable selects a backtrace style, and how the global backtrace
 * lock tracks its holder and outlives a panic. The style test rewrites the environment for each
 * case and leaves the variable unset. The lock test panics for real while holding the lock, with a
 * silent hook installed, and then takes the lock again.
 */
#include <vesk/sys/backtrace.hpp>

#include <stdlib.h>

#include <catch_unwind.hpp>
#include <core/panicking.hpp>
#include <gtest/gtest.h>
#include <vesk/panicking.hpp>

namespace {

using vesk::panic::BacktraceStyle;
namespace bt = vesk::sys::backtrace;

TEST(BacktraceStyle, FromEnvironment) {
    struct Case {
        const char* value;  // null: unset
        BacktraceStyle want;
    };
    // Only the exact texts "0" and "full" are special, and an unset variable means Off. Everything
    // else gives Short, including the empty string, "00", other letter case, a trailing space and
    // a byte that is not valid UTF-8.
    const Case cases[] = {
        {nullptr, BacktraceStyle::Off}, {"0", BacktraceStyle::Off},     {"\xff", BacktraceStyle::Short},
        {"full", BacktraceStyle::Full}, {"", BacktraceStyle::Short},    {"1", BacktraceStyle::Short},
        {"00", BacktraceStyle::Short},  {"FULL", BacktraceStyle::Short}, {"full ", BacktraceStyle::Short},
    };
    for (const Case& c : cases) {
        if (c.value == nullptr) unsetenv("KELM_BACKTRACE");
        else setenv("KELM_BACKTRACE", c.value, 1);
        EXPECT_EQ(bt::backtrace_style_from_env(), c.want) << (c.value ? c.value : "(unset)");
    }
    unsetenv("KELM_BACKTRACE");
}

// A panic hook that does nothing, which keeps the deliberate panic below out of the test output.
struct Silent {
    static void call(const void*, const vesk::panic::PanicHookInfo*) {}
    static void call_mut(void*, const vesk::panic::PanicHookInfo*) {}
    static constexpr vesk::panicking::HookVTable VTABLE{nullptr, 0, 1, &call_mut, &call_mut, &call};
};

// The lock knows its holder; a panic that starts while it is held poisons
// it, and the poisoned lock is still taken.
TEST(BacktraceLock, OwnerAndPoisoning) {
    EXPECT_FALSE(bt::lock_held_by_current_thread());
    {
        bt::BacktraceLock g = bt::lock();
        EXPECT_TRUE(bt::lock_held_by_current_thread());
    }
    EXPECT_FALSE(bt::lock_held_by_current_thread());
    // The lock is global, so its flag has to be unset here for the later true to be the work of
    // this panic.
    EXPECT_FALSE(bt::BACKTRACE_LOCK.poison.get());

    // The data pointer is a dummy non-null value; the hook's functions ignore it, so it is not
    // dereferenced.
    vesk::panicking::set_hook(vesk::panicking::RawHook{reinterpret_cast<void*>(1), &Silent::VTABLE}, KELM_HERE());
    auto r = kelm_test::catch_unwind([] {
        bt::BacktraceLock g = bt::lock();
        core::panicking::panic(reinterpret_cast<const u8*>("x"), 1, KELM_HERE());
    });
    (void)vesk::panicking::take_hook(KELM_HERE());
    ASSERT_TRUE(r.is_err());
    EXPECT_TRUE(bt::BACKTRACE_LOCK.poison.get());
    EXPECT_FALSE(bt::lock_held_by_current_thread());
    bt::BacktraceLock again = bt::lock();
    EXPECT_TRUE(bt::lock_held_by_current_thread());
}

}  // namespace
