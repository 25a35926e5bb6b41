// The scanner of decimal float texts (after the sign): digits, an optional
// fraction, an optional exponent, nothing else. It reads only inside the
// given bytes and keeps the first 19 significant digits as an integer.
#pragma once

#include <core/num/imp/dec2flt/common.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::dec2flt::parse {

// mantissa × 10^exponent, mantissa holding the first 19 significant digits
// when `many_digits` says there were more. `negative` is never set here:
// the caller applies the sign.
struct ParsedDecimal {
    i64 exponent;
    u64 mantissa;
    bool negative;
    bool many_digits;
};

// The decimal number spelt by the bytes, or none when they are not one
// ("." and "e5" are not; "1." and ".5" are).
::core::option::Option<ParsedDecimal> parse_number(Slice<u8> s);

// Exponents saturate here, far beyond any float's range.
inline constexpr i64 EXP_SATURATION = 0x10000;

KELM_INLINE bool is_digit(u8 c) { return static_cast<u8>(c - '0') < 10; }

// Accumulates digits from p (wrapping in 64 bits), eight at a time while
// eight bytes remain; returns the first byte that is no digit.
KELM_INLINE const u8* take_digits(const u8* p, const u8* end, u64& m) {
    while (end - p >= 8) {
        u64 v = common::read_u64(p);
        if (!common::is_8digits(v)) break;
        m = m * 100000000 + common::parse_8digits(v);
        p += 8;
    }
    while (p != end && is_digit(*p)) m = m * 10 + static_cast<u8>(*p++ - '0');
    return p;
}

inline constexpr u64 MIN_19DIGIT = 1000000000000000000;

// Takes digits from p (before end, all digits or the stop byte) while m
// is below 10^18, so that m ends with at most 19 significant digits.
KELM_INLINE const u8* take_19digits(const u8* p, const u8* end, u64& m) {
    while (m < 10000000000 && end - p >= 8) {
        u64 v = common::read_u64(p);
        if (!common::is_8digits(v)) break;
        m = m * 100000000 + common::parse_8digits(v);
        p += 8;
    }
    while (p != end && m < MIN_19DIGIT && is_digit(*p)) m = m * 10 + static_cast<u8>(*p++ - '0');
    return p;
}

// The scanner itself, inline for the parsers; parse_number is its exported
// form.
KELM_INLINE bool scan_number(const u8* const start, const u8* const end, ParsedDecimal& out) {
    const u8* p = start;
    u64 m = 0;
    p = take_digits(p, end, m);
    i64 n_digits = p - start;
    const u8* int_end = p;
    i64 exponent = 0;
    if (p != end && *p == '.') {
        const u8* frac = ++p;
        p = take_digits(p, end, m);
        exponent = -(p - frac);
        n_digits += p - frac;
    }
    if (n_digits == 0) return false;
    i64 exp_number = 0;
    if (p != end && (*p | 0x20) == 'e') {
        p++;
        bool neg = false;
        if (p != end && (*p == '-' || *p == '+')) neg = *p++ == '-';
        if (p == end || !is_digit(*p)) return false;
        while (p != end && is_digit(*p)) {
            if (exp_number < EXP_SATURATION) exp_number = exp_number * 10 + (*p - '0');
            p++;
        }
        if (neg) exp_number = -exp_number;
    }
    if (p != end) return false;
    exponent += exp_number;
    bool many = false;
    if (n_digits > 19) {
        // Leading zeros (also those after the point) are not significant.
        const u8* z = start;
        while (z != end && (*z == '0' || *z == '.')) {
            n_digits -= *z == '0';
            z++;
        }
        if (n_digits > 19) {
            // Keep 19 significant digits: take digits while below 10^18.
            many = true;
            m = 0;
            const u8* q = take_19digits(start, int_end, m);
            if (m >= MIN_19DIGIT) {
                exponent = int_end - q;
            } else {
                const u8* frac = q + 1;  // q is at the '.' (there are fraction digits left)
                q = take_19digits(frac, p, m);
                exponent = -(q - frac);
            }
            exponent += exp_number;
        }
    }
    out = ParsedDecimal{exponent, m, false, many};
    return true;
}

}  // namespace core::num::imp::dec2flt::parse
