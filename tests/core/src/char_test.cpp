// Per-character escapes, their Display forms, and the case-mapping iterators.
#include <core/char.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using core::char_::EscapeFlags;
using fmt_test::render;

namespace {

// The iterator is taken by value, so the caller's copy is not used up and can be read again from
// the other end or rendered. encode_utf8_raw returns how many of the four bytes it filled.
template <class It>
std::string drain(It it) {
    std::string out;
    u32 c;
    while (it.next(&c)) {
        u8 b[4];
        out.append(reinterpret_cast<const char*>(b), core::fmt::encode_utf8_raw(c, b));
    }
    return out;
}

// The items of an escape read from the back, put back in forward order.
template <class It>
std::string drain_back(It it) {
    std::vector<u32> items;
    u32 c;
    while (it.next_back(&c)) items.push_back(c);
    std::string out;
    for (auto i = items.rbegin(); i != items.rend(); ++i) {
        u8 b[4];
        out.append(reinterpret_cast<const char*>(b), core::fmt::encode_utf8_raw(*i, b));
    }
    return out;
}

TEST(CharEscape, DebugExt) {
    // The flags switch on, in order, the escapes for grapheme extenders, single quotes and double
    // quotes. So text and chr each escape just the quote that would delimit them.
    const EscapeFlags all{true, true, true}, text{true, false, true}, chr{true, true, false},
        none{false, false, false};
    struct Case {
        u32 c;
        EscapeFlags flags;
        const char* want;
    };
    // Tab, newline, return and backslash are escaped even with no flag set; the flags matter only
    // for quotes and extenders.
    const Case cases[] = {
        {0, all, "\\0"},
        {'\t', none, "\\t"},
        {'\n', none, "\\n"},
        {'\r', none, "\\r"},
        {'\\', none, "\\\\"},
        {'"', text, "\\\""},
        {'"', chr, "\""},
        {'\'', chr, "\\'"},
        {'\'', text, "'"},
        {0x7F, all, "\\u{7f}"},
        {0x301, all, "\\u{301}"},
        {0x301, none, "\xCC\x81"},  // printable once the extender flag is clear
        {0xAD, all, "\\u{ad}"},
        {0xE9, all, "\xC3\xA9"},
        {0x10FFFF, all, "\\u{10ffff}"},
        {0x1FA75, all, "\xF0\x9F\xA9\xB5"},  // assigned in 16.0 and printable
    };
    for (const Case& c : cases) {
        auto e = core::char_::escape_debug_ext(c.c, c.flags);
        EXPECT_EQ(drain(e), c.want) << std::hex << c.c;
        EXPECT_EQ(drain_back(e), c.want) << std::hex << c.c;
        EXPECT_EQ(render(core::fmt::format_args<"{}">(e)), c.want) << std::hex << c.c;
    }
    // A printable character is held as itself, range 128..129, one item.
    auto e = core::char_::escape_debug_ext(0xE9, all);
    EXPECT_EQ(e.inner.inner.start, 128);
    EXPECT_EQ(e.inner.inner.end, 129);
    u32 c;
    EXPECT_TRUE(e.next(&c));
    EXPECT_EQ(c, 0xE9u);
    // The single item is gone, so both ends must report the end.
    EXPECT_FALSE(e.next(&c));
    EXPECT_FALSE(e.next_back(&c));
}

TEST(CharEscape, UnicodeAndDefault) {
    EXPECT_EQ(drain(core::char_::escape_unicode(0)), "\\u{0}");
    EXPECT_EQ(drain(core::char_::escape_unicode(0x10FFFF)), "\\u{10ffff}");
    EXPECT_EQ(render(core::fmt::format_args<"{}">(core::char_::escape_unicode(0x1F600))), "\\u{1f600}");
    // Both ends of one escape meet in the middle.
    auto u = core::char_::escape_unicode(0x1F600);
    u32 c;
    ASSERT_TRUE(u.next(&c));
    EXPECT_EQ(c, u32('\\'));
    ASSERT_TRUE(u.next_back(&c));
    EXPECT_EQ(c, u32('}'));
    // Display writes only what is left between the two ends, here without the backslash and the
    // closing brace.
    EXPECT_EQ(render(core::fmt::format_args<"{}">(u)), "u{1f600");
    struct Case {
        u32 c;
        const char* want;
    };
    const Case cases[] = {{0, "\\u{0}"},   {'\t', "\\t"}, {'"', "\\\""}, {'\'', "\\'"}, {'\\', "\\\\"},
                          {'a', "a"},      {0x7F, "\\u{7f}"}, {0x1B, "\\u{1b}"}, {0xE9, "\\u{e9}"}};
    for (const Case& c : cases) {
        EXPECT_EQ(drain(core::char_::escape_default(c.c)), c.want) << c.c;
        EXPECT_EQ(drain_back(core::char_::escape_default(c.c)), c.want) << c.c;
        EXPECT_EQ(drain_back(core::char_::escape_unicode(c.c)), drain(core::char_::escape_unicode(c.c))) << c.c;
        EXPECT_EQ(render(core::fmt::format_args<"{}">(core::char_::escape_default(c.c))), c.want) << c.c;
    }
}

TEST(CaseMappingIter, BothEndsCountAndAdvance) {
    // U+00DF becomes two letters, "SS". count and last only look, so next and next_back can still
    // take one S each, and after that every call reports nothing.
    auto up = core::char_::to_uppercase(0xDF);
    EXPECT_EQ(up.count(), 2u);
    EXPECT_EQ(*up.last(), u32('S'));
    EXPECT_EQ(*up.next(), u32('S'));
    EXPECT_EQ(*up.next_back(), u32('S'));
    EXPECT_TRUE(up.next_back().is_none());
    EXPECT_TRUE(up.next().is_none());
    EXPECT_TRUE(up.last().is_none());

    auto fresh = core::char_::to_uppercase(0xDF);
    // The result is the number of steps that could not be made: 5 asked, 2 present, 3 left over.
    EXPECT_EQ(fresh.advance_by(5), 3u);
    EXPECT_EQ(fresh.count(), 0u);

    auto three = core::char_::to_uppercase(0x390);  // U+0399 U+0308 U+0301
    // Dropping one item from the back removes U+0301 and leaves two. Index 1 counts from the
    // current front, so it is U+0308; advancing by one then drops U+0399 and makes U+0308 the next
    // item. With that taken, both steps of the last call are left over.
    EXPECT_EQ(three.advance_back_by(1), 0u);
    EXPECT_EQ(three.count(), 2u);
    EXPECT_EQ(three.get_unchecked(1), 0x308u);
    EXPECT_EQ(three.advance_by(1), 0u);
    EXPECT_EQ(*three.next(), 0x308u);
    EXPECT_EQ(three.advance_back_by(2), 2u);

    auto one = core::char_::to_lowercase('A');
    EXPECT_EQ(one.count(), 1u);
    EXPECT_EQ(*one.next(), u32('a'));
    EXPECT_EQ(core::char_::to_titlecase(0x1C6).count(), 1u);
    // The titlecase form is a character of its own, U+01C5, distinct from the uppercase U+01C4.
    EXPECT_EQ(*core::char_::to_titlecase(0x1C6).next(), 0x1C5u);
}

TEST(CharError, Display) {
    // The text has 31 characters, so width 33 puts two spaces before it.
    EXPECT_EQ(render(core::fmt::format_args<"[{:>33}]">(core::char_::TryFromCharError{})),
              "[  unicode code point out of range]");
}

}  // namespace
