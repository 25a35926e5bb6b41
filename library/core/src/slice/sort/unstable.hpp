// `core::slice::sort::unstable`: the in-place sort that does not keep the
// order of equal elements and never allocates.
#pragma once

#include <core/slice/sort/shared.hpp>
#include <core/slice/sort/shared/smallsort.hpp>
#include <core/slice/sort/unstable/quicksort.hpp>

namespace core::slice::sort::unstable {

// One ascending or strictly descending run is finished at once; anything
// else goes to the quicksort.
template <class T, class F>
void ipnsort(T* v, usize len, F& is_less) {
    if (len < 2) return;
    bool descending;
    usize run = shared::find_existing_run(v, len, &descending, is_less);
    if (run == len) {
        if (descending) shared::reverse(v, len);
        return;
    }
    quicksort::quicksort(v, len, static_cast<const T*>(nullptr), 2 * shared::ilog2_or1(len), is_less);
}

// The unstable sort of v[0..len): insertion sort up to
// SORT_INSERTION_CUTOFF elements, else ipnsort.
template <class T, class F>
void sort(T* v, usize len, F& is_less) {
    if (len < 2) return;
    if (len <= shared::SORT_INSERTION_CUTOFF) {
        shared::smallsort::insertion_sort_shift_left(v, len, 1, is_less);
        return;
    }
    ipnsort(v, len, is_less);
}

}  // namespace core::slice::sort::unstable
