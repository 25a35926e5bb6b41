// The lock-step iterator over 16- and 32-bit slices: skipping by index,
// then taking pairs; and the byte readers' Take and Copied steps.
#include <core/iter/adapters/zip.hpp>

#include <gtest/gtest.h>

#include <core/iter/adapters/copied.hpp>

using core::slice::iter::Iter;
using core::slice::iter::IterMut;

namespace {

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
    EXPECT_FALSE(z.nth(5));
    EXPECT_EQ(z.index, 3u);
    EXPECT_FALSE(z.nth(0));
    // The stored iterators never move.
    EXPECT_EQ(z.a.ptr, a);
    EXPECT_EQ(z.b.len(), 5u);

    auto y = core::iter::adapters::zip::Zip<Iter<u16>, IterMut<u32>>::new_(Iter<u16>::over({a, 3}),
                                                                            IterMut<u32>::over({b, 2}));
    EXPECT_EQ(y.len, 2u);
    auto q = y.nth(0);
    ASSERT_TRUE(q);
    EXPECT_EQ(*q->first, 10);
    *q->second = 99;
    EXPECT_EQ(b[0], 99u);
}

TEST(CopiedTake, CountFallsEvenWhenTheInnerIteratorIsEmpty) {
    const u8 data[3] = {7, 8, 9};
    using core::iter::adapters::take::Take;
    core::iter::adapters::copied::Copied<Take<Iter<u8>>> empty{{Iter<u8>::over({data, 0}), 2}};
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.it.remaining, 1u);
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.it.remaining, 0u);
    EXPECT_FALSE(empty.next());
    EXPECT_EQ(empty.it.remaining, 0u);

    core::iter::adapters::copied::Copied<Take<Iter<u8>>> two{{Iter<u8>::over({data, 3}), 2}};
    EXPECT_EQ(*two.next(), 7);
    EXPECT_EQ(*two.next(), 8);
    EXPECT_FALSE(two.next());

    core::iter::adapters::copied::Copied<Iter<u8>> all{Iter<u8>::over({data, 3})};
    EXPECT_EQ(all.len(), 3u);
    all.next();
    EXPECT_EQ(all.len(), 2u);
}

}  // namespace
