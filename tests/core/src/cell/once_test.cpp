// A cell assigned at most once, also from inside its own initialiser.
#include <core/cell/once.hpp>

#include <gtest/gtest.h>

namespace {

TEST(OnceCell, AssignedOnce) {
    core::cell::once::OnceCell<int> c;
    EXPECT_EQ(c.get(), nullptr);
    EXPECT_EQ(c.get_or_init([] { return 1; }), 1);
    auto r = c.set(2);
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(r.error(), 2);
    EXPECT_EQ(*c.get(), 1);

    // An initialiser that fills the cell itself: the first value stays.
    core::cell::once::OnceCell<int> d;
    EXPECT_EQ(d.get_or_init([&] {
        (void)d.set(10);
        return 20;
    }),
              10);
}

}  // namespace
