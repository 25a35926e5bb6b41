// A decimal number as a buffer of up to 768 digits: the exact but slow
// representation on which the last-resort conversion shifts by powers of
// two until the binary significand can be read off. 768 digits hold every
// decimal that lies exactly halfway between two f64 values; digits beyond
// them are dropped and remembered, which settles a tie they would break.
#pragma once

#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::decimal_seq {

struct DecimalSeq {
    static constexpr usize MAX_DIGITS = 768;
    // The first 19 digits can always be read (zeros beyond the count).
    static constexpr usize MAX_DIGITS_WITHOUT_OVERFLOW = 19;
    static constexpr i32 DECIMAL_POINT_RANGE = 2047;

    usize num_digits;
    // value = 0.d1 d2 ... × 10^decimal_point
    i32 decimal_point;
    // nonzero digits were dropped beyond MAX_DIGITS
    bool truncated;
    u8 digits[MAX_DIGITS];  // digit values 0-9, not characters

    // Appends a digit if there is room; counts it either way.
    void try_add_digit(u8 digit) {
        if (num_digits < MAX_DIGITS) digits[num_digits] = digit;
        num_digits++;
    }
    // Drops trailing zero digits.
    void trim() {
        while (num_digits != 0 && digits[num_digits - 1] == 0) num_digits--;
    }
    // The held value × 2^shift and ÷ 2^shift (shift at most 60; it is taken
    // modulo 64).
    void left_shift(usize shift);
    void right_shift(usize shift);
    // The integer part, rounded to nearest with ties to even (a tie with
    // dropped digits rounds up); all ones when it would not fit.
    u64 round() const;
};

// The digits of a decimal float text (after the sign; the text has already
// been checked).
DecimalSeq parse_decimal_seq(Slice<u8> s);

}  // namespace core::num::imp::dec2flt::decimal_seq
