// `core::slice::sort::shared::pivot`: the quicksort pivot of a slice of more
// than SORT_SMALL_CUTOFF elements, a median of three samples or, from
// SORT_NINTHER_CUTOFF elements on, a recursive median of medians.
#pragma once

#include <core/slice/sort/shared.hpp>

namespace core::slice::sort::shared::pivot {

// The median of *a, *b, *c; always 3 comparisons, selected without a branch.
template <class T, class F>
KELM_INLINE const T* median3(const T* a, const T* b, const T* c, F& is_less) {
    bool x = is_less(*a, *b);
    bool y = is_less(*a, *c);
    bool z = is_less(*b, *c);
    const T* bc = z != x ? c : b;
    return x != y ? a : bc;
}

// The median of three medians of samples spaced n apart, recursively.
template <class T, class F>
const T* median3_rec(const T* a, const T* b, const T* c, usize n, F& is_less) {
    if (n >= 8) {
        usize n8 = n / 8;
        a = median3_rec(a, a + n8 * 4, a + n8 * 7, n8, is_less);
        b = median3_rec(b, b + n8 * 4, b + n8 * 7, n8, is_less);
        c = median3_rec(c, c + n8 * 4, c + n8 * 7, n8, is_less);
    }
    return median3(a, b, c, is_less);
}

// The index of the pivot of v[0..len), len > SORT_SMALL_CUTOFF.
template <class T, class F>
usize choose_pivot(const T* v, usize len, F& is_less) {
    if (len < 8) __builtin_trap();
    usize e = len / 8;
    const T* a = v;
    const T* b = v + e * 4;
    const T* c = v + e * 7;
    const T* p = len < SORT_NINTHER_CUTOFF ? median3(a, b, c, is_less) : median3_rec(a, b, c, e, is_less);
    return static_cast<usize>(p - v);
}

}  // namespace core::slice::sort::shared::pivot
