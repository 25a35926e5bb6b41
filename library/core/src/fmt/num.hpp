// Integer digit writers and the integer exponent forms. The trait forms
// (`core::fmt::Display<u32>::fmt`, ...) are declared in <core/fmt/traits.hpp>.
#pragma once

#include <core/fmt/rt.hpp>
#include <core/primitive.hpp>

namespace core::fmt::num {

// Decimal digits written right-aligned at the end of the buffer, which must
// hold at least 3, 5, 10, 20 bytes (u8, u16, u32, u64) or exactly 39 (u128).
// Returns the digits.
Str _fmt(u8 value, SliceMut<u8> buf);
Str _fmt(u16 value, SliceMut<u8> buf);
Str _fmt(u32 value, SliceMut<u8> buf);
Str _fmt(u64 value, SliceMut<u8> buf);
Str _fmt(u128 value, SliceMut<u8> buf);

// Decimal text with '-' for negative values, ending at the last byte.
Str format_into(u8 value, u8 (&buf)[40]);
Str format_into(i8 value, u8 (&buf)[40]);
Str format_into(u16 value, u8 (&buf)[40]);
Str format_into(i16 value, u8 (&buf)[40]);
Str format_into(u32 value, u8 (&buf)[40]);
Str format_into(i32 value, u8 (&buf)[40]);
Str format_into(u64 value, u8 (&buf)[40]);
Str format_into(i64 value, u8 (&buf)[40]);
Str format_into(u128 value, u8 (&buf)[40]);
Str format_into(i128 value, u8 (&buf)[40]);

// The exponent form of a magnitude; `upper` picks 'E' over 'e'.
bool exp_u128(u128 n, bool is_nonnegative, bool upper, Formatter& f);

namespace imp {
// Writes the digits of `value` ending before buf[end]; returns the start.
usize _fmt_inner(u64 value, u8* buf, usize end);
usize _fmt_inner(u128 value, u8* buf, usize end);
bool exp_u64(u64 n, bool is_nonnegative, bool upper, Formatter& f);
}  // namespace imp

}  // namespace core::fmt::num
