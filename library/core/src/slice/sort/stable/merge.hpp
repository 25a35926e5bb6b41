// `core::slice::sort::stable::merge`: the in-place merge of two adjacent
// sorted runs through a scratch copy of the shorter one. A panicking
// comparison leaves the unconsumed part of the copy in the gap it left.
#pragma once

#include <core/hint.hpp>
#include <core/slice/sort/shared.hpp>

namespace core::slice::sort::stable::merge {

// The unconsumed part [start, end) of the scratch copy, and the gap in v it
// fills when dropped.
template <class T>
struct MergeState {
    const T* start;
    const T* end;
    T* dst;
    ~MergeState() { shared::copy_nonoverlapping(start, dst, static_cast<usize>(end - start)); }
};

template <class T, class F>
void merge(T* v, usize len, T* scratch, usize scratch_len, usize mid, F& is_less) {
    if (mid == 0 || mid >= len) return;
    usize right_len = len - mid;
    usize shorter = mid <= right_len ? mid : right_len;
    if (scratch_len < shorter) return;
    if (mid <= right_len) {
        // Forward: the copied left run and v[mid..len) fill v from the start.
        shared::copy_nonoverlapping(v, scratch, mid);
        MergeState<T> st{scratch, scratch + mid, v};
        T* right = v + mid;
        T* right_end = v + len;
        while (st.start != st.end && right != right_end) {
            bool take_right = is_less(*right, *st.start);
            shared::copy_nonoverlapping(::core::hint::select_unpredictable<const T*>(take_right, right, st.start), st.dst);
            right += take_right;
            st.start += !take_right;
            st.dst++;
        }
    } else {
        // Backward: v[0..mid) and the copied right run fill v from the end.
        shared::copy_nonoverlapping(v + mid, scratch, right_len);
        // st.dst is the end of the left run still in place.
        MergeState<T> st{scratch, scratch + right_len, v + mid};
        T* out = v + len;
        while (st.dst != v && st.end != st.start) {
            const T* l = st.dst - 1;
            const T* r = st.end - 1;
            bool take_left = is_less(*r, *l);
            out--;
            shared::copy_nonoverlapping(::core::hint::select_unpredictable(take_left, l, r), out);
            st.dst -= take_left;
            st.end -= !take_left;
        }
    }
}

}  // namespace core::slice::sort::stable::merge
