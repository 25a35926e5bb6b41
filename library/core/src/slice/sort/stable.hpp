// `core::slice::sort::stable`: the stable sort, a run-adaptive merge sort.
// The caller supplies the kind of heap buffer it may allocate (BufT: a
// type with `static BufT with_capacity(usize)` and `T* as_mut_ptr()` whose
// destructor releases the block without touching its slots).
#pragma once

#include <core/slice/sort/shared/smallsort.hpp>
#include <core/slice/sort/stable/drift.hpp>

namespace core::slice::sort::stable {

inline constexpr usize SORT_STACK_SCRATCH_BYTES = 4096;
inline constexpr usize SORT_HEAP_SCRATCH_CAP_BYTES = 8'000'000;
inline constexpr usize SORT_EAGER_CUTOFF = 64;

// The scratch slots the sort of n elements of `elem_size` bytes wants.
constexpr usize scratch_len(usize n, usize elem_size) {
    usize max_full = SORT_HEAP_SCRATCH_CAP_BYTES / elem_size;
    usize full = n < max_full ? n : max_full;
    usize half = n - n / 2;
    usize wanted = half > full ? half : full;
    return wanted > shared::SORT_MIN_SCRATCH_LEN ? wanted : shared::SORT_MIN_SCRATCH_LEN;
}

// Chooses the scratch (the stack region when it holds enough slots, else a
// heap block of exactly the wanted slots), sorts, and releases the block,
// also while a panic unwinds.
template <class T, class F, class BufT>
void driftsort_main(T* v, usize len, F& is_less) {
    constexpr usize stack_align = alignof(T) > 16 ? alignof(T) : 16;
    constexpr usize stack_slots = SORT_STACK_SCRATCH_BYTES / sizeof(T);
    usize slots = scratch_len(len, sizeof(T));
    bool eager = len <= SORT_EAGER_CUTOFF;
    if (slots <= stack_slots) {
        alignas(stack_align) unsigned char stack[SORT_STACK_SCRATCH_BYTES];
        drift::sort(v, len, reinterpret_cast<T*>(stack), stack_slots, eager, is_less);
        return;
    }
    BufT heap = BufT::with_capacity(slots);
    drift::sort(v, len, heap.as_mut_ptr(), slots, eager, is_less);
}

// The stable sort of v[0..len): insertion sort up to SORT_INSERTION_CUTOFF
// elements, else driftsort_main.
template <class T, class F, class BufT>
void sort(T* v, usize len, F& is_less) {
    if (len < 2) return;
    if (len <= shared::SORT_INSERTION_CUTOFF) {
        shared::smallsort::insertion_sort_shift_left(v, len, 1, is_less);
        return;
    }
    driftsort_main<T, F, BufT>(v, len, is_less);
}

}  // namespace core::slice::sort::stable
