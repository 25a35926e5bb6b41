// `core::iter::adapters::take::Take`: at most `remaining` items of an
// iterator.
#pragma once

#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::iter::adapters::take {

template <class I>
struct Take {
    I iter;
    usize remaining;

    // The count falls before the inner iterator is asked, also when it
    // has nothing left.
    auto next() -> decltype(iter.next()) {
        if (remaining == 0) return ::core::option::None;
        remaining--;
        return iter.next();
    }
};

}  // namespace core::iter::adapters::take
