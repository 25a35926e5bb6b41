// `core::slice::sort::unstable::heapsort`: the fallback that bounds the
// quicksort's worst case; a max-heap built and emptied in one loop.
#pragma once

#include <core/slice/sort/shared.hpp>

namespace core::slice::sort::unstable::heapsort {

template <class T, class F>
KELM_INLINE void sift_down(T* v, usize heap_len, usize node, F& is_less) {
    for (;;) {
        usize child = 2 * node + 1;
        if (child >= heap_len) return;
        if (child + 1 < heap_len) child += is_less(v[child], v[child + 1]);
        if (!is_less(v[node], v[child])) return;
        shared::swap_elems(v + node, v + child);
        node = child;
    }
}

template <class T, class F>
void heapsort(T* v, usize len, F& is_less) {
    for (usize i = len + len / 2; i-- > 0;) {
        if (i < len) {
            shared::swap_elems(v, v + i);
            sift_down(v, i, 0, is_less);
        } else {
            sift_down(v, len, i - len, is_less);
        }
    }
}

}  // namespace core::slice::sort::unstable::heapsort
