// A negative argument of the integer square root panics at the caller's location.
#include <core/num/imp/int_sqrt.hpp>

#include <gtest/gtest.h>

#include "panic_capture.hpp"

namespace {

const core::panic::location::Location kCaller{core::Str("src/stats.k"), 40, 17};

TEST(IntSqrt, ArgumentPanicsAtTheCaller) {
    auto p = panic_test::capture_panic([] { core::num::imp::int_sqrt::panic_for_negative_argument(&kCaller); });
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->message, "argument of integer square root cannot be negative");
    EXPECT_TRUE(p->can_unwind);
    EXPECT_EQ(p->file, "src/stats.k");
    EXPECT_EQ(p->line, 40u);
    EXPECT_EQ(p->col, 17u);
}

}  // namespace
