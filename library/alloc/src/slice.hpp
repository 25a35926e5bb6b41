// `alloc::slice`: the stable sorts of a slice, which may allocate their
// scratch as a vector.
#pragma once

#include <compare>

#include <alloc/vec.hpp>
#include <core/slice/sort/stable.hpp>

namespace alloc::slice {

// Sorts v stably by `compare(a, b)` (a three-way comparison).
template <::alloc::raw_vec::Relocatable T, class C>
void sort_by(core::SliceMut<T> v, C compare) {
    auto is_less = [&](const T& a, const T& b) { return compare(a, b) < 0; };
    core::slice::sort::stable::sort<T, decltype(is_less), ::alloc::vec::Vec<T>>(v.ptr, v.len, is_less);
}

// Sorts v stably by the key `key(element)`.
template <::alloc::raw_vec::Relocatable T, class K>
void sort_by_key(core::SliceMut<T> v, K key) {
    auto is_less = [&](const T& a, const T& b) { return key(a) < key(b); };
    core::slice::sort::stable::sort<T, decltype(is_less), ::alloc::vec::Vec<T>>(v.ptr, v.len, is_less);
}

}  // namespace alloc::slice
