// `core::slice::sort::shared::smallsort`: insertion sort, the stable 4- and
// 8-element networks, the bidirectional merge and the small sort of at most
// SORT_SMALL_CUTOFF elements. Every routine here is stable and leaves its
// slice a permutation of its elements when a comparison panics.
#pragma once

#include <core/hint.hpp>
#include <core/slice/sort/shared.hpp>

namespace core::slice::sort::shared::smallsort {

using shared::copy_nonoverlapping;
using shared::Slot;

// Raises the unwinding panic "user-provided comparison function does not
// correctly implement a total order".
[[noreturn]] KELM_COLD void panic_on_ord_violation();

// Inserts *tail into the sorted run [begin, tail). An element equal to the
// tail is never passed, which keeps the insertion stable.
template <class T, class F>
KELM_INLINE void insert_tail(T* begin, T* tail, F& is_less) {
    T* sift = tail - 1;
    if (!is_less(*tail, *sift)) return;
    Slot<T> tmp;
    copy_nonoverlapping(tail, tmp.get());
    // The hole is wherever the temporary belongs if a comparison panics.
    CopyOnDrop<T> hole{tmp.get(), sift, 1};
    copy_nonoverlapping(sift, tail);
    while (sift != begin) {
        T* prev = sift - 1;
        if (!is_less(*tmp.get(), *prev)) break;
        copy_nonoverlapping(prev, sift);
        hole.dst = prev;
        sift = prev;
    }
}

// Sorts v[0..len) stably given that v[0..offset) is sorted; 1 <= offset <= len.
template <class T, class F>
void insertion_sort_shift_left(T* v, usize len, usize offset, F& is_less) {
    if (offset == 0 || offset > len) __builtin_trap();
    for (usize i = offset; i < len; i++) insert_tail(v, v + i, is_less);
}

// dst[0..4) receives src[0..4) stably sorted with exactly 5 comparisons;
// src is left as it was.
template <class T, class F>
KELM_INLINE void sort4_stable(const T* src, T* dst, F& is_less) {
    bool c1 = is_less(src[1], src[0]);
    bool c2 = is_less(src[3], src[2]);
    const T* a = src + c1;
    const T* b = src + !c1;
    const T* c = src + 2 + c2;
    const T* d = src + 2 + !c2;
    // a <= b and c <= d, each pair in input order.
    bool c3 = is_less(*c, *a);
    bool c4 = is_less(*d, *b);
    const T* min = c3 ? c : a;
    const T* max = c4 ? b : d;
    const T* unknown_left = c3 ? a : (c4 ? c : b);
    const T* unknown_right = c4 ? d : (c3 ? b : c);
    bool c5 = is_less(*unknown_right, *unknown_left);
    const T* lo = c5 ? unknown_right : unknown_left;
    const T* hi = c5 ? unknown_left : unknown_right;
    copy_nonoverlapping(min, dst);
    copy_nonoverlapping(lo, dst + 1);
    copy_nonoverlapping(hi, dst + 2);
    copy_nonoverlapping(max, dst + 3);
}

// Merges the sorted halves src[0..len/2) and src[len/2..len) into dst
// (len >= 2, no overlap), one element from each end per step. Whatever the
// comparison answers, reads stay in src and writes in dst; crossed cursors
// at the end mean the answers were not a total order, and then it panics.
template <class T, class F>
void bidirectional_merge(const T* src, usize len, T* dst, F& is_less) {
    usize half = len / 2;
    const T* left = src;
    const T* right = src + half;
    T* out = dst;
    // Backward cursors point one past the element they stand for.
    const T* left_rev = src + half;
    const T* right_rev = src + len;
    T* out_rev = dst + len;
    for (usize i = 0; i < half; i++) {
        bool take_left = !is_less(*right, *left);
        copy_nonoverlapping(::core::hint::select_unpredictable(take_left, left, right), out);
        left += take_left;
        right += !take_left;
        out++;

        bool take_right = !is_less(right_rev[-1], left_rev[-1]);
        out_rev--;
        copy_nonoverlapping(::core::hint::select_unpredictable(take_right, right_rev - 1, left_rev - 1), out_rev);
        right_rev -= take_right;
        left_rev -= !take_right;
    }
    if (len % 2 != 0) {
        bool left_nonempty = left < left_rev;
        copy_nonoverlapping(left_nonempty ? left : right, out);
        left += left_nonempty;
        right += !left_nonempty;
    }
    if (left != left_rev || right != right_rev) panic_on_ord_violation();
}

// dst[0..8) receives src[0..8) stably sorted (18 comparisons), through
// scratch[0..8).
template <class T, class F>
void sort8_stable(const T* src, T* dst, T* scratch, F& is_less) {
    sort4_stable(src, scratch, is_less);
    sort4_stable(src + 4, scratch + 4, is_less);
    bidirectional_merge(scratch, 8, dst, is_less);
}

// Sorts v[0..len) (len <= SORT_SMALL_CUTOFF) stably through a scratch of at
// least len + 16 slots: each half is presorted and completed by insertion in
// the scratch, then the halves merge back into v.
template <class T, class F>
void small_sort_general_with_scratch(T* v, usize len, T* scratch, usize scratch_len, F& is_less) {
    if (len < 2) return;
    if (scratch_len < len + 16) __builtin_trap();
    usize half = len / 2;
    usize presorted;
    if (sizeof(T) <= 16 && len >= 16) {
        sort8_stable(v, scratch, scratch + len, is_less);
        sort8_stable(v + half, scratch + half, scratch + len + 8, is_less);
        presorted = 8;
    } else if (len >= 8) {
        sort4_stable(v, scratch, is_less);
        sort4_stable(v + half, scratch + half, is_less);
        presorted = 4;
    } else {
        copy_nonoverlapping(v, scratch);
        copy_nonoverlapping(v + half, scratch + half);
        presorted = 1;
    }
    for (int side = 0; side < 2; side++) {
        usize offset = side == 0 ? 0 : half;
        T* src = v + offset;
        T* dst = scratch + offset;
        usize region = side == 0 ? half : len - half;
        for (usize i = presorted; i < region; i++) {
            copy_nonoverlapping(src + i, dst + i);
            insert_tail(dst, dst + i, is_less);
        }
    }
    // Until here only the scratch was written; from now on it holds the
    // only complete copy.
    CopyOnDrop<T> guard{scratch, v, len};
    bidirectional_merge(scratch, len, v, is_less);
    guard.len = 0;
}

// As above through SORT_MIN_SCRATCH_LEN slots of its own on the stack.
template <class T, class F>
void small_sort_general(T* v, usize len, F& is_less) {
    Slot<T> scratch[SORT_MIN_SCRATCH_LEN];
    small_sort_general_with_scratch(v, len, scratch[0].get(), SORT_MIN_SCRATCH_LEN, is_less);
}

}  // namespace core::slice::sort::shared::smallsort
