// WrappedIndex shows as the usize Display form, options included.
#include <alloc/collections/vec_deque/index.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(WrappedIndex, Display) {
    const alloc::collections::vec_deque::index::WrappedIndex i{42};
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{}|{:04}">(i, i)), "42|0042");
}
