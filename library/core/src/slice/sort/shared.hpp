// `core::slice::sort::shared`: what both slice sorts stand on. Elements are
// plain data that the sorts move only by copying their bytes; an element in
// a temporary or in the scratch is the same element, never a duplicate, and
// no element code (copy, destructor) runs while a slice is being sorted.
#pragma once

#include <core/primitive.hpp>

namespace core::slice::sort::shared {

inline constexpr usize SORT_INSERTION_CUTOFF = 20;
inline constexpr usize SORT_SMALL_CUTOFF = 32;
inline constexpr usize SORT_MIN_SCRATCH_LEN = 48;
inline constexpr usize SORT_NINTHER_CUTOFF = 64;

template <class T>
KELM_INLINE void copy_nonoverlapping(const T* src, T* dst, usize n = 1) {
    __builtin_memcpy(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(T));
}
// Uninitialised room for one element.
template <class T>
struct Slot {
    alignas(T) unsigned char bytes[sizeof(T)];
    T* get() { return reinterpret_cast<T*>(bytes); }
};

// For moves whose source may be the destination itself: through a
// temporary, which the compiler keeps in registers (a memmove call would
// not be inlined for larger elements).
template <class T>
KELM_INLINE void copy_maybe_same(const T* src, T* dst) {
    Slot<T> t;
    copy_nonoverlapping(src, t.get());
    copy_nonoverlapping(t.get(), dst);
}

template <class T>
KELM_INLINE void swap_elems(T* a, T* b) {
    Slot<T> t;
    copy_nonoverlapping(a, t.get());
    copy_maybe_same(b, a);
    copy_nonoverlapping(t.get(), b);
}

// Reverses v[0..n) by swapping v[i] and v[n - 1 - i].
template <class T>
void reverse(T* v, usize n) {
    for (usize i = 0; i < n / 2; i++) swap_elems(v + i, v + (n - 1 - i));
}

// Copies `len` elements from `src` to `dst` when dropped: the undo of a step
// that has the only complete copy of a region elsewhere.
template <class T>
struct CopyOnDrop {
    const T* src;
    T* dst;
    usize len;
    ~CopyOnDrop() { copy_nonoverlapping(src, dst, len); }
};

// floor(log2(n | 1)).
KELM_INLINE u32 ilog2_or1(usize n) { return 63u - static_cast<u32>(__builtin_clzll(n | 1)); }

// The length of the ascending or strictly descending run at the start of v
// (n >= 2); *descending tells which.
template <class T, class F>
usize find_existing_run(const T* v, usize n, bool* descending, F& is_less) {
    usize len = 2;
    *descending = is_less(v[1], v[0]);
    if (*descending)
        while (len < n && is_less(v[len], v[len - 1])) len++;
    else
        while (len < n && !is_less(v[len], v[len - 1])) len++;
    return len;
}

}  // namespace core::slice::sort::shared
