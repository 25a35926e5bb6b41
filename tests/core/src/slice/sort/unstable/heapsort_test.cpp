// The heapsort fallback on its own, for every short length.
#include <core/slice/sort/unstable/heapsort.hpp>

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "../sort_support.hpp"

namespace {

TEST(UnstableHeapsort, SortsEveryLengthUpToAHundred) {
    std::mt19937_64 rng(6);
    for (usize n = 0; n <= 100; n++) {
        // Two key values force many ties, n + 1 gives a moderate number, and the last range makes
        // ties very unlikely. n + 1 also keeps the divisor above zero when n is 0.
        for (u64 range : {u64{2}, u64{n + 1}, ~u64{0}}) {
            std::vector<u64> keys(n);
            for (auto& k : keys) k = rng() % range;
            auto v = sort_test::tagged<sort_test::E24>(keys);
            auto less = [](const sort_test::E24& a, const sort_test::E24& b) { return a.key < b.key; };
            core::slice::sort::unstable::heapsort::heapsort(v.data(), n, less);
            // Passing false leaves equal keys free to change places, since heapsort is not stable.
            ASSERT_TRUE(sort_test::is_sorted(v, false)) << "n " << n << " range " << range;
            ASSERT_TRUE(sort_test::is_permutation(v, keys)) << "n " << n;
        }
    }
}

}  // namespace
