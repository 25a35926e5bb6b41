// Range Debug: both ends follow the placeholder's options, the dots do not.
#include <core/ops/range.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::ops::range::Range;
using core::ops::range::RangeFull;
using fmt_test::render;

TEST(RangeDebug, Forms) {
    const Range<usize> r{3, 7}, h{10, 255};
    const RangeFull full;
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(r)), "3..7");
    EXPECT_EQ(render(core::fmt::format_args<"{:>3?}">(r)), "  3..  7");
    EXPECT_EQ(render(core::fmt::format_args<"{:x?}|{:#X?}">(h, h)), "a..ff|0xA..0xFF");
    EXPECT_EQ(render(core::fmt::format_args<"{:>5?}">(full)), "..");
}
