// Pivot choice: the median of three, and the sample positions of the plain
// and the recursive median.
#include <core/slice/sort/shared/pivot.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

using namespace core::slice::sort::shared::pivot;

namespace {

TEST(SortPivot, MedianOfThreeOverEveryInput) {
    for (u32 code = 0; code < 27; code++) {
        u64 v[3] = {code % 3, code / 3 % 3, code / 9};
        SCOPED_TRACE(testing::Message() << "input " << v[0] << v[1] << v[2]);
        usize count = 0;
        auto less = [&](const u64& a, const u64& b) {
            count++;
            return a < b;
        };
        const u64* m = median3(v, v + 1, v + 2, less);
        u64 sorted[3] = {v[0], v[1], v[2]};
        std::sort(sorted, sorted + 3);
        EXPECT_EQ(*m, sorted[1]);
        EXPECT_EQ(count, 3u);
    }
}

// The positions the pivot choice looks at, and the pivot it returns.
struct Sampled {
    std::set<usize> positions;
    usize pivot;
    usize comparisons = 0;
};
Sampled sample(usize n) {
    std::vector<u64> v(n);
    for (usize i = 0; i < n; i++) v[i] = (i * 37) % n;
    Sampled s;
    auto less = [&](const u64& a, const u64& b) {
        s.comparisons++;
        s.positions.insert(static_cast<usize>(&a - v.data()));
        s.positions.insert(static_cast<usize>(&b - v.data()));
        return a < b;
    };
    s.pivot = choose_pivot(v.data(), n, less);
    return s;
}

TEST(SortPivot, SamplePositions) {
    struct Case {
        usize n;
        std::set<usize> positions;
        usize comparisons;
    };
    const Case cases[] = {
        {33, {0, 16, 28}, 3},
        {63, {0, 28, 49}, 3},
        {64, {0, 4, 7, 32, 36, 39, 56, 60, 63}, 12},
        // spacing 62: 7 further apart, no second level
        {500, {0, 28, 49, 248, 276, 297, 434, 462, 483}, 12},
        // spacing 512: three levels of medians below the top
        {4096, {}, 120},
    };
    for (const Case& c : cases) {
        Sampled s = sample(c.n);
        if (!c.positions.empty()) EXPECT_EQ(s.positions, c.positions) << "n " << c.n;
        EXPECT_EQ(s.comparisons, c.comparisons) << "n " << c.n;
        EXPECT_TRUE(s.positions.count(s.pivot)) << "n " << c.n;
        EXPECT_LT(*s.positions.rbegin(), c.n) << "n " << c.n;
    }
}

}  // namespace
