/*
 * Tests Timespec arithmetic at the edges of its signed 64-bit seconds, and then its clock
 * readings. The tables pair each input with either an exact result or an overflow, which is
 * reported as an empty option rather than a wrapped value. Durations carry unsigned 64-bit
 * seconds, so several rows use spans larger than any i64 whose sum or difference still fits. The
 * last tests read real clocks, including one that must panic.
 */
#include <vesk/sys/pal/unix/time.hpp>

#include <gtest/gtest.h>

#include <limits>

#include "panic_capture.hpp"

namespace {

using core::time::Duration;
using vesk::sys::pal::unix::time::Timespec;

constexpr i64 kMax = std::numeric_limits<i64>::max();
constexpr i64 kMin = std::numeric_limits<i64>::min();
constexpr u64 kU64Max = std::numeric_limits<u64>::max();

// First row: the nanoseconds add up to 1'100'000'000, so one second is carried, giving 1 + 2 + 1 =
// 4 seconds and 100'000'000 ns. In the row with 2^63 + 4 seconds, adding -5 gives 2^63 - 1,
// exactly kMax; one second more no longer fits.
TEST(Timespec, AddingADurationDetectsOverflow) {
    struct {
        Timespec t;
        Duration d;
        bool ok;
        Timespec want;
    } cases[] = {
        {{1, 500'000'000}, {2, 600'000'000}, true, {4, 100'000'000}},
        {{kMax - 1, 999'999'999}, {0, 1}, true, {kMax, 0}},
        {{kMax, 999'999'999}, {0, 1}, false, {}},  // the nanosecond carry overflows
        {{0, 0}, {kU64Max, 0}, false, {}},
        {{-5, 0}, {u64{1} << 63 | 4, 0}, true, {kMax, 0}},  // exact sum fits though secs > i64::MAX
        {{-5, 0}, {u64{1} << 63 | 5, 0}, false, {}},
    };
    for (const auto& c : cases) {
        auto r = c.t.checked_add_duration(c.d);
        // Must hold before r is dereferenced below.
        ASSERT_EQ(r.is_some(), c.ok) << c.t.tv_sec << " + " << c.d.secs;
        if (c.ok) EXPECT_TRUE(*r == c.want) << r->tv_sec << "." << r->tv_nsec;
    }
}

// First row: 100'000'000 - 600'000'000 is negative, so a second is borrowed, leaving 4 - 2 - 1 = 1
// second and 500'000'000 ns. Likewise 5 - (2^63 + 5) is -2^63, exactly kMin, and one second more
// overflows.
TEST(Timespec, SubtractingADurationDetectsOverflow) {
    struct {
        Timespec t;
        Duration d;
        bool ok;
        Timespec want;
    } cases[] = {
        {{4, 100'000'000}, {2, 600'000'000}, true, {1, 500'000'000}},
        {{kMin + 1, 0}, {1, 0}, true, {kMin, 0}},
        {{kMin, 0}, {0, 1}, false, {}},  // the borrow overflows
        {{5, 0}, {u64{1} << 63 | 5, 0}, true, {kMin, 0}},
        {{5, 0}, {u64{1} << 63 | 6, 0}, false, {}},
    };
    for (const auto& c : cases) {
        auto r = c.t.checked_sub_duration(c.d);
        ASSERT_EQ(r.is_some(), c.ok) << c.t.tv_sec << " - " << c.d.secs;
        if (c.ok) EXPECT_TRUE(*r == c.want) << r->tv_sec << "." << r->tv_nsec;
    }
}

// The result is a Duration, which has no sign: when the first time is the earlier one, the error
// side carries the distance the other way round. Here 3 s 100 ns less 1 s 200 ns borrows a second,
// giving 1 s and 999'999'900 ns in both directions.
TEST(Timespec, SubTimespecBorrowsAndReportsTheReverseDifference) {
    auto ok = Timespec::sub_timespec({3, 100}, {1, 200});
    ASSERT_TRUE(ok.is_ok());
    EXPECT_TRUE(ok.value() == (Duration{1, 999'999'900}));
    auto err = Timespec::sub_timespec({1, 200}, {3, 100});
    ASSERT_TRUE(err.is_err());
    EXPECT_TRUE(err.error() == (Duration{1, 999'999'900}));
    // The widest span: modulo 2^64 seconds, taken as u64.
    auto wide = Timespec::sub_timespec({kMax, 999'999'999}, {kMin, 0});
    // kMax - kMin is 2^64 - 1 seconds, too large for i64 but exactly kU64Max.
    ASSERT_TRUE(wide.is_ok());
    EXPECT_TRUE(wide.value() == (Duration{kU64Max, 999'999'999}));
}

TEST(Timespec, MonotonicReadingsDoNotGoBackAndDeadlinesOverflowToNone) {
    Timespec a = Timespec::now(vesk::sys::pal::unix::time::CLOCK_MONOTONIC_ID);
    Timespec b = Timespec::now(vesk::sys::pal::unix::time::CLOCK_MONOTONIC_ID);
    EXPECT_LT(a.tv_nsec, 1'000'000'000u);
    // Equality is allowed, since two readings in a row can fall on the same tick.
    EXPECT_TRUE(a <= b);
    EXPECT_TRUE(vesk::sys::pal::unix::time::monotonic_deadline(Duration{1, 0}).is_some());
    // The current time plus the largest duration overflows, which yields no deadline, the same
    // answer as for a missing timeout below.
    EXPECT_TRUE(vesk::sys::pal::unix::time::monotonic_deadline(Duration::max()).is_none());
    EXPECT_TRUE(vesk::sys::pal::unix::time::monotonic_deadline(core::option::None).is_none());
}

TEST(Timespec, AFailingClockReadingPanicsAsAnUnwrappedOsError) {
    auto p = panic_test::capture_panic([] { Timespec::now(1000); });  // no such clock: EINVAL
    ASSERT_TRUE(p.has_value());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(p->message.rfind("called `Result::unwrap()` on an `Err` value: ", 0), 0u) << p->message;
    // 22 is the numeric value of EINVAL on Linux.
    EXPECT_NE(p->message.find("code: 22"), std::string::npos) << p->message;
    EXPECT_TRUE(p->can_unwind);
}

}  // namespace
