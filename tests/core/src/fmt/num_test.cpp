// Integer forms: decimal, radix, Debug with the hex flags, exponent forms
// and the digit writers.
#include <core/fmt/num.hpp>

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::fmt::format_args;
using fmt_test::render;

namespace {

// Compares rendered integers with expected text, row by row in tables where the forms are few and
// against std::to_chars and std::snprintf where many values are tried. Two tests go below format
// strings: one sets option bits by hand and calls Debug directly, the other hands buffers to the
// digit writers and checks where the digits land.
constexpr u128 U128_MAX = ~u128{0};
// The lowest i128 has no positive counterpart in its own type, so its magnitude 2^127 can only be
// handled unsigned; this makes it the hardest signed input in the tables below.
constexpr i128 I128_MIN = static_cast<i128>(u128{1} << 127);

TEST(Integers, Decimal) {
    struct Case {
        std::string got, want;
    };
    Case cases[] = {
        {render(format_args<"{}">(u8{0})), "0"},
        {render(format_args<"{}">(i8{-128})), "-128"},
        {render(format_args<"{}">(i16{-32768})), "-32768"},
        {render(format_args<"{}">(std::numeric_limits<i32>::min())), "-2147483648"},
        {render(format_args<"{}">(std::numeric_limits<i64>::min())), "-9223372036854775808"},
        {render(format_args<"{}">(std::numeric_limits<u64>::max())), "18446744073709551615"},
        {render(format_args<"{}">(u32{1000})), "1000"},
        {render(format_args<"{}">(u16{10009})), "10009"},
        {render(format_args<"{}">(U128_MAX)), "340282366920938463463374607431768211455"},
        {render(format_args<"{}">(I128_MIN)), "-170141183460469231731687303715884105728"},
        {render(format_args<"{}">(static_cast<u128>(10000000000000000ull))), "10000000000000000"},
        // two 16-digit groups below the top: inner zeros kept
        {render(format_args<"{}">(static_cast<u128>(10000000000000000ull) * 10000000000000000ull + 7)),
         "100000000000000000000000000000007"},
        {render(format_args<"{}">(-7LL)), "-7"},
        {render(format_args<"{:+}|{:+}">(7, -7)), "+7|-7"},
    };
    // The row number is the distance of c from the start of the array, so the loop has to bind by
    // reference; with a copy the subtraction would mean nothing.
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

// 64-bit values switch to 32-bit arithmetic part-way: values on both sides
// of 2^32, zeros at the switch, and random magnitudes, signed and unsigned,
// against to_chars.
TEST(Integers, DecimalAgreesWithToCharsAcrossWidths) {
    auto expect = [](u64 v) {
        // The longest results are 20 characters: the 20 digits of the largest u64, or a sign and
        // 19 digits for an i64.
        char b[24];
        std::string want(b, std::to_chars(b, b + sizeof b, v).ptr);
        EXPECT_EQ(render(format_args<"{}">(v)), want);
        // Halving first brings the value into the range of i64, so neither the cast nor the
        // negation can overflow: 0xFFFFFFFF becomes -2147483647.
        i64 neg = -static_cast<i64>(v >> 1);
        want.assign(b, std::to_chars(b, b + sizeof b, neg).ptr);
        EXPECT_EQ(render(format_args<"{}">(neg)), want);
    };
    // 42949672960000 is 2^32 * 10^4 and 429496729600000000 is 2^32 * 10^8, so taking off four or
    // eight decimal digits leaves exactly 2^32.
    for (u64 v : {u64{0xFFFFFFFF}, u64{0x100000000}, u64{0x100000001}, u64{10000000000}, u64{42949672960000},
                  u64{429496729600000000}, u64{10000000000000000000u}, std::numeric_limits<u64>::max()})
        expect(v);
    // A fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 rng(7);
    // Unshifted random values nearly all have 19 or 20 digits; the random shift spreads them over
    // the shorter lengths. The remainder keeps the shift below 64, as a shift by the full width is
    // undefined.
    for (int i = 0; i < 20000; i++) expect(rng() >> (rng() % 64));
}

TEST(Integers, Radix) {
    struct Case {
        std::string got, want;
    };
    // Negative values print as the two's complement pattern of their own width: i8 -1 is ff, and
    // i32 -1 is 3 followed by ten 7s, since 32 bits are ten groups of three and two left over.
    // Width includes the prefix, so {:#06X} leaves four digits for 255. I128_MIN is 2^127, and 127
    // = 42 * 3 + 1, hence a 2 and 42 zeros.
    Case cases[] = {
        {render(format_args<"{:x}{:o}{:b}{:X}">(0, 0, 0, 0)), "0000"},
        {render(format_args<"{:#x}">(0)), "0x0"},
        {render(format_args<"{:x}">(i8{-1})), "ff"},
        {render(format_args<"{:X}">(255)), "FF"},
        {render(format_args<"{:b}">(i8{-1})), "11111111"},
        {render(format_args<"{:o}">(-1)), "37777777777"},
        {render(format_args<"{:#x}">(255)), "0xff"},
        {render(format_args<"{:#X}">(255)), "0xFF"},
        {render(format_args<"{:#06X}">(255)), "0x00FF"},
        {render(format_args<"{:#b}|{:#o}">(5, 8)), "0b101|0o10"},
        {render(format_args<"{:x}">(U128_MAX)), "ffffffffffffffffffffffffffffffff"},
        {render(format_args<"{:o}">(I128_MIN)), "2" + std::string(42, '0')},
        {render(format_args<"{:#034x}">(u128{1})), "0x" + std::string(31, '0') + "1"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

// Hexadecimal of every digit count at 16, 32 and 64 bits: the digits are
// gathered per word, so a count on either side of a word's eight shows a
// misplaced or lost digit.
TEST(Integers, HexOfEveryLength) {
    // All sixteen digits differ, so a swapped or lost one changes the text. The top digit is f, so
    // the shift leaves exactly k digits: k = 3 gives fed.
    const u64 pattern = 0xfedcba9876543210u;
    for (int k = 1; k <= 16; k++) {
        SCOPED_TRACE(testing::Message() << k << " digits");
        u64 v = pattern >> (4 * (16 - k));
        char want[64];
        // The full width 18 is the 0x prefix and sixteen digits. The value is never 0, for which
        // printf would leave out the prefix.
        std::snprintf(want, sizeof want, "%lx|%lX|%#018lx", static_cast<unsigned long>(v),
                      static_cast<unsigned long>(v), static_cast<unsigned long>(v));
        EXPECT_EQ(render(format_args<"{:x}|{:X}|{:#018x}">(v, v, v)), want);
        if (k <= 8) {
            std::snprintf(want, sizeof want, "%x", static_cast<unsigned>(v));
            EXPECT_EQ(render(format_args<"{:x}">(static_cast<u32>(v))), want);
        }
        // Reuses the text written by the block above, which has run because k <= 4 implies k <= 8.
        if (k <= 4) EXPECT_EQ(render(format_args<"{:x}">(static_cast<u16>(v))), want);
    }
}

TEST(Integers, DebugHexFlags) {
    EXPECT_EQ(render(format_args<"{:?}|{:x?}|{:X?}">(42u, 42u, 42u)), "42|2a|2A");
    EXPECT_EQ(render(format_args<"{:#x?}|{:#06X?}|{:5?}">(255, 255, -3)), "0xff|0x00FF|   -3");
    // Lower-case hex is tested first.
    u32 v = 42;
    // Both hex flags are combined by hand to fix which one wins.
    u32 both = core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_DEBUG_LOWER_HEX | core::fmt::OPT_DEBUG_UPPER_HEX;
    EXPECT_EQ(fmt_test::run(&core::fmt::Debug<u32>::fmt, &v, {both, 0, 0}), "2a");
}

TEST(Integers, Exponent) {
    struct Case {
        std::string got, want;
    };
    // Without a precision, trailing zeros of the mantissa are dropped; with one, the mantissa is
    // rounded or filled up to it. Rounding can carry into a new digit, as 9999 at two places
    // becomes 1.00e4. Zero padding goes between sign and digits: -1.5e3 has six characters, so
    // width 10 adds four zeros after the minus.
    Case cases[] = {
        {render(format_args<"{:e}">(0)), "0e0"},
        {render(format_args<"{:e}">(5)), "5e0"},
        {render(format_args<"{:e}">(1234)), "1.234e3"},
        {render(format_args<"{:e}">(1200)), "1.2e3"},
        {render(format_args<"{:e}">(1000)), "1e3"},
        {render(format_args<"{:e}">(-1500)), "-1.5e3"},
        {render(format_args<"{:E}">(1234)), "1.234E3"},
        {render(format_args<"{:.2e}">(1235)), "1.24e3"},
        {render(format_args<"{:.2e}">(1225)), "1.22e3"},  // ties to even
        {render(format_args<"{:.2e}">(1226)), "1.23e3"},
        {render(format_args<"{:.2e}">(9999)), "1.00e4"},
        {render(format_args<"{:.3e}">(1200)), "1.200e3"},
        {render(format_args<"{:.5e}">(123)), "1.23000e2"},
        {render(format_args<"{:.0e}">(7)), "7e0"},
        {render(format_args<"{:.0e}">(25)), "2e1"},
        {render(format_args<"{:e}">(std::numeric_limits<u64>::max())), "1.8446744073709551615e19"},
        {render(format_args<"{:e}">(U128_MAX)), "3.40282366920938463463374607431768211455e38"},
        {render(format_args<"{:.1e}">(U128_MAX)), "3.4e38"},
        {render(format_args<"{:+e}">(7)), "+7e0"},
        {render(format_args<"{:010e}">(-1500)), "-00001.5e3"},
        {render(format_args<"{:012.4e}">(15)), "00001.5000e1"},
        {render(format_args<"{:+012.4e}">(15)), "+0001.5000e1"},
        {render(format_args<"{:*>12.4e}">(-15)), "***-1.5000e1"},
        {render(format_args<"{:.3e}">(5)), "5.000e0"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

TEST(Integers, DigitWriters) {
    // Forty bytes are just enough for the longest result, the minus and 39 digits of I128_MIN.
    u8 buf[40];
    core::Str s = core::fmt::num::format_into(i8{-128}, buf);
    EXPECT_EQ(std::string(s.c_ptr(), s.len), "-128");
    // The text is placed against the end of the buffer, so -128 begins at buf + 36 and callers
    // must use s.ptr, not buf.
    EXPECT_EQ(s.ptr + s.len, buf + 40);
    s = core::fmt::num::format_into(u64{0}, buf);
    EXPECT_EQ(std::string(s.c_ptr(), s.len), "0");
    s = core::fmt::num::format_into(I128_MIN, buf);
    EXPECT_EQ(s.len, 40u);

    // The buffer has the exact size of the largest u128, so the digits must begin at its first
    // byte.
    u8 b39[39];
    s = core::fmt::num::_fmt(U128_MAX, core::SliceMut<u8>{b39, 39});
    EXPECT_EQ(s.len, 39u);
    EXPECT_EQ(s.ptr, b39);
    u8 b3[3];
    s = core::fmt::num::_fmt(u8{255}, core::SliceMut<u8>{b3, 3});
    EXPECT_EQ(std::string(s.c_ptr(), s.len), "255");
}

}  // namespace

namespace {

// Reference forms read through the pointer and honour the placeholder.
TEST(Integers, ReferenceFormsForwardToTheValue) {
    u32 a = 255;
    u64 b = 7;
    u16 c = 0xab;
    i16 d = -3;
    const u32* pa = &a;
    const u64* pb = &b;
    const u16* pc = &c;
    const i16* pd = &d;
    // A pointer to an integer prints the integer, not an address, and width, radix and Debug flags
    // act on that integer.
    EXPECT_EQ(render(format_args<"{:>5}|{}|{:x}|{:#x}|{:?}|{:x?}">(pa, pb, pc, pa, pd, pa)), "  255|7|ab|0xff|-3|ff");
}

}  // namespace
