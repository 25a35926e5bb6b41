// A field member displays as its padded name, or as its position.
#include <core/field.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(FieldMember, NameOrPosition) {
    const core::field::Member named{reinterpret_cast<const u8*>("len"), 3, 9}, positional{nullptr, 0, 2};
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>5}|{:<3}|">(named, positional)), "  len|2  |");
}
