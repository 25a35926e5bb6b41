// The decimal digit buffer of the slow path: scanning, shifting by powers
// of two, and the rounding of its integer part.
#include <core/num/imp/dec2flt/decimal_seq.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using core::num::imp::dec2flt::decimal_seq::DecimalSeq;
using core::num::imp::dec2flt::decimal_seq::parse_decimal_seq;

DecimalSeq seq(const std::string& s) { return parse_decimal_seq({reinterpret_cast<const u8*>(s.data()), s.size()}); }

// "0.d1d2…e<point>" plus "+" when truncated.
std::string show(const DecimalSeq& d) {
    std::string s = "0.";
    for (usize i = 0; i < d.num_digits; i++) s += static_cast<char>('0' + d.digits[i]);
    return s + "e" + std::to_string(d.decimal_point) + (d.truncated ? "+" : "");
}

TEST(DecimalSeq, Scan) {
    struct Case {
        std::string text, want;
    } cases[] = {
        {"0", "0.e0"},
        {"1", "0.1e1"},
        {"123.4500", "0.12345e3"},
        {"00.00123456789012345678", "0.123456789012345678e-2"},
        {"100e-2", "0.1e1"},
        {"1.5E+3", "0.15e4"},
        {"1e99999999", "0.1e100000"},  // the exponent saturates
        {std::string(800, '1'), "0." + std::string(768, '1') + "e800+"},
        {"1" + std::string(800, '0'), "0.1e801"},  // zeros past the buffer are not truncation
        {"0." + std::string(767, '0') + "5", "0.5e-767"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(seq(c.text)), c.want) << c.text.substr(0, 40);
    // Digits past the count are zero up to 19 (the rounding reads them).
    DecimalSeq d = seq("7");
    for (usize i = 1; i < 19; i++) EXPECT_EQ(d.digits[i], 0) << i;
}

// Each case: a text, then shifts (positive: left, negative: right).
TEST(DecimalSeq, Shifts) {
    struct Case {
        std::string text;
        std::vector<int> shifts;
        std::string want;
    } cases[] = {
        {"5", {1}, "0.1e2"},  // 5 × 2 = 10: one new digit
        {"4", {1}, "0.8e1"},  // none: 4 is below the digits of 5^1
        {"1", {60}, "0.1152921504606846976e19"},
        {"1", {60, -60}, "0.1e1"},
        {"3", {-1}, "0.15e1"},
        {"1", {-4}, "0.625e-1"},
        {"1e-2040", {-60}, "0.e0"},  // far below the point range the buffer empties
        {"0", {10, -10}, "0.e0"},
        {std::string(768, '9'), {3}, "0.7" + std::string(767, '9') + "e769+"},  // the last digit falls out
    };
    for (const auto& c : cases) {
        DecimalSeq d = seq(c.text);
        for (int s : c.shifts) s > 0 ? d.left_shift(static_cast<usize>(s)) : d.right_shift(static_cast<usize>(-s));
        EXPECT_EQ(show(d), c.want) << c.text.substr(0, 20);
    }
}

TEST(DecimalSeq, Round) {
    struct Case {
        std::string text;
        u64 want;
    } cases[] = {
        {"0.4", 0}, {"0.5", 0}, {"0.51", 1}, {"1.5", 2}, {"2.5", 2}, {"2.6", 3}, {"2.50001", 3},
        {"12345678901234567890", ~u64{0}}, {"123456789012345678", 123456789012345678}, {"42e-5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(seq(c.text).round(), c.want) << c.text;
    // A tie on the last digit held is broken upwards by dropped digits.
    DecimalSeq d = seq("25e-1");
    d.truncated = true;
    EXPECT_EQ(d.round(), 3u);
}

}  // namespace
