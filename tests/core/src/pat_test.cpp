// Predecessors of exclusive range-pattern ends.
#include <core/pat.hpp>

#include <gtest/gtest.h>

#include <string>

#include "panic_text.hpp"

using core::pat::RangePattern;

// The ends that still have a predecessor, at the extremes of each type: -127 steps down onto the
// i8 minimum, and the u128 maximum has to be decremented in the full 128 bits.
TEST(RangePattern, SubOne) {
    EXPECT_EQ(RangePattern<i128>::sub_one(0, KELM_HERE()), -1);
    EXPECT_EQ(RangePattern<u8>::sub_one(1, KELM_HERE()), 0);
    EXPECT_EQ(RangePattern<i8>::sub_one(-127, KELM_HERE()), -128);
    EXPECT_EQ(RangePattern<u128>::sub_one(~u128{0}, KELM_HERE()), ~u128{0} - 1);
    EXPECT_EQ(RangePattern<char32_t>::sub_one(0xE001, KELM_HERE()), char32_t{0xE000});
    // 0xD800 begins the surrogate gap and is no valid char itself, yet as an exclusive end it
    // still yields 0xD7FF, the last char below the gap.
    EXPECT_EQ(RangePattern<char32_t>::sub_one(0xD800, KELM_HERE()), char32_t{0xD7FF});
    EXPECT_EQ(RangePattern<char32_t>::sub_one(0x10FFFF, KELM_HERE()), char32_t{0x10FFFE});
}

TEST(RangePattern, MinimumPanics) {
    const std::string int_msg = "exclusive range end at minimum value of type";
    const std::string char_msg = "exclusive range to start of valid chars";
    EXPECT_EQ(text_test::panic_text([] { RangePattern<u8>::sub_one(0, KELM_HERE()); }), int_msg);
    EXPECT_EQ(text_test::panic_text([] { RangePattern<i32>::sub_one(-2147483647 - 1, KELM_HERE()); }), int_msg);
    EXPECT_EQ(text_test::panic_text([] { RangePattern<i128>::sub_one(i128(1) << 127, KELM_HERE()); }), int_msg);
    // 0xE000 is the first char above the surrogates; one less would be 0xDFFF, which is no char,
    // so it panics just as 0 does.
    EXPECT_EQ(text_test::panic_text([] { RangePattern<char32_t>::sub_one(0xE000, KELM_HERE()); }), char_msg);
    EXPECT_EQ(text_test::panic_text([] { RangePattern<char32_t>::sub_one(0, KELM_HERE()); }), char_msg);
}
