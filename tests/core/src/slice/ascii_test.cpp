/*
 * Checks the escaping iterator over a byte slice, first by pulling single characters from either
 * end, then by formatting it. Each source byte expands to one, two or four characters, and both
 * ends draw from the same remaining text, so a partly consumed iterator has to display just what
 * is left. The sink counts string and character writes, which shows how the output was grouped.
 */
#include <core/slice/ascii.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::slice::ascii::EscapeAscii;

namespace {

const u8 BYTES[] = {'a', '"', 0x00, 0xFF, 'b', 'c'};
const char* ESCAPED = "a\\\"\\x00\\xffbc";

TEST(EscapeAscii, FromTheFrontAndTheBack) {
    auto it = EscapeAscii::of({BYTES, sizeof BYTES});
    std::string fwd;
    for (auto b = it.next(); b.is_some(); b = it.next()) fwd += static_cast<char>(*b);
    EXPECT_EQ(fwd, ESCAPED);

    auto back = EscapeAscii::of({BYTES, sizeof BYTES});
    std::string rev;
    for (auto b = back.next_back(); b.is_some(); b = back.next_back()) rev.insert(rev.begin(), static_cast<char>(*b));
    EXPECT_EQ(rev, ESCAPED);

    // Both ends meeting inside one byte's escape.
    u8 one[] = {0xAB};
    // 0xAB escapes to the four characters \xab. Taking one from the front, two from the back and
    // one more from the front uses each exactly once, after which both ends report none.
    auto mid = EscapeAscii::of({one, 1});
    EXPECT_EQ(*mid.next(), '\\');
    EXPECT_EQ(*mid.next_back(), 'b');
    EXPECT_EQ(*mid.next_back(), 'a');
    EXPECT_EQ(*mid.next(), 'x');
    EXPECT_TRUE(mid.next().is_none());
    EXPECT_TRUE(mid.next_back().is_none());
}

TEST(EscapeAscii, DisplayWritesRunsWholeAndKeepsPendingBytes) {
    fmt_test::Sink s;
    auto it = EscapeAscii::of({BYTES, sizeof BYTES});
    ASSERT_FALSE(fmt_test::write(s, core::fmt::format_args<"{:>30}">(it)));
    EXPECT_EQ(s.text, ESCAPED) << "no padding";
    EXPECT_EQ(s.str_calls, 5);  // "a", "\"", "\x00", "\xff", "bc"
    EXPECT_EQ(s.char_calls, 0);

    // The two bytes escape to eight characters; one taken at each end leaves the six that Display
    // must write.
    auto part = EscapeAscii::of({BYTES + 2, 2});
    part.next();      // '\\' of \x00
    part.next_back(); // 'f' of \xff
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{}">(part)), "x00\\xf");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(part)), "EscapeAscii { .. }");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(core::ascii::escape_default('a'))), "EscapeDefault { .. }");
}

}  // namespace
