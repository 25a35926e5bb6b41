/*
 * Checks how byte strings that may hold invalid UTF-8 are printed. Debug keeps printable
 * characters, escapes the rest and shows invalid bytes in hex, while Display puts U+FFFD in place
 * of invalid parts and applies width and precision in characters. Most rows compare rendered text;
 * the last checks use the sink directly to see the separate writes and a failure part-way.
 */
#include <core/bstr.hpp>

#include <gtest/gtest.h>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::bstr::ByteStr;
using fmt_test::render;

namespace {

// The length is passed in because some inputs contain a NUL.
ByteStr bs(const char* s, usize n) { return {reinterpret_cast<const u8*>(s), n}; }

TEST(ByteStr, Debug) {
    struct Case {
        ByteStr b;
        const char* want;
    };
    const Case cases[] = {
        {bs("a\0\xFF\"", 4), "\"a\\0\\xff\\\"\""},
        {bs("", 0), "\"\""},
        {bs("it's\t\\", 6), "\"it\\'s\\t\\\\\""},
        {bs("\x01\x7F", 2), "\"\\x01\\x7f\""},
        {bs("\xC3\xA9\xCC\x81\xC2\xA0", 6), "\"\xC3\xA9\\u{301}\\u{a0}\""},  // é, a combining mark, NBSP
        {bs("\xE2\x82", 2), "\"\\xe2\\x82\""},                                // cut-off sequence
        {bs("\xF0\x9F\x98\x80\xC0", 5), "\"\xF0\x9F\x98\x80\\xc0\""},
    };
    for (const Case& c : cases) EXPECT_EQ(render(core::fmt::format_args<"{:10?}">(c.b)), c.want) << c.want;
}

TEST(ByteStr, DisplayPadsAndCutsWithoutBuildingText) {
    const std::string R = "\xEF\xBF\xBD";
    ByteStr b = bs("a\xFF" "b", 3);
    struct Case {
        std::string got, want;
    };
    // Precision cuts first and width pads what is left, so "{:3.0}" gives three spaces. U+FFFD
    // counts as one character despite its three bytes: in the last row 32 + 1 + 1 = 34 characters
    // leave one space at width 35.
    const Case cases[] = {
        {render(core::fmt::format_args<"{}">(b)), "a" + R + "b"},
        {render(core::fmt::format_args<"{:*^5}">(b)), "*a" + R + "b*"},
        {render(core::fmt::format_args<"{:>4}">(b)), " a" + R + "b"},
        {render(core::fmt::format_args<"{:4}">(b)), "a" + R + "b "},
        {render(core::fmt::format_args<"{:.2}">(b)), "a" + R},
        {render(core::fmt::format_args<"{:.1}">(b)), "a"},
        {render(core::fmt::format_args<"[{:.0}]">(b)), "[]"},
        {render(core::fmt::format_args<"[{:3.0}]">(b)), "[   ]"},
        {render(core::fmt::format_args<"{:-<6.9}">(b)), "a" + R + "b---"},
        {render(core::fmt::format_args<"{:.2}">(bs("\xFF\xFE" "x", 3))), R + R},
        // A valid part of 32 bytes or more is counted word-wise.
        {render(core::fmt::format_args<"{:>35}">(bs("0123456789abcdef0123456789abcdef\xC3\xA9\x80", 35))),
         " 0123456789abcdef0123456789abcdef\xC3\xA9" + R},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;

    fmt_test::Sink s;
    // write returns true on failure, hence the inverted check.
    ASSERT_FALSE(fmt_test::write(s, core::fmt::format_args<"{}">(b)));
    EXPECT_EQ(s.str_calls, 3);  // "a", U+FFFD, "b"
    fmt_test::Sink failing;
    failing.fail_at = 1;
    EXPECT_TRUE(fmt_test::write(failing, core::fmt::format_args<"{:*^5}">(b)));
    // The leading fill got out before the failure, and nothing may follow it.
    EXPECT_EQ(failing.text, "*");
}

}  // namespace
