// Binary search over runs sorted by an address-like key.
#pragma once

#include <core/primitive.hpp>

namespace vesk::backtrace_kelm::debuginfo {

// How many leading elements of v[0..n) have a key at most `key` (the index
// of the first one above it); the run is sorted by `key_of`.
template <class T, class KeyOf>
usize count_at_most(const T* v, usize n, u64 key, KeyOf key_of) {
    usize lo = 0, hi = n;
    while (lo < hi) {
        usize mid = lo + (hi - lo) / 2;
        if (key_of(v[mid]) <= key) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

}  // namespace vesk::backtrace_kelm::debuginfo
