// Display and Debug forms of text, characters, booleans, unit and bytes.
#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::Str;
using core::fmt::format_args;
using fmt_test::render;

namespace {

// Renders values through format_args and compares the complete text, with brackets in some
// templates to make the padding visible. Two tests write to a Sink instead and compare its call
// counts, which fixes how the output is split into writes as well as what it says.
TEST(Text, DisplayPads) {
    struct Case {
        std::string got, want;
    };
    // Width counts characters, not bytes: é is two bytes in UTF-8 but still gets two spaces at
    // width 3. Precision cuts before the padding, so {:2.0} drops the character and pads the empty
    // rest.
    Case cases[] = {
        {render(format_args<"[{:3}]">(Str(""))), "[   ]"},
        {render(format_args<"[{:>3}]">(U'é')), "[  é]"},
        {render(format_args<"[{:2.0}]">(U'é')), "[  ]"},
        {render(format_args<"[{}]">(U'→')), "[→]"},
        {render(format_args<"[{:^6}]">(true)), "[ true ]"},
        {render(format_args<"[{:7?}]">(false)), "[false  ]"},
        {render(format_args<"[{:>4?}]">(core::Unit{})), "[  ()]"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

TEST(Text, CharDisplayWithoutOptionsIsOneWriteChar) {
    fmt_test::Sink s;
    // A write returns true on failure, so false here means success.
    ASSERT_FALSE(fmt_test::write(s, format_args<"{}">(U'é')));
    EXPECT_EQ(s.char_calls, 1);
    EXPECT_EQ(s.str_calls, 0);
}

TEST(Text, DebugEscapes) {
    struct Case {
        std::string got, want;
    };
    Case cases[] = {
        {render(format_args<"{:?}">(Str(""))), "\"\""},
        {render(format_args<"{:10?}">(Str("ab"))), "\"ab\""},  // width ignored
        {render(format_args<"{:?}">(Str("say \"hi\" 'x'"))), "\"say \\\"hi\\\" 'x'\""},
        {render(format_args<"{:?}">(Str("a\tb\nc\r\\\x01\x7f"))), "\"a\\tb\\nc\\r\\\\\\u{1}\\u{7f}\""},
        {render(format_args<"{:?}">(Str("é→"))), "\"é→\""},
        {render(format_args<"{:?}">(Str("\xcc\x81\xcc\x81"))), "\"\\u{301}\\u{301}\""},  // combining marks
        {render(format_args<"{:?}">(Str("a\xc2\xa0" "b"))), "\"a\\u{a0}b\""},                // no-break space
        {render(format_args<"{:?}">(Str(std::string("\0", 1).c_str(), 1))), "\"\\0\""},
        {render(format_args<"{:?}">(U'\'')), "'\\''"},
        {render(format_args<"{:?}">(U'"')), "'\"'"},
        {render(format_args<"{:?}">(U'\u0301')), "'\\u{301}'"},
        {render(format_args<"{:?}">(U'\U0010FFFF')), "'\\u{10ffff}'"},
        {render(format_args<"{:5?}">(U'x')), "'x'"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;
}

// Characters that need no escape are gathered and written together, and é does not break its run.
// The two character writes are the quotes.
TEST(Text, DebugWritesRunsWhole) {
    fmt_test::Sink s;
    ASSERT_FALSE(fmt_test::write(s, format_args<"{:?}">(Str("abc\ndéf"))));
    // quote, "abc", "\n", "déf", quote
    EXPECT_EQ(s.char_calls, 2);
    EXPECT_EQ(s.str_calls, 3);
}

TEST(Text, ByteSlices) {
    u8 b[] = {1, 2, 255};
    core::Slice<u8> all{b, 3}, none{b, 0};
    // The hex flag reaches each element, but only 255 looks different in hex.
    EXPECT_EQ(render(format_args<"{:?}|{:?}|{:x?}">(all, none, all)), "[1, 2, 255]|[]|[1, 2, ff]");
    EXPECT_EQ(render(format_args<"{:#?}">(core::Slice<u8>{b, 2})), "[\n    1,\n    2,\n]");
}

// Arrays and the reference forms print as the value they lead to.
TEST(Text, ReferenceAndArrayForms) {
    u8 eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 four[4] = {9, 8, 7, 6};
    const u8(*p4)[4] = &four;
    // Both slices view the same array with their own lengths, so they print two and three of its
    // elements.
    core::Slice<u8> sl{four, 2};
    const core::Slice<u8>* psl = &sl;
    core::SliceMut<u8> m{four, 3};
    Str s("a\"b");
    const Str* ps = &s;
    core::Unit u;
    const core::Unit* pu = &u;
    EXPECT_EQ(render(format_args<"{:?}|{:?}|{:?}|{:?}">(eight, p4, psl, m)),
              "[1, 2, 3, 4, 5, 6, 7, 8]|[9, 8, 7, 6]|[9, 8]|[9, 8, 7]");
    EXPECT_EQ(render(format_args<"{:?}|{:?}">(ps, pu)), "\"a\\\"b\"|()");
}

}  // namespace

namespace {

// Characters assigned in recent Unicode versions are printable and copied as
// they are, in text and in char Debug.
TEST(Text, DebugUsesCurrentUnicodeTables) {
    const char* chars[] = {"\xF0\x9F\xA9\xB5" /* U+1FA75 */, "\xF0\x9F\xAB\xA9" /* U+1FAE9 */,
                           "\xF0\x9C\xB0\x80" /* U+1CC00 */, "\xF0\xB2\x8E\xB0" /* U+323B0 */};
    // Entry i is the code point of entry i in chars, so the arrays must keep the same order and
    // the loop bound must match their length.
    const char32_t cps[] = {0x1FA75, 0x1FAE9, 0x1CC00, 0x323B0};
    for (int i = 0; i < 4; i++) {
        std::string c = chars[i];
        EXPECT_EQ(render(format_args<"{:?}">(Str(c.c_str(), c.size()))), "\"" + c + "\"") << i;
        EXPECT_EQ(render(format_args<"{:?}">(cps[i])), "'" + c + "'") << i;
    }
    // Unassigned and private-use code points stay escaped.
    EXPECT_EQ(render(format_args<"{:?}">(char32_t(0x3347A))), "'\\u{3347a}'");
    EXPECT_EQ(render(format_args<"{:?}">(char32_t(0xE000))), "'\\u{e000}'");
}

}  // namespace
