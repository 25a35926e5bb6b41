// The panic counts, driven directly: the global and the thread's count, the
// in-hook flag and the always-abort bit.
#include <vesk/panicking/panic_count.hpp>

#include <gtest/gtest.h>

namespace {

namespace panic_count = vesk::panicking::panic_count;

// The count rules by themselves: an abort outcome leaves the thread's
// count alone; a catch clears the in-hook flag.
TEST(PanicCount, IncreaseOutcomes) {
    using R = panic_count::PanicAbortReason;
    auto& global = panic_count::GLOBAL_PANIC_COUNT;
    EXPECT_EQ(panic_count::increase(true), R::None);
    EXPECT_EQ(panic_count::get_count(), 1u);
    EXPECT_TRUE(vesk::panicking::panicking());
    EXPECT_EQ(panic_count::increase(false), R::PanicInsideHook);
    EXPECT_EQ(panic_count::get_count(), 1u);
    EXPECT_EQ(global.load(), 2u);
    global.fetch_sub(1);
    panic_count::finished_panic_hook();
    EXPECT_EQ(panic_count::increase(false), R::None);
    EXPECT_EQ(panic_count::increase(false), R::None);  // in_hook stayed false
    EXPECT_EQ(panic_count::get_count(), 3u);

    global.fetch_or(panic_count::ABORT_ON_PANIC_BIT);
    EXPECT_EQ(panic_count::increase(true), R::AbortBitSet);
    EXPECT_EQ(panic_count::get_count(), 3u);
    global.fetch_sub(1);
    global.fetch_and(~panic_count::ABORT_ON_PANIC_BIT);

    panic_count::increase(true);  // in hook again; a catch clears the flag
    panic_count::decrease();
    EXPECT_EQ(panic_count::increase(false), R::None);
    for (int i = 0; i < 4; i++) panic_count::decrease();
    EXPECT_EQ(panic_count::get_count(), 0u);
    EXPECT_EQ(global.load(), 0u);
    EXPECT_FALSE(vesk::panicking::panicking());
}

}  // namespace
