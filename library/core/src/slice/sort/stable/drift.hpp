// `core::slice::sort::stable::drift`: run detection and the powersort merge
// order. Runs shorter than the minimum good run length are either sorted
// at once (eager mode) or left unsorted and grouped while they fit in the
// scratch (lazy mode), to be sorted by the stable quicksort when they must
// be merged.
#pragma once

#include <core/slice/sort/shared.hpp>

namespace core::slice::sort::stable {
inline constexpr usize SORT_SQRT_RUN_CUTOFF = 4096;
}  // namespace core::slice::sort::stable

namespace core::slice::sort::stable::quicksort {
template <class T, class F>
void quicksort(T* v, usize len, T* scratch, usize scratch_len, u32 limit, const T* ancestor_pivot, F& is_less);
}  // namespace core::slice::sort::stable::quicksort

#include <core/slice/sort/stable/merge.hpp>

namespace core::slice::sort::stable::drift {

// floor((2^k + floor(n / 2^k)) / 2) with k = ceil(floor(log2(n | 1)) / 2).
usize sqrt_approx(usize n);

// A run: length * 2 + (1 when sorted).
struct DriftsortRun {
    usize bits;
    static DriftsortRun sorted(usize len) { return {len * 2 + 1}; }
    static DriftsortRun unsorted(usize len) { return {len * 2}; }
    usize len() const { return bits >> 1; }
    bool is_sorted() const { return (bits & 1) != 0; }
};

// The depth of the merge node between the run of left_len elements ending
// at `mid` and the run of right_len elements starting there.
KELM_INLINE u8 merge_tree_depth(usize mid, usize left_len, usize right_len, u64 scale_factor) {
    u64 x = scale_factor * (2 * static_cast<u64>(mid) - left_len);
    u64 y = scale_factor * (2 * static_cast<u64>(mid) + right_len);
    u64 d = x ^ y;
    return static_cast<u8>(d == 0 ? 64 : __builtin_clzll(d));
}

template <class T, class F>
void stable_quicksort(T* v, usize len, T* scratch, usize scratch_len, F& is_less) {
    quicksort::quicksort(v, len, scratch, scratch_len, 2 * shared::ilog2_or1(len), static_cast<const T*>(nullptr), is_less);
}

template <class T, class F>
DriftsortRun create_run(T* v, usize len, T* scratch, usize scratch_len, usize min_good_run_len, bool eager,
                        F& is_less) {
    if (len >= min_good_run_len) {
        if (len < 2) return DriftsortRun::sorted(len);
        bool descending;
        usize run = shared::find_existing_run(v, len, &descending, is_less);
        if (run >= min_good_run_len) {
            // A descending run is strict, so reversing it keeps the sort stable.
            if (descending) shared::reverse(v, run);
            return DriftsortRun::sorted(run);
        }
    }
    if (eager) {
        usize k = len < shared::SORT_SMALL_CUTOFF ? len : shared::SORT_SMALL_CUTOFF;
        quicksort::quicksort(v, k, scratch, scratch_len, 0, static_cast<const T*>(nullptr), is_less);
        return DriftsortRun::sorted(k);
    }
    return DriftsortRun::unsorted(len < min_good_run_len ? len : min_good_run_len);
}

// Joins the adjacent runs `left` and `right` over v[0..len): two unsorted
// runs that fit in the scratch stay one unsorted run; otherwise each is
// sorted and the two merge.
template <class T, class F>
DriftsortRun logical_merge(T* v, usize len, T* scratch, usize scratch_len, DriftsortRun left, DriftsortRun right,
                           F& is_less) {
    if (len <= scratch_len && !left.is_sorted() && !right.is_sorted()) return DriftsortRun::unsorted(len);
    if (!left.is_sorted()) stable_quicksort(v, left.len(), scratch, scratch_len, is_less);
    if (!right.is_sorted()) stable_quicksort(v + left.len(), right.len(), scratch, scratch_len, is_less);
    merge::merge(v, len, scratch, scratch_len, left.len(), is_less);
    return DriftsortRun::sorted(len);
}

// Sorts v[0..len) stably with a scratch of scratch_len slots.
template <class T, class F>
void sort(T* v, usize len, T* scratch, usize scratch_len, bool eager, F& is_less) {
    if (len < 2) return;
    u64 scale_factor = ((u64{1} << 62) + len - 1) / len;
    usize min_good_run_len;
    if (len <= SORT_SQRT_RUN_CUTOFF) {
        usize half = len - len / 2;
        min_good_run_len = half < 64 ? half : 64;
    } else {
        min_good_run_len = sqrt_approx(len);
    }

    // Depths strictly increase above the bottom entry and are at most 64.
    DriftsortRun run_stack[66];
    u8 depth_stack[66];
    usize stack_len = 0;
    usize scan_idx = 0;
    DriftsortRun prev_run = DriftsortRun::sorted(0);
    for (;;) {
        DriftsortRun next_run;
        u8 desired_depth;
        if (scan_idx < len) {
            next_run = create_run(v + scan_idx, len - scan_idx, scratch, scratch_len, min_good_run_len, eager,
                                  is_less);
            desired_depth = merge_tree_depth(scan_idx, prev_run.len(), next_run.len(), scale_factor);
        } else {
            next_run = DriftsortRun::sorted(0);
            desired_depth = 0;
        }
        while (stack_len > 1 && depth_stack[stack_len - 1] >= desired_depth) {
            DriftsortRun left = run_stack[stack_len - 1];
            usize merged_len = left.len() + prev_run.len();
            prev_run = logical_merge(v + (scan_idx - merged_len), merged_len, scratch, scratch_len, left, prev_run,
                                     is_less);
            stack_len--;
        }
        run_stack[stack_len] = prev_run;
        depth_stack[stack_len] = desired_depth;
        stack_len++;
        if (scan_idx >= len) break;
        scan_idx += next_run.len();
        prev_run = next_run;
    }
    if (!prev_run.is_sorted()) stable_quicksort(v, len, scratch, scratch_len, is_less);
}

}  // namespace core::slice::sort::stable::drift

#include <core/slice/sort/stable/quicksort.hpp>
