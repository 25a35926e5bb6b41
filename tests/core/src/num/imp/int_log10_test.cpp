// A non-positive argument of the integer logarithm panics at the caller's location.
#include <core/num/imp/int_log10.hpp>

#include <gtest/gtest.h>

#include "panic_capture.hpp"

namespace {

const core::panic::location::Location kCaller{core::Str("src/stats.k"), 40, 17};

TEST(IntLog10, ArgumentPanicsAtTheCaller) {
    auto p = panic_test::capture_panic([] { core::num::imp::int_log10::panic_for_nonpositive_argument(&kCaller); });
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->message, "argument of integer logarithm must be positive");
    EXPECT_TRUE(p->can_unwind);
    EXPECT_EQ(p->file, "src/stats.k");
    EXPECT_EQ(p->line, 40u);
    EXPECT_EQ(p->col, 17u);
}

}  // namespace
