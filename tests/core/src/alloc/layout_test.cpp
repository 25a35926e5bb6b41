// LayoutError forms go to the sink as they stand.
#include <core/alloc/layout.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(LayoutError, FormsIgnoreOptions) {
    const core::alloc::layout::LayoutError e;
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>60}|{:>20?}">(e, e)),
              "invalid parameters to Layout::from_size_align|LayoutError");
}
