// `core::slice::iter::Iter` and `IterMut`: iteration over a slice as
// {current pointer, end pointer}.
#pragma once

#include <core/option.hpp>
#include <core/primitive.hpp>

namespace core::slice::iter {

// Borrows the slice, whose elements must outlive the iterator. ptr climbs to end, one past the
// last element, and an empty slice starts with the two equal.
template <class T>
struct Iter {
    const T* ptr;
    const T* end;

    static Iter over(Slice<T> s) { return {s.ptr, s.ptr + s.len}; }
    usize len() const { return static_cast<usize>(end - ptr); }
    ::core::option::Option<const T*> next() {
        // ptr stays put here, so later calls also return None.
        if (ptr == end) return ::core::option::None;
        return ptr++;
    }
};

// Same walk as Iter, but the pointers handed out allow writing to the elements.
template <class T>
struct IterMut {
    T* ptr;
    T* end;

    static IterMut over(SliceMut<T> s) { return {s.ptr, s.ptr + s.len}; }
    usize len() const { return static_cast<usize>(end - ptr); }
    ::core::option::Option<T*> next() {
        if (ptr == end) return ::core::option::None;
        return ptr++;
    }
};

// The explicit instantiations in iter.cpp supply these.
extern template struct Iter<u16>;
extern template struct IterMut<u32>;

}  // namespace core::slice::iter
