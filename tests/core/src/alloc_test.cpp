// AllocError's Display goes to the sink as it stands.
#include <core/alloc.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(AllocError, DisplayIgnoresOptions) {
    const core::alloc::AllocError a;
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:*^40}|{}">(a, a)),
              "memory allocation failed|memory allocation failed");
}
