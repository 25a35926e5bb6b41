// ParseFloatError's Display: its two texts, padded like any text.
#include <core/num/float_parse.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

namespace {

using core::fmt::format_args;
using core::num::float_parse::ParseFloatError;
using core::num::float_parse::ParseFloatKind;
using fmt_test::render;

// Checks that both error kinds print their own text, that width and precision apply to it, and
// that a failed write is returned to the caller.
TEST(FloatParse, ErrorDisplay) {
    ParseFloatError empty{ParseFloatKind::Empty}, invalid{ParseFloatKind::Invalid};
    EXPECT_EQ(render(format_args<"{}|{}">(empty, invalid)), "cannot parse float from empty string|invalid float literal");
    // The text has 21 characters, so width 24 adds three spaces; cut to 7, it gets nine stars on
    // each side.
    EXPECT_EQ(render(format_args<"[{:>24}|{:*^25.7}]">(invalid, invalid)), "[   invalid float literal|*********invalid*********]");
    fmt_test::Sink s;
    s.fail_at = 0;
    EXPECT_TRUE(fmt_test::write(s, format_args<"{}">(invalid)));
}

}  // namespace
