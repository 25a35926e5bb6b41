// The byte readers' Take and Copied steps.
#include <core/iter/adapters/copied.hpp>

#include <gtest/gtest.h>

using core::slice::iter::Iter;

namespace {

// Steps the adapters by hand to show that Take lowers its count on each next call, even when the
// slice has nothing to give, and stops at 0.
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

    // The slice has a third byte, but the count runs out first, so 9 is not returned.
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
