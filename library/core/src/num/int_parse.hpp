// Integer parsing: ASCII text in a radix from 2 to 36 to an integer of any
// width, and the decimal parsers of the nonzero integers.
//
// Grammar: one optional sign byte, then one or more digits '0'-'9', 'a'-'z'
// or 'A'-'Z' whose value is below the radix. Signed types accept '+' and
// '-'; unsigned types accept '+' only, and a '-' there is an invalid digit.
// A text that is only a sign is an invalid digit, never empty.
//
// Failures come back as ParseIntError values; only a radix outside 2..36
// panics. The kinds: Empty (no bytes), InvalidDigit (a byte outside the
// grammar; it wins over an overflow at the same byte), PosOverflow and
// NegOverflow (the value left the type's range; the bytes after the one
// that overflowed are not looked at).
#pragma once

#include <core/num/error.hpp>
#include <core/num/from_ascii_radix_panic.hpp>
#include <core/num/nonzero.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>
#include <core/str/traits.hpp>

namespace core::num::int_parse {

using ::core::num::error::Integer;
using ::core::num::error::IntErrorKind;
using ::core::num::error::IntRange;
using ::core::num::error::ParseIntError;

// The value of the digit byte b, or a number not below `radix` when b is no
// digit of that radix (radix at most 36).
KELM_INLINE u32 digit_value(u8 b, u32 radix) {
    u32 d = static_cast<u32>(b) - '0';  // wraps far above 36 for bytes below '0'
    if (radix <= 10 || d < 10) return d;
    u32 letter = (static_cast<u32>(b) | 0x20) - 'a';  // folds 'A'-'Z' onto 'a'-'z'
    return letter < 26 ? letter + 10 : 36;
}

// The parser body shared by every width and radix (radix already checked).
// `R` is the radix when the caller knows it at compile time (10, 16), else
// 0 and `radix` holds it.
//
// A text of at most 2 * sizeof(T) digits (one fewer for signed types) in a
// radix up to 16 cannot overflow: radix^n <= 16^n = 2^(8 * sizeof(T)), and
// the signed bound keeps one bit for the sign. Such texts are accumulated
// without checks. Negative numbers are accumulated downwards (v * radix - d)
// so that the type's minimum is reachable.
//
// Longer texts check every byte after that many: the checks of the first
// ones could never fire, so leaving them out changes no result. v * radix
// overflows exactly when v lies beyond MAX / radix (MIN / radix going down;
// the division truncates towards zero, so v * radix >= MIN exactly when
// v >= MIN / radix): a comparison with a constant instead of a widening
// multiply on the accumulator's dependency chain. The digit test and that
// comparison share one branch; the rare side sorts out which failure it is
// (an invalid digit wins over an overflow at the same byte).
template <Integer T, u32 R = 0>
KELM_INLINE ::core::result::Result<T, ParseIntError> parse(const u8* p, usize n, u32 radix = R) {
    using ::core::result::Err;
    constexpr bool SIGNED = IntRange<T>::is_signed;
    if constexpr (R != 0) radix = R;
    if (n == 0) return Err(ParseIntError{IntErrorKind::Empty});
    bool negative = false;
    if (p[0] == '+' || p[0] == '-') {
        if (n == 1) return Err(ParseIntError{IntErrorKind::InvalidDigit});
        if (p[0] == '+' || SIGNED) {
            negative = SIGNED && p[0] == '-';
            p++;
            n--;
        }
    }
    const T r = static_cast<T>(radix);
    T v = 0;
    constexpr usize UNCHECKED = sizeof(T) * 2 - (SIGNED ? 1 : 0);
    const usize head = radix > 16 ? 0 : n < UNCHECKED ? n : UNCHECKED;
    for (usize i = 0; i < head; i++) {
        u32 d = digit_value(p[i], radix);
        if (d >= radix) return Err(ParseIntError{IntErrorKind::InvalidDigit});
        v = negative ? static_cast<T>(v * r - static_cast<T>(d)) : static_cast<T>(v * r + static_cast<T>(d));
    }
    if (head == n) return v;
    if (negative) {
        const T limit = static_cast<T>(IntRange<T>::MIN / r);
        for (usize i = head; i < n; i++) {
            u32 d = digit_value(p[i], radix);
            if (d >= radix || v < limit) [[unlikely]]
                return Err(ParseIntError{d >= radix ? IntErrorKind::InvalidDigit : IntErrorKind::NegOverflow});
            if (__builtin_sub_overflow(static_cast<T>(v * r), static_cast<T>(d), &v)) [[unlikely]]
                return Err(ParseIntError{IntErrorKind::NegOverflow});
        }
        return v;
    }
    const T limit = static_cast<T>(IntRange<T>::MAX / r);
    for (usize i = head; i < n; i++) {
        u32 d = digit_value(p[i], radix);
        if (d >= radix || v > limit) [[unlikely]]
            return Err(ParseIntError{d >= radix ? IntErrorKind::InvalidDigit : IntErrorKind::PosOverflow});
        if (__builtin_add_overflow(static_cast<T>(v * r), static_cast<T>(d), &v)) [[unlikely]]
            return Err(ParseIntError{IntErrorKind::PosOverflow});
    }
    return v;
}

}  // namespace core::num::int_parse

namespace core::num {

// `<T>::from_ascii_radix`: the bytes as an integer of type T in the radix.
// Panics through from_ascii_radix_panic (at `loc`) when the radix is not in
// 2..36. The u64 instance is the library's own (the hexadecimal reader of
// the memory-map parser); the other widths are instantiated by the caller.
template <::core::num::error::Integer T>
::core::result::Result<T, ::core::num::error::ParseIntError> from_ascii_radix(
    Slice<u8> src, u32 radix, const ::core::panic::location::Location* loc) {
    if (radix < 2 || radix > 36) from_ascii_radix_panic(radix, loc);
    // The common radixes get their own loops with the radix folded in.
    if (radix == 16) return int_parse::parse<T, 16>(src.ptr, src.len);
    if (radix == 10) return int_parse::parse<T, 10>(src.ptr, src.len);
    return int_parse::parse<T>(src.ptr, src.len, radix);
}

extern template ::core::result::Result<u64, ::core::num::error::ParseIntError> from_ascii_radix<u64>(
    Slice<u8> src, u32 radix, const ::core::panic::location::Location* loc);

}  // namespace core::num

namespace core::str::traits {

// Decimal text to an integer of any width.
template <::core::num::error::Integer T>
struct FromStr<T> {
    static ::core::result::Result<T, ::core::num::error::ParseIntError> from_str(Str s) {
        return ::core::num::int_parse::parse<T, 10>(s.ptr, s.len);
    }
};

// Decimal text to a nonzero integer: the integer parser, then Zero for a
// value of zero ("0", "-0", "+000"). Exported, one per width; NonZero<usize>
// and NonZero<isize> are the 64-bit ones.
#define KELM_NONZERO_FROM_STR(T)                                                                                \
    template <>                                                                                                 \
    struct FromStr<::core::num::nonzero::NonZero<T>> {                                                          \
        static ::core::result::Result<::core::num::nonzero::NonZero<T>, ::core::num::error::ParseIntError> from_str( \
            Str s);                                                                                             \
    }
KELM_NONZERO_FROM_STR(u8);
KELM_NONZERO_FROM_STR(u16);
KELM_NONZERO_FROM_STR(u32);
KELM_NONZERO_FROM_STR(u64);
KELM_NONZERO_FROM_STR(u128);
KELM_NONZERO_FROM_STR(i8);
KELM_NONZERO_FROM_STR(i16);
KELM_NONZERO_FROM_STR(i32);
KELM_NONZERO_FROM_STR(i64);
KELM_NONZERO_FROM_STR(i128);
#undef KELM_NONZERO_FROM_STR

}  // namespace core::str::traits
