// `core::slice::sort::unstable::quicksort`: the in-place quicksort. A
// partition moves every element once through a single gap (a cyclic
// permutation); a panicking comparison puts the held element back into the
// gap.
#pragma once

#include <core/slice/sort/shared/pivot.hpp>
#include <core/slice/sort/shared/smallsort.hpp>
#include <core/slice/sort/unstable/heapsort.hpp>

namespace core::slice::sort::unstable::quicksort {

// Partitions v[0..len) around v[pivot_pos]: the elements for which
// goes_left(element, pivot) holds end in v[0..c), the pivot at v[c].
// Returns c.
template <class T, class R>
usize partition(T* v, usize len, usize pivot_pos, R&& goes_left) {
    if (len == 0) return 0;
    if (pivot_pos >= len) __builtin_trap();
    shared::swap_elems(v, v + pivot_pos);
    const T* pivot = v;
    T* w = v + 1;
    usize m = len - 1;
    usize c = 0;
    if (m != 0) {
        shared::Slot<T> tmp;
        shared::copy_nonoverlapping(w, tmp.get());
        shared::CopyOnDrop<T> gap{tmp.get(), w, 1};
        for (usize r = 1; r < m; r++) {
            bool left = goes_left(w[r], *pivot);
            shared::copy_maybe_same(w + c, gap.dst);
            shared::copy_nonoverlapping(w + r, w + c);
            gap.dst = w + r;
            c += left;
        }
        bool left = goes_left(*tmp.get(), *pivot);
        shared::copy_maybe_same(w + c, gap.dst);
        gap.dst = w + c;  // the held element goes here as the guard drops
        c += left;
    }
    if (c >= len) __builtin_trap();
    shared::swap_elems(v, v + c);
    return c;
}

template <class T, class F>
void quicksort(T* v, usize len, const T* ancestor_pivot, u32 limit, F& is_less) {
    for (;;) {
        if (len <= shared::SORT_SMALL_CUTOFF) {
            shared::smallsort::small_sort_general(v, len, is_less);
            return;
        }
        if (limit == 0) {
            heapsort::heapsort(v, len, is_less);
            return;
        }
        usize pivot_pos = shared::pivot::choose_pivot(v, len, is_less);
        limit--;
        if (ancestor_pivot != nullptr && !is_less(*ancestor_pivot, v[pivot_pos])) {
            // The pivot equals the smallest elements: take all of them out.
            usize mid = partition(v, len, pivot_pos, [&](const T& e, const T& p) { return !is_less(p, e); });
            v += mid + 1;
            len -= mid + 1;
            ancestor_pivot = nullptr;
            continue;
        }
        usize mid = partition(v, len, pivot_pos, [&](const T& e, const T& p) { return is_less(e, p); });
        quicksort(v, mid, ancestor_pivot, limit, is_less);
        ancestor_pivot = v + mid;
        v += mid + 1;
        len -= mid + 1;
    }
}

}  // namespace core::slice::sort::unstable::quicksort
