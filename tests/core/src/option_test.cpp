// Pairing optional cell references: a pair only when both are present.
#include <core/option.hpp>

#include <gtest/gtest.h>

#include <core/cell.hpp>

namespace {

using CellRef = const core::cell::Cell<u8>*;
using core::option::Option;

TEST(OptionZip, BothPresentOrNone) {
    core::cell::Cell<u8> a(1), b(2), c(3);
    Option<CellRef> some_a(&a), some_b(&b), some_c(&c), none;
    auto ab = some_a.zip(some_b);
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->first, &a);
    EXPECT_EQ(ab->second, &b);
    EXPECT_FALSE(some_a.zip(none));
    EXPECT_FALSE(none.zip(some_b));

    auto abc = ab.zip(some_c);
    ASSERT_TRUE(abc);
    EXPECT_EQ(abc->first.second->get(), 2);
    EXPECT_EQ(abc->second->get(), 3);
    EXPECT_FALSE(ab.zip(none));
    Option<std::pair<CellRef, CellRef>> no_pair;
    EXPECT_FALSE(no_pair.zip(some_c));
}

}  // namespace
