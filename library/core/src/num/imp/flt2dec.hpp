// Shared pieces of float-to-decimal conversion: the digit-string rounding
// step used by the generators, and the layouts that turn digits and a
// decimal exponent into formatted parts.
//
// Digits d1 d2 … dn (d1 != '0') with exponent k stand for 0.d1d2…dn × 10^k.
#pragma once

#include <core/num/imp/fmt.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::num::imp::flt2dec {

// The most significant digits any shortest representation needs (f64).
inline constexpr usize MAX_SIG_DIGITS = 17;

// Adds one unit in the last place of a digit string. Returns none when the
// string absorbed the carry; when every digit was '9' the string becomes
// "10…0" and the result is the digit '0' the caller appends if it has room
// (raising the exponent by one). An empty string gives '1'.
::core::option::Option<u8> round_up(SliceMut<u8> digits);

// Decimal layout with at least `frac_digits` fractional digits (zeros are
// added, digits are never cut). Needs 4 parts; returns the filled prefix.
Slice<fmt::Part> digits_to_dec_str(Slice<u8> digits, i16 exp, usize frac_digits, SliceMut<fmt::Part> parts);

// Exponential layout d.ddd followed by "e" (or "E") and the exponent of the
// first digit, with at least `frac_digits` digits after the point. Needs 6
// parts; returns the filled prefix.
Slice<fmt::Part> digits_to_exp_str(Slice<u8> digits, i16 exp, usize frac_digits, bool upper,
                                   SliceMut<fmt::Part> parts);

// An upper bound on the digits an exact conversion of a value with binary
// exponent `exp` can produce before its remainder becomes zero.
usize estimate_max_buf_len(i16 exp);

}  // namespace core::num::imp::flt2dec
