// The unstable sort: sorted multisets over the input patterns, the run
// check alone on presorted input, and bad or panicking comparisons.
#include <core/slice.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sort_support.hpp"

using sort_test::E16, sort_test::E24, sort_test::E32;

namespace {

template <class E>
void sort_keys(std::vector<E>& v) {
    core::slice::sort_unstable_by_key(core::SliceMut<E>{v.data(), v.size()}, [](const E& e) { return e.key; });
}

template <class E>
usize count_comparisons(std::vector<E>& v) {
    usize count = 0;
    core::slice::sort_unstable_by(core::SliceMut<E>{v.data(), v.size()}, [&](const E& a, const E& b) {
        count++;
        return a.key <=> b.key;
    });
    return count;
}

TEST(UnstableSort, SortedMultisetForEveryPattern) {
    for (const char* name : sort_test::kPatterns) {
        for (usize n : {0u, 1u, 2u, 20u, 21u, 33u, 64u, 100u, 1000u, 10000u, 200000u}) {
            auto keys = sort_test::pattern(name, n, n + 1);
            auto a = sort_test::tagged<E24>(keys);
            auto b = sort_test::tagged<E32>(keys);
            auto c = sort_test::tagged<E16>(keys);
            sort_keys(a);
            sort_keys(b);
            sort_keys(c);
            ASSERT_TRUE(sort_test::is_sorted(a, false) && sort_test::is_permutation(a, keys)) << name << " n " << n;
            ASSERT_TRUE(sort_test::is_sorted(b, false) && sort_test::is_permutation(b, keys)) << name << " n " << n;
            ASSERT_TRUE(sort_test::is_sorted(c, false) && sort_test::is_permutation(c, keys)) << name << " n " << n;
        }
    }
}

TEST(UnstableSort, OneRunCostsNMinusOneComparisons) {
    for (const char* name : {"sorted", "reversed", "equal"}) {
        for (usize n : {2u, 20u, 21u, 1000u, 100000u}) {
            if (n <= 20 && std::string(name) == "reversed") continue;  // insertion sort
            auto keys = sort_test::pattern(name, n, 1);
            auto v = sort_test::tagged<E24>(keys);
            EXPECT_EQ(count_comparisons(v), n - 1) << name << " n " << n;
            EXPECT_TRUE(sort_test::is_sorted(v, false)) << name << " n " << n;
        }
    }
    // A descending slice with one equal adjacent pair is not one run.
    std::vector<u64> keys;
    for (u64 i = 100; i > 0; i--) keys.push_back(i == 50 ? 51 : i);
    auto v = sort_test::tagged<E24>(keys);
    EXPECT_GT(count_comparisons(v), keys.size() - 1);
    EXPECT_TRUE(sort_test::is_sorted(v, false) && sort_test::is_permutation(v, keys));
}

// Many equal keys: once a pivot repeats its ancestor the equal elements are
// taken out in one pass, so the work stays near linear.
TEST(UnstableSort, FewDistinctKeysStayCheap) {
    std::mt19937_64 rng(4);
    std::vector<u64> keys(100000);
    for (auto& k : keys) k = rng() % 3;
    auto v = sort_test::tagged<E16>(keys);
    usize count = count_comparisons(v);
    EXPECT_TRUE(sort_test::is_sorted(v, false));
    EXPECT_LT(count, 8 * keys.size());
}

TEST(UnstableSort, BadComparisonsLeaveAPermutation) {
    sort_test::bad_comparisons_leave_a_permutation<E24>(
        [](core::SliceMut<E24> v, auto compare) { core::slice::sort_unstable_by(v, compare); },
        [](auto&& run) { run(); });
}

}  // namespace
