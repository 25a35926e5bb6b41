// The failure values of the integer parsers and integer conversions.
//
// Each is one byte: the IntErrorKind that says why the text or the value
// did not give an integer of the target type.
#pragma once

#include <type_traits>

#include <core/any.hpp>
#include <core/error.hpp>
#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>
#include <core/result.hpp>

namespace core::num::error {

enum class IntErrorKind : u8 {
    Empty = 0,
    InvalidDigit = 1,
    PosOverflow = 2,
    NegOverflow = 3,
    Zero = 4,
};

// Why a text did not parse as an integer.
struct ParseIntError {
    IntErrorKind kind;
};
static_assert(sizeof(ParseIntError) == 1 && alignof(ParseIntError) == 1);

// Why a conversion between integer types failed: PosOverflow for a value
// above the target's maximum, NegOverflow for one below its minimum.
struct TryFromIntError {
    IntErrorKind kind;
};
static_assert(sizeof(TryFromIntError) == 1 && alignof(TryFromIntError) == 1);

// The fixed type identity of TryFromIntError.
inline constexpr ::core::any::TypeId TYPE_ID_TRY_FROM_INT_ERROR{(static_cast<u128>(0x6b656c6d00000201) << 64) |
                                                               0x7466};

// TryFromIntError as a `core::error::Error` object: no drop, size 1,
// alignment 1, no source or cause, the fixed deprecation description.
extern const ::core::error::ErrorVTable TRY_FROM_INT_ERROR_VTABLE;

// Integer types of the number code: every width, plus the distinct
// `long long` types of the same widths as i64 and u64.
template <class T>
concept Integer = std::is_same_v<T, u8> || std::is_same_v<T, u16> || std::is_same_v<T, u32> ||
                  std::is_same_v<T, u64> || std::is_same_v<T, u128> || std::is_same_v<T, unsigned long long> ||
                  std::is_same_v<T, i8> || std::is_same_v<T, i16> || std::is_same_v<T, i32> ||
                  std::is_same_v<T, i64> || std::is_same_v<T, i128> || std::is_same_v<T, long long>;

// Range of an integer type, also for the 128-bit types (which the standard
// traits leave out in strict C++ mode).
template <Integer T>
struct IntRange {
    static constexpr bool is_signed = static_cast<T>(-1) < static_cast<T>(0);
    static constexpr T MAX = is_signed ? static_cast<T>(~static_cast<T>(0) & ~(static_cast<T>(1) << (sizeof(T) * 8 - 1)))
                                       : static_cast<T>(~static_cast<T>(0));
    static constexpr T MIN = is_signed ? static_cast<T>(-MAX - 1) : static_cast<T>(0);
};

// The checked conversion of an integer to another integer type: the value
// when the target holds it, else the error with the side it fell off.
template <Integer To, Integer From>
KELM_INLINE ::core::result::Result<To, TryFromIntError> try_from_int(From v) {
    // The builtin adds in unbounded precision and reports whether the sum
    // fits the target type.
    To out;
    if (!__builtin_add_overflow(v, 0, &out)) return out;
    bool below = false;
    if constexpr (IntRange<From>::is_signed) below = v < 0;
    return ::core::result::Err(TryFromIntError{below ? IntErrorKind::NegOverflow : IntErrorKind::PosOverflow});
}

}  // namespace core::num::error

// The kind's name ("InvalidDigit"), written as is: width and fill do not apply.
KELM_FMT_FORM(core::fmt::Debug, ::core::num::error::IntErrorKind);
// The kind's message ("invalid digit found in string") through pad.
KELM_FMT_FORM(core::fmt::Display, ::core::num::error::ParseIntError);
// "ParseIntError { kind: InvalidDigit }".
KELM_FMT_FORM(core::fmt::Debug, ::core::num::error::ParseIntError);
// "out of range integral type conversion attempted" through pad, whatever the kind.
KELM_FMT_FORM(core::fmt::Display, ::core::num::error::TryFromIntError);
// "TryFromIntError(PosOverflow)".
KELM_FMT_FORM(core::fmt::Debug, ::core::num::error::TryFromIntError);
