// LayoutError and AllocError forms go to the sink as they stand.
#include <core/alloc/layout.hpp>
#include <core/alloc.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(AllocErrors, FormsIgnoreOptions) {
    const core::alloc::layout::LayoutError e;
    const core::alloc::AllocError a;
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>60}|{:>20?}|{:*^40}">(e, e, a)),
              "invalid parameters to Layout::from_size_align|LayoutError|memory allocation failed");
}
