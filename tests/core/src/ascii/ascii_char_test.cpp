/*
 * Checks that Debug prints an ASCII character as a quoted, escaped literal whatever the width,
 * while Display pads and cuts it like text.
 */
#include <core/ascii/ascii_char.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::ascii::ascii_char::AsciiChar;
using fmt_test::render;

namespace {

TEST(AsciiChar, DebugAndDisplay) {
    struct Case {
        u8 b;
        const char* want;
    };
    // Only the single quote is escaped, since it is the delimiter; controls without a short form
    // get two lower-case hex digits.
    const Case cases[] = {{0, "'\\0'"},  {'\t', "'\\t'"}, {'\n', "'\\n'"},   {'\r', "'\\r'"}, {'\'', "'\\''"},
                          {'\\', "'\\\\'"}, {0x1B, "'\\x1b'"}, {0x7F, "'\\x7f'"}, {'"', "'\"'"},  {'a', "'a'"}};
    for (const Case& c : cases) EXPECT_EQ(render(core::fmt::format_args<"{:5?}">(AsciiChar{c.b})), c.want) << int(c.b);
    EXPECT_EQ(render(core::fmt::format_args<"[{:^5}]">(AsciiChar{'x'})), "[  x  ]");
    EXPECT_EQ(render(core::fmt::format_args<"[{:.0}]">(AsciiChar{'x'})), "[]");
}

}  // namespace
