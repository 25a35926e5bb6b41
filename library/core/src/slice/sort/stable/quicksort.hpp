// `core::slice::sort::stable::quicksort`: the stable quicksort through the
// scratch. Partitions scan v into the scratch and write v only after the
// scan, so a panicking comparison leaves v as it was.
#pragma once

#include <core/hint.hpp>
#include <core/slice/sort/shared/pivot.hpp>
#include <core/slice/sort/shared/smallsort.hpp>
#include <core/slice/sort/stable/drift.hpp>

namespace core::slice::sort::stable::quicksort {

// Partitions v[0..len) around v[pivot_pos] stably: an element goes left when
// goes_left(element, pivot) holds, the pivot element itself to the side
// `pivot_goes_left`. Returns the number of left elements.
template <class T, class R>
usize stable_partition(T* v, usize len, T* scratch, usize scratch_len, usize pivot_pos, bool pivot_goes_left,
                       R&& goes_left) {
    if (scratch_len < len || pivot_pos >= len) __builtin_trap();
    const T* pivot = v + pivot_pos;
    usize left = 0;
    // The k-th right element goes to scratch[len - 1 - k].
    T* right_end = scratch + len - 1;
    usize i = 0;
    for (usize stop = pivot_pos;; stop = len) {
        for (; i < stop; i++) {
            bool l = goes_left(v[i], *pivot);
            T* dst = ::core::hint::select_unpredictable(l, scratch + left, right_end - (i - left));
            shared::copy_nonoverlapping(v + i, dst);
            left += l;
        }
        if (stop == len) break;
        T* dst = pivot_goes_left ? scratch + left : right_end - (i - left);
        shared::copy_nonoverlapping(v + i, dst);
        left += pivot_goes_left;
        i++;
    }
    shared::copy_nonoverlapping(scratch, v, left);
    for (usize k = 0; k < len - left; k++) shared::copy_nonoverlapping(right_end - k, v + left + k);
    return left;
}

template <class T, class F>
void quicksort(T* v, usize len, T* scratch, usize scratch_len, u32 limit, const T* ancestor_pivot, F& is_less) {
    for (;;) {
        if (len <= shared::SORT_SMALL_CUTOFF) {
            shared::smallsort::small_sort_general_with_scratch(v, len, scratch, scratch_len, is_less);
            return;
        }
        if (limit == 0) {
            drift::sort(v, len, scratch, scratch_len, true, is_less);
            return;
        }
        limit--;
        usize pivot_pos = shared::pivot::choose_pivot(v, len, is_less);
        // A bitwise copy: the pivot moves during the partition, and the
        // recursion compares against it as its ancestor.
        shared::Slot<T> pivot_copy;
        shared::copy_nonoverlapping(v + pivot_pos, pivot_copy.get());

        bool perform_equal = ancestor_pivot != nullptr && !is_less(*ancestor_pivot, v[pivot_pos]);
        usize mid = 0;
        if (!perform_equal) {
            mid = stable_partition(v, len, scratch, scratch_len, pivot_pos, false,
                                   [&](const T& e, const T& p) { return is_less(e, p); });
            perform_equal = mid == 0;
        }
        if (perform_equal) {
            // Everything not greater than the pivot is equal to it and in
            // its final, stable place.
            mid = stable_partition(v, len, scratch, scratch_len, pivot_pos, true,
                                   [&](const T& e, const T& p) { return !is_less(p, e); });
            v += mid;
            len -= mid;
            ancestor_pivot = nullptr;
            continue;
        }
        quicksort(v + mid, len - mid, scratch, scratch_len, limit, pivot_copy.get(), is_less);
        len = mid;
    }
}

}  // namespace core::slice::sort::stable::quicksort
