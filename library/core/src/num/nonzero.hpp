// `core::num::nonzero::NonZero<T>`: an integer known not to be zero. Its
// Debug form is exactly the Debug form of the integer it holds.
#pragma once

#include <core/fmt/traits.hpp>
#include <core/primitive.hpp>

namespace core::num::nonzero {

template <class T>
struct NonZero {
    T value;  // never 0
};

}  // namespace core::num::nonzero

namespace core::fmt {

// Exported instances (u64 also serves usize); other widths forward inline.
template <>
struct Debug<::core::num::nonzero::NonZero<u64>> {
    static bool fmt(const void* value, Formatter& f);
};
template <>
struct Debug<::core::num::nonzero::NonZero<i32>> {
    static bool fmt(const void* value, Formatter& f);
};
template <class T>
struct Debug<::core::num::nonzero::NonZero<T>> {
    static bool fmt(const void* value, Formatter& f) {
        return Debug<T>::fmt(&static_cast<const ::core::num::nonzero::NonZero<T>*>(value)->value, f);
    }
};

}  // namespace core::fmt
