// `core::pat::RangePattern`: the predecessor of an exclusive range-pattern
// end, for the integer types and char.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/panic/location.hpp>
#include <core/primitive.hpp>

namespace core::pat {

// `<T as RangePattern>::sub_one` is `RangePattern<T>::sub_one`: value - 1;
// panics at `loc` with "exclusive range end at minimum value of type" at the
// type's minimum. For char (a scalar value): panics with "exclusive range to
// start of valid chars" when the predecessor is not a valid char (U+0000,
// U+E000).
template <class T>
struct RangePattern {
    static T sub_one(T value, const ::core::panic::location::Location* loc);
};

extern template struct RangePattern<u8>;
extern template struct RangePattern<u16>;
extern template struct RangePattern<u32>;
extern template struct RangePattern<u64>;
extern template struct RangePattern<u128>;
extern template struct RangePattern<i8>;
extern template struct RangePattern<i16>;
extern template struct RangePattern<i32>;
extern template struct RangePattern<i64>;
extern template struct RangePattern<i128>;
extern template struct RangePattern<::core::fmt::Char>;

}  // namespace core::pat
