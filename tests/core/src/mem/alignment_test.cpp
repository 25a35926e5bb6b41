// Alignment Debug: the value and its base-2 logarithm, in a request of its
// own (the caller's options do not apply).
#include <core/mem/alignment.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::mem::alignment::Alignment;
using fmt_test::render;

TEST(AlignmentDebug, ValueAndShift) {
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(Alignment{1})), "1 (1 << 0)");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(Alignment{4096})), "4096 (1 << 12)");
    EXPECT_EQ(render(core::fmt::format_args<"{:>20x?}">(Alignment{8})), "8 (1 << 3)");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(Alignment{usize{1} << 63})),
              "9223372036854775808 (1 << 63)");
}
