// The lock-step iterator over 16- and 32-bit slices: skipping by index,
// then taking pairs.
#include <core/iter/adapters/zip.hpp>

#include <gtest/gtest.h>

using core::slice::iter::Iter;
using core::slice::iter::IterMut;

namespace {

// Checks that the pairing stops at the shorter slice and that nth advances only the shared index,
// from which the element pointers are formed.
TEST(ZipLockStep, NthSkipsByIndexThenRunsOut) {
    u16 a[3] = {10, 11, 12};
    u32 b[5] = {20, 21, 22, 23, 24};
    auto z = core::iter::adapters::zip::Zip<Iter<u16>, IterMut<u32>>::new_(Iter<u16>::over({a, 3}),
                                                                            IterMut<u32>::over({b, 5}));
    EXPECT_EQ(z.len, 3u);
    EXPECT_EQ(z.index, 0u);
    auto p = z.nth(1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->first, a + 1);
    EXPECT_EQ(p->second, b + 1);
    EXPECT_EQ(z.index, 2u);
    // Only one pair is left, so skipping five returns nothing and leaves index at len, 3, not
    // beyond it.
    EXPECT_FALSE(z.nth(5));
    EXPECT_EQ(z.index, 3u);
    EXPECT_FALSE(z.nth(0));
    // The stored iterators never move.
    EXPECT_EQ(z.a.ptr, a);
    EXPECT_EQ(z.b.len(), 5u);

    // Now the second slice is the shorter one. Its half of the pair points into b, so the write
    // below changes b[0].
    auto y = core::iter::adapters::zip::Zip<Iter<u16>, IterMut<u32>>::new_(Iter<u16>::over({a, 3}),
                                                                            IterMut<u32>::over({b, 2}));
    EXPECT_EQ(y.len, 2u);
    auto q = y.nth(0);
    ASSERT_TRUE(q);
    EXPECT_EQ(*q->first, 10);
    *q->second = 99;
    EXPECT_EQ(b[0], 99u);
}

}  // namespace
