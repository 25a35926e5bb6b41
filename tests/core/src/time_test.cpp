// Duration: normalising construction, checked arithmetic, and the
// human-readable Debug form (unit choice, half-to-even rounding, padding).
#include <core/time.hpp>

#include <gtest/gtest.h>

#include <string>

#include "panic_text.hpp"

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::time::Duration;
using fmt_test::render;

namespace {

constexpr u64 U64_MAX = ~u64{0};

TEST(Duration, NewCarriesNanosIntoSeconds) {
    // 2'500'000'000 ns hold two whole seconds, so 1 s becomes 3 s and 500'000'000 ns remain.
    EXPECT_EQ(Duration::new_(1, 2'500'000'000u, KELM_HERE()), (Duration{3, 500'000'000}));
    // Nanos below one second carry nothing, so even the largest secs value is accepted.
    EXPECT_EQ(Duration::new_(U64_MAX, 999'999'999, KELM_HERE()), Duration::max());
    EXPECT_EQ(Duration::from_millis(1'234'567), (Duration{1'234, 567'000'000}));
    EXPECT_EQ(Duration::from_micros(3'000'001), (Duration{3, 1'000}));
    EXPECT_EQ(Duration::from_nanos(U64_MAX), (Duration{18'446'744'073, 709'551'615}));
    // The total needs u128, because secs times 1'000'000'000 can go far beyond u64.
    EXPECT_EQ(Duration::max().as_nanos(), u128(U64_MAX) * 1'000'000'000 + 999'999'999);
}

TEST(Duration, Ordering) {
    // Seconds decide first, however large the nanos are; nanos matter only between equal seconds.
    EXPECT_LT((Duration{1, 999'999'999}), (Duration{2, 0}));
    EXPECT_LT((Duration{2, 5}), (Duration{2, 6}));
}

TEST(Duration, CheckedAndSaturatingArithmetic) {
    // sum and diff are compared only when their flag is true. A false flag means the checked call
    // must return none and the saturating call must stop at max for a sum or zero for a
    // difference, so {} there is just a filler.
    struct Case {
        Duration a, b;
        bool add_ok;
        Duration sum;
        bool sub_ok;
        Duration diff;
    };
    // The second row shows the borrow: 100 - 200 takes one second as 1'000'000'000 ns, giving
    // 999'999'900, and the seconds go 2 - 1 - 1 = 0.
    const Case cases[] = {
        {{1, 600'000'000}, {0, 600'000'000}, true, {2, 200'000'000}, true, {1, 0}},
        {{2, 100}, {1, 200}, true, {3, 300}, true, {0, 999'999'900}},
        {{1, 0}, {1, 1}, true, {2, 1}, false, {}},           // borrow from zero seconds
        {{0, 5}, {1, 0}, true, {1, 5}, false, {}},
        {Duration::max(), {0, 1}, false, {}, true, {U64_MAX, 999'999'998}},  // carry out of u64
        {{U64_MAX, 0}, {1, 0}, false, {}, true, {U64_MAX - 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << &c - cases);
        auto s = c.a.checked_add(c.b);
        // ASSERT leaves the test on a mismatch, so the dereference below is reached only when a
        // result is there.
        ASSERT_EQ(s.is_some(), c.add_ok) << c.a.secs << "+" << c.b.secs;
        if (c.add_ok) EXPECT_EQ(*s, c.sum);
        EXPECT_EQ(c.a.saturating_add(c.b), c.add_ok ? c.sum : Duration::max());
        auto d = c.a.checked_sub(c.b);
        ASSERT_EQ(d.is_some(), c.sub_ok) << c.a.secs << "-" << c.b.secs;
        if (c.sub_ok) EXPECT_EQ(*d, c.diff);
        EXPECT_EQ(c.a.saturating_sub(c.b), c.sub_ok ? c.diff : Duration::zero());
    }
}

TEST(Duration, OverflowPanics) {
    // secs is already at its maximum, so the second carried out of the nanos has nowhere to go.
    EXPECT_EQ(text_test::panic_text([] { Duration::new_(U64_MAX, 1'000'000'000, KELM_HERE()); }), "overflow in Duration::new");
    EXPECT_EQ(text_test::panic_text([] { (Duration{1, 0}).sub(Duration{1, 1}, KELM_HERE()); }),
              "overflow when subtracting durations");
    EXPECT_EQ((Duration{2, 0}).sub(Duration{0, 1}, KELM_HERE()), (Duration{1, 999'999'999}));
}

// The unit is the largest one that leaves a nonzero integer part, with ns as the last resort, so
// zero prints as 0ns. Trailing zeros of the fraction are dropped unless a precision asks for them.
TEST(Duration, DebugForm) {
    const Duration s15{1, 500'000'000}, ms1{0, 1'000'000}, ns1{0, 1};
    struct Case {
        std::string got;
        const char* want;
    };
    // 1.25 s at one digit is a tie and goes to the even 1.2, while one nanosecond more makes it
    // 1.3. Duration::max() rounds up to 18446744073709551616, one more than u64 can hold. The
    // micro sign is two bytes but one character, so width 5 gives it two spaces. Without an
    // alignment the text goes left, and the 0 flag adds no zeros.
    const Case cases[] = {
        {render(core::fmt::format_args<"{:?}">(s15)), "1.5s"},
        {render(core::fmt::format_args<"{:?}">(Duration{0, 1'000'123})), "1.000123ms"},
        {render(core::fmt::format_args<"{:?}">(Duration{0, 1'500})), "1.5\xC2\xB5s"},
        {render(core::fmt::format_args<"{:?}">(Duration{})), "0ns"},
        {render(core::fmt::format_args<"{:?}">(Duration{7, 0})), "7s"},
        {render(core::fmt::format_args<"{:?}">(Duration{0, 999'999'999})), "999.999999ms"},
        // Rounding at the precision: ties to even, carries leftwards and
        // into the integer; the unit is chosen before rounding.
        {render(core::fmt::format_args<"{:.0?}">(Duration{0, 2'500'000})), "2ms"},
        {render(core::fmt::format_args<"{:.0?}">(Duration{0, 3'500'000})), "4ms"},
        {render(core::fmt::format_args<"{:.1?}">(Duration{1, 250'000'000})), "1.2s"},
        {render(core::fmt::format_args<"{:.1?}">(Duration{1, 350'000'000})), "1.4s"},
        {render(core::fmt::format_args<"{:.1?}">(Duration{1, 250'000'001})), "1.3s"},
        {render(core::fmt::format_args<"{:.1?}">(Duration{9, 960'000'000})), "10.0s"},
        {render(core::fmt::format_args<"{:.2?}">(Duration{0, 999'999'999})), "1000.00ms"},
        {render(core::fmt::format_args<"{:.0?}">(Duration::max())), "18446744073709551616s"},
        {render(core::fmt::format_args<"{:.3?}">(ms1)), "1.000ms"},
        {render(core::fmt::format_args<"{:.12?}">(Duration{1, 0})), "1.000000000000s"},
        // Sign, width, fill and alignment (counted in characters).
        {render(core::fmt::format_args<"{:+?}">(ns1)), "+1ns"},
        {render(core::fmt::format_args<"{:>6?}">(ns1)), "   1ns"},
        {render(core::fmt::format_args<"{:6?}">(ns1)), "1ns   "},
        {render(core::fmt::format_args<"{:^6?}">(ns1)), " 1ns  "},
        {render(core::fmt::format_args<"{:06?}">(ns1)), "1ns   "},
        {render(core::fmt::format_args<"{:*^+9?}">(s15)), "**+1.5s**"},
        {render(core::fmt::format_args<"{:>5?}">(Duration{0, 1'000})), "  1\xC2\xB5s"},
        {render(core::fmt::format_args<"{:>16.12?}">(Duration{1, 0})), " 1.000000000000s"},
        {render(core::fmt::format_args<"{:>23.0?}">(Duration::max())), "  18446744073709551616s"},
        {render(core::fmt::format_args<"{:2?}">(s15)), "1.5s"},
    };
    // The distance of c from the start of the array is the row number.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

TEST(Duration, DebugStopsAtFailingWrite) {
    const Duration d{1, 500'000'000};
    for (int fail_at = 0; fail_at < 4; fail_at++) {
        // Each round needs a new sink, because its call counts are compared with fail_at.
        fmt_test::Sink s;
        s.fail_at = fail_at;
        // write returns true on failure. The text 1.5s fills four of the eight columns, so padding
        // comes first and the early failures must be passed on from there too.
        EXPECT_TRUE(fmt_test::write(s, core::fmt::format_args<"{:>8?}">(d))) << fail_at;
        // String and character writes count together; a larger sum would mean that writing went on
        // after the failure.
        EXPECT_EQ(s.str_calls + s.char_calls, fail_at);
    }
}

TEST(TryFromFloatSecsError, DisplayIsPadded) {
    // The field selects the message: 0 for a negative value, 1 for one too big or NaN.
    const core::time::TryFromFloatSecsError neg{0}, big{1};
    EXPECT_EQ(render(core::fmt::format_args<"{}">(neg)),
              "cannot convert float seconds to Duration: value is negative");
    EXPECT_EQ(render(core::fmt::format_args<"{}">(big)),
              "cannot convert float seconds to Duration: value is either too big or NaN");
    // Precision cuts the message to six characters first, then the width pads what is left: cannot
    // fills six of eight columns, so two dashes follow.
    EXPECT_EQ(render(core::fmt::format_args<"{:.6}|{:-<8.6}">(neg, big)), "cannot|cannot--");
}

}  // namespace
