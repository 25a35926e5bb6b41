// The white-space property: exactly its members over the whole code space.
#include <core/unicode/unicode_data/white_space.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace ud = core::unicode::unicode_data;

namespace {

TEST(WhiteSpace, ExactlyTheSet) {
    std::vector<u32> got;
    for (u32 c = 0; c < 0x110000; c++)
        if (ud::white_space::lookup(c)) got.push_back(c);
    // Nine members here, eleven from the run and five singles make 25. They are added in ascending
    // order, as the scan finds them, so the vectors compare without sorting.
    std::vector<u32> want = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680};
    for (u32 c = 0x2000; c <= 0x200A; c++) want.push_back(c);
    for (u32 c : {0x2028u, 0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) want.push_back(c);
    EXPECT_EQ(got, want);
    // The scan above still requires lookup to accept 0x0B.
    EXPECT_EQ(ud::white_space::WHITESPACE_MAP[0x0B], 0) << "ASCII members are not in the map";
}

}  // namespace
