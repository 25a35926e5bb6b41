// Splitting at a character from both ends, and the UTF-16 units of a text.
#include <core/str/iter.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"

using Split = core::str::iter::SplitInternal<char32_t>;

namespace {

// Drains character splitters and a UTF-16 unit iterator and compares what comes out with literal
// lists. front() and back() take their own splitter by value and copy each piece into a string, so
// the table can run both directions from fresh state. A further check takes from both ends of one
// splitter, where the order of calls decides what is left.
std::vector<std::string> front(Split s) {
    std::vector<std::string> out;
    for (auto p = s.next(); p.is_some(); p = s.next()) out.emplace_back(p->c_ptr(), p->len);
    return out;
}
// Pieces stay in the order they were taken, last one first, so the expected lists are written
// backwards too.
std::vector<std::string> back(Split s) {
    std::vector<std::string> out;
    for (auto p = s.next_back(); p.is_some(); p = s.next_back()) out.emplace_back(p->c_ptr(), p->len);
    return out;
}
using V = std::vector<std::string>;

TEST(SplitChar, BothEnds) {
    struct Case {
        const char* text;
        u32 sep;
        // When true, an empty piece after the last separator is kept: "a,b," ends in "". When
        // false it is dropped, yet "," still yields the empty piece before its separator.
        bool keep;
        V fwd, bwd;
    };
    const Case cases[] = {
        {"a,b,", ',', true, {"a", "b", ""}, {"", "b", "a"}},
        {"a,b,", ',', false, {"a", "b"}, {"b", "a"}},
        {"", ',', true, {""}, {""}},
        {"", ',', false, {}, {}},
        {",", ',', false, {""}, {""}},
        {",,", ',', false, {"", ""}, {"", ""}},
        {"abc", ',', false, {"abc"}, {"abc"}},
        {"x\xC3\xA9y\xC3\xA9", 0xE9, true, {"x", "y", ""}, {"", "y", "x"}},
    };
    for (const Case& c : cases) {
        core::Str t(c.text, strlen(c.text));
        EXPECT_EQ(front(Split::of(t, c.sep, c.keep)), c.fwd) << c.text << " keep " << c.keep;
        EXPECT_EQ(back(Split::of(t, c.sep, c.keep)), c.bwd) << c.text << " keep " << c.keep;
    }
    // Mixed directions share the remaining range.
    auto s = Split::of(core::Str("a,b,c", 5), ',', false);
    EXPECT_EQ(std::string(s.next()->c_ptr(), 1), "a");
    EXPECT_EQ(std::string(s.next_back()->c_ptr(), 1), "c");
    // With a and c gone, b has no separator left to find and must come out as the remainder. After
    // it both ends are exhausted.
    auto mid = s.next();
    EXPECT_EQ(std::string(mid->c_ptr(), mid->len), "b");
    EXPECT_TRUE(s.next().is_none());
    EXPECT_TRUE(s.next_back().is_none());
}

}  // namespace

namespace {

TEST(EncodeUtf16, UnitsAndDebug) {
    auto it = core::str::iter::EncodeUtf16::of(core::Str("a\xC3\xA9\xF0\x9F\x98\x80", 7));  // a é 😀
    std::vector<u16> units;
    for (auto u = it.next(); u.is_some(); u = it.next()) units.push_back(*u);
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00. One character thus takes two next() calls.
    EXPECT_EQ(units, (std::vector<u16>{0x61, 0xE9, 0xD83D, 0xDE00}));
    fmt_test::Sink s;
    ASSERT_FALSE(fmt_test::write(s, core::fmt::format_args<"{:>30?}">(it)));
    EXPECT_EQ(s.text, "EncodeUtf16 { .. }");
    EXPECT_EQ(s.str_calls, 2);
}

}  // namespace
