// Rounding a digit string up by one unit in its last place.
#include <core/num/imp/flt2dec.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

namespace flt2dec = core::num::imp::flt2dec;

TEST(Flt2dec, RoundUp) {
    u8 a[] = {'1', '9', '9'};
    EXPECT_TRUE(flt2dec::round_up({a, 3}).is_none());
    EXPECT_EQ(std::string(a, a + 3), "200");
    u8 b[] = {'9', '9', '9'};
    auto c = flt2dec::round_up({b, 3});
    ASSERT_TRUE(c.is_some());
    EXPECT_EQ(*c, '0');
    EXPECT_EQ(std::string(b, b + 3), "100");
    EXPECT_EQ(*flt2dec::round_up({b, 0}), '1');
}

}  // namespace
