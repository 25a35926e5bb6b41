/*
 * Estimates the square root that sort takes as minimum run length for long slices.
 */
#include <core/slice/sort/stable/drift.hpp>

namespace core::slice::sort::stable::drift {

usize sqrt_approx(usize n) {
    u32 ilog = shared::ilog2_or1(n);
    u32 shift = (ilog + 1) / 2;
    // For n = 5000, shift is 6: (64 + 78) / 2 = 71.
    return ((usize{1} << shift) + (n >> shift)) / 2;
}

}  // namespace core::slice::sort::stable::drift
