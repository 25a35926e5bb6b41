// The difference of two sets of transmutation assumptions.
#include <core/mem/transmutability.hpp>

#include <gtest/gtest.h>

TEST(Assume, SubtractionKeepsFlagsOnlyOnTheLeft) {
    using core::mem::transmutability::Assume;
    const Assume l{true, true, false, true}, r{true, false, true, false};
    EXPECT_EQ(l - r, (Assume{false, true, false, true}));
    EXPECT_EQ(r - l, (Assume{false, false, true, false}));
}
