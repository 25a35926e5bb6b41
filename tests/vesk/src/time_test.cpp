// Instant and SystemTime: clock readings, exact-range checked arithmetic,
// saturation, the panicking forms, errors and Debug forms.
#include <vesk/time.hpp>

#include <gtest/gtest.h>

#include <string>

#include "panic_text.hpp"

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::time::Duration;
using fmt_test::render;
using vesk::time::Instant;
using vesk::time::SystemTime;

namespace {

constexpr i64 I64_MAX = __INT64_MAX__;
// Written as a subtraction because the literal 2^63 doesn't fit in a signed 64-bit integer.
constexpr i64 I64_MIN = -__INT64_MAX__ - 1;
constexpr u64 U64_MAX = ~u64{0};

// The seconds may be negative, while the nanoseconds count forward from them: at(-1, 999'999'999)
// is one nanosecond before zero.
Instant at(i64 s, u32 ns) { return Instant{{{s, ns}}}; }
SystemTime sys(i64 s, u32 ns) { return SystemTime{{{s, ns}}}; }

TEST(Instant, ClockIsMonotonicAndDifferencesSaturate) {
    const Instant a = Instant::now();
    const Instant b = Instant::now();
    EXPECT_LE(a, b);
    // Two quick readings may be equal, and then the checked difference is zero rather than none.
    EXPECT_TRUE(a.checked_duration_since(b).is_none() || a == b);
    EXPECT_EQ(a.saturating_duration_since(b), Duration::zero());
    EXPECT_EQ(a - b, Duration::zero());
    EXPECT_EQ(*b.checked_duration_since(a), b - a);
    // An instant one hour ahead has no elapsed time yet, and elapsed gives zero instead of
    // failing.
    const Instant later = b.add(Duration::from_secs(3600), KELM_HERE());
    EXPECT_EQ(later.elapsed(), Duration::zero());
    EXPECT_LT(b.elapsed(), Duration::from_secs(3600));
    // Borrow across the second boundary.
    EXPECT_EQ(at(5, 100) - at(3, 200), (Duration{1, 999'999'900}));
}

// A Duration's seconds may exceed the i64 range and the sum can still fit: -2^63 + (2^64 - 1) is
// 2^63 - 1, exactly the maximum. Starting from -1, the same Duration gives 2^64 - 2, which doesn't
// fit.
TEST(Instant, CheckedArithmeticUsesTheExactRange) {
    struct Case {
        const char* name;
        ::core::option::Option<Instant> got;
        bool ok;
        // Compared only when ok is true; rows that overflow leave it at its default.
        Instant want;
    };
    const Case cases[] = {
        {"nanos carry", at(1, 600'000'000).checked_add(Duration{0, 500'000'000}), true, at(2, 100'000'000)},
        {"min + u64 max", at(I64_MIN, 0).checked_add(Duration{U64_MAX, 0}), true, at(I64_MAX, 0)},
        {"-1 + u64 max", at(-1, 0).checked_add(Duration{U64_MAX, 0}), false, {}},
        {"carry at max", at(I64_MAX, 999'999'999).checked_add(Duration{0, 1}), false, {}},
        {"max - u64 max", at(I64_MAX, 0).checked_sub(Duration{U64_MAX, 0}), true, at(I64_MIN, 0)},
        {"borrow at min", at(I64_MIN, 0).checked_sub(Duration{0, 1}), false, {}},
        {"borrow", at(0, 0).checked_sub(Duration{0, 1}), true, at(-1, 999'999'999)},
    };
    for (const auto& c : cases) {
        // ASSERT ends the test here on a mismatch, so an empty option is not dereferenced below.
        ASSERT_EQ(c.got.is_some(), c.ok) << c.name;
        if (c.ok) EXPECT_EQ(*c.got, c.want) << c.name;
    }
    Instant t = at(10, 0);
    // 10 s plus 1 s 5 ns is 11 s 5 ns; taking off 10 ns borrows a second and leaves 10 s
    // 999,999,995 ns.
    t += Duration{1, 5};
    t -= Duration{0, 10};
    EXPECT_EQ(t, at(10, 999'999'995));
}

TEST(SystemTime, SaturationAndErrors) {
    const SystemTime max = sys(I64_MAX, 999'999'999), min = sys(I64_MIN, 0);
    const struct {
        const char* name;
        // Each start lies above the minimum, so adding the largest Duration overflows: the
        // saturating form stops at the maximum and the checked form gives none.
        SystemTime t;
    } starts[] = {{"epoch", sys(0, 0)}, {"before the epoch", sys(-5, 3)}, {"above the minimum", sys(I64_MIN, 1)},
                  {"now", SystemTime::now()}};
    for (const auto& s : starts) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.t.saturating_add(Duration::max()), max);
        EXPECT_TRUE(s.t.checked_add(Duration::max()).is_none());
    }
    // From the minimum, the largest Duration lands exactly on the maximum.
    EXPECT_EQ(*min.checked_add(Duration::max()), max);
    EXPECT_EQ(sys(0, 0).saturating_sub(Duration::max()), min);
    EXPECT_TRUE(sys(0, 0).checked_sub(Duration::max()).is_none());
    EXPECT_EQ(*sys(0, 0).checked_sub(Duration{1, 0}), sys(-1, 0));

    // The error carries how much later the other time is, as a positive Duration: 12 s 500 ns
    // minus 10 s.
    auto back = sys(10, 0).duration_since(sys(12, 500));
    ASSERT_TRUE(back.is_err());
    EXPECT_EQ(back.error().duration(), (Duration{2, 500}));
    EXPECT_EQ(sys(12, 500).duration_since(sys(10, 0)).value(), (Duration{2, 500}));
    EXPECT_EQ(sys(10, 0).saturating_duration_since(sys(12, 0)), Duration::zero());
    EXPECT_TRUE(sys(0, 0).elapsed().is_ok());
    // A time one hour ahead makes elapsed return an error, where Instant gives zero.
    EXPECT_TRUE(SystemTime::now().add(Duration::from_secs(3600), KELM_HERE()).elapsed().is_err());
    // The message has 40 characters and the width is 50, yet no padding is expected: this error's
    // text ignores the width.
    EXPECT_EQ(render(core::fmt::format_args<"{:>50}">(back.error())), "second time provided was later than self");
}

// Covers both the named methods and the compound operators; each has to panic with the text for
// its own type and direction.
TEST(Time, OverflowPanics) {
    EXPECT_EQ(text_test::panic_text([] { at(I64_MAX, 0).add(Duration{1, 0}, KELM_HERE()); }),
              "overflow when adding duration to instant");
    EXPECT_EQ(text_test::panic_text([] {
                  Instant t = at(I64_MIN, 0);
                  // One nanosecond is enough, since the borrow would take the seconds below the
                  // i64 minimum.
                  t -= Duration{0, 1};
              }),
              "overflow when subtracting duration from instant");
    EXPECT_EQ(text_test::panic_text([] {
                  SystemTime t = sys(I64_MAX, 0);
                  t += Duration{1, 0};
              }),
              "overflow when adding duration to `SystemTime`");
    EXPECT_EQ(text_test::panic_text([] { sys(I64_MIN, 0).sub(Duration{1, 0}, KELM_HERE()); }),
              "overflow when subtracting duration from `SystemTime`");
}

TEST(TimeDebug, StructForms) {
    const Instant i = at(5, 7);
    const SystemTime s = sys(-3, 999'999'999);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(i)), "Instant { tv_sec: 5, tv_nsec: 7 }");
    // The inner value prints under the name SystemTime as well, so the wrapper adds no level of
    // its own.
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(s.inner)), "SystemTime { tv_sec: -3, tv_nsec: 999999999 }");
    EXPECT_EQ(render(core::fmt::format_args<"{:#?}">(s)),
              "SystemTime {\n    tv_sec: -3,\n    tv_nsec: 999999999,\n}");
}

}  // namespace
