// The boolean parse error's text pads as text.
#include <core/str/error.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

TEST(ParseBoolError, DisplayPads) {
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>45}">(core::str::error::ParseBoolError{})),
              "    provided string was not `true` or `false`");
}
