// The titlecase-letter property: exactly its members over the whole code
// space.
#include <core/unicode/unicode_data/lt.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace ud = core::unicode::unicode_data;

namespace {

TEST(Lt, TitlecaseLettersExactly) {
    const u32 want[] = {0x1C5, 0x1C8, 0x1CB, 0x1F2, 0x1FBC, 0x1FCC, 0x1FFC};
    std::vector<u32> expected(std::begin(want), std::end(want));
    // Three runs of eight, such as 0x1F88 to 0x1F8F, add 24 members to the seven above, 31 in all.
    for (u32 base : {0x1F88u, 0x1F98u, 0x1FA8u})
        for (u32 k = 0; k < 8; k++) expected.push_back(base + k);
    std::vector<u32> got;
    for (u32 c = 0; c < 0x110000; c++)
        if (ud::lt::lookup_slow(c)) got.push_back(c);
    // The scan yields ascending code points, but the runs were appended after larger values such
    // as 0x1FFC.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(got.size(), 31u);
}

}  // namespace
