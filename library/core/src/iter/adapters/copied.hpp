// `core::iter::adapters::copied::Copied`: the items of an iterator of
// element pointers, by value.
#pragma once

#include <type_traits>

#include <core/iter/adapters/take.hpp>
#include <core/option.hpp>
#include <core/primitive.hpp>
#include <core/slice/iter.hpp>

namespace core::iter::adapters::copied {

// Item is found by peeling the inner next(): `*` opens the Option, then the reference, the pointer
// and the const are removed, so an iterator of const u8 pointers gives u8.
template <class I>
struct Copied {
    I it;
    using Item = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<decltype(*it.next())>>>;

    ::core::option::Option<Item> next() {
        auto p = it.next();
        // An empty Option ends the iteration; otherwise the first `*` opens the Option and the
        // second reads the element.
        if (!p) return ::core::option::None;
        return **p;
    }
    // Instantiated only when used, so Copied also works over Take, which has no len().
    usize len() const { return it.len(); }
};

using BytesTake = Copied<::core::iter::adapters::take::Take<::core::slice::iter::Iter<u8>>>;
using Bytes = Copied<::core::slice::iter::Iter<u8>>;
extern template ::core::option::Option<u8> BytesTake::next();
extern template usize Bytes::len() const;

}  // namespace core::iter::adapters::copied
