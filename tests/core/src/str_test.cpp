// The panics of an invalid text slice: which check wins and the exact text.
#include <core/str.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fmt_sink.hpp"
#include "panic_text.hpp"

#include <core/fmt/builder.hpp>

namespace {

// Checks slicing panics, character boundaries, escaping, substring ranges, trimming and searching
// from the end, mostly through tables of literal expectations. Panic messages are captured by
// running a lambda in a helper, and escaped text is rendered through format arguments. The escape
// iterators are also drained by hand, where the order of calls matters because both ends consume
// one shared sequence. Some tests compare addresses as well as content, since trimmed texts and
// substrings are views into the input.
TEST(StrSliceError, Messages) {
    core::Str s("h\xC3\xA9llo");  // 'é' is bytes 1..3
    struct Case {
        usize begin, end;
        const char* want;
    };
    // Several rows break two rules at once, which fixes the order of the checks. In 7..9 both ends
    // lie beyond 6 and the start is named; in 2..9 the end out of bounds wins over a start inside
    // é; in 2..2 both ends are inside é and the start is named again.
    const Case cases[] = {
        {0, 2, "end byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3 of string)"},
        {2, 9, "end byte index 9 is out of bounds for string of length 6"},
        {7, 9, "start byte index 7 is out of bounds for string of length 6"},
        {4, 3, "byte range starts at 4 but ends at 3"},
        {2, 2, "start byte index 2 is not a char boundary; it is inside 'é' (bytes 1..3 of string)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_test::panic_text([&] { core::str::slice_error_fail_rt(s, c.begin, c.end, KELM_HERE()); }),
                  c.want)
            << c.begin << ".." << c.end;
    // The range is that of the first row, yet this form names neither an index nor a character.
    EXPECT_EQ(text_test::panic_text([&] { core::str::slice_error_fail_ct(s, 0, 2, KELM_HERE()); }),
              "failed to slice string");
    // A later character boundary and a four-byte character.
    core::Str t("ab\xF0\x9F\x98\x80");
    // Index 5 is the last byte of the character, so the message has to step back three bytes to
    // the lead at 2 and derive the end, 2 + 4 = 6.
    EXPECT_EQ(text_test::panic_text([&] { core::str::slice_error_fail_rt(t, 0, 5, KELM_HERE()); }),
              "end byte index 5 is not a char boundary; it is inside '\xF0\x9F\x98\x80' (bytes 2..6 of string)");
}

TEST(StrSliceError, CharBoundaries) {
    core::Str s("a\xE2\x82\xAC");
    // The euro sign fills bytes 1 to 3, so 0, 1 and the length 4 are boundaries. Index 5 lies past
    // the end and gives false, not a panic.
    const bool want[] = {true, true, false, false, true, false};
    for (usize i = 0; i < 6; i++) EXPECT_EQ(core::str::is_char_boundary(s, i), want[i]) << i;
}

}  // namespace

namespace {

std::string display(core::fmt::Arguments a) { return fmt_test::render(a); }

TEST(StrEscape, IteratorsAndDisplay) {
    struct Case {
        std::string got, want;
    };
    // The row with \0 expects the characters after it as well, so that literal must not be
    // measured with strlen, which would stop after the a.
    const Case cases[] = {
        // Only the first grapheme extender is escaped; both quotes always.
        {display(core::fmt::format_args<"{}">(core::str::escape_debug("\xCC\x81\xCC\x81"))), "\\u{301}\xCC\x81"},
        {display(core::fmt::format_args<"{}">(core::str::escape_debug("'\"\n\x7f\xC3\xA9"))), "\\'\\\"\\n\\u{7f}\xC3\xA9"},
        {display(core::fmt::format_args<"[{}]">(core::str::escape_debug(""))), "[]"},
        {display(core::fmt::format_args<"{}">(core::str::escape_default("a\0\xC3\xA9'"))), "a\\u{0}\\u{e9}\\'"},
        {display(core::fmt::format_args<"{}">(core::str::escape_unicode("a\xC3\xA9"))), "\\u{61}\\u{e9}"},
    };
    // Rows have no names, so the failure text gives the index. The subtraction works only while c
    // is a reference into the array.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "row " << &c - cases;

    // Display does not consume; next does.
    auto it = core::str::escape_debug("\tx");
    EXPECT_EQ(display(core::fmt::format_args<"{}">(it)), "\\tx");
    u32 c;
    // The tab stands for two items, a backslash and a t. Taking the first leaves the iterator in
    // the middle of an escape, and the next display must resume with the t.
    ASSERT_TRUE(it.next(&c));
    EXPECT_EQ(c, u32('\\'));
    EXPECT_EQ(display(core::fmt::format_args<"{}">(it)), "tx");
    fmt_test::Sink s;
    ASSERT_FALSE(fmt_test::write(s, core::fmt::format_args<"{}">(it)));
    // The two characters left, t and x, arrive one at a time, with no call that passes a whole
    // string.
    EXPECT_EQ(s.char_calls, 2);
    EXPECT_EQ(s.str_calls, 0);
}

TEST(StrEscape, FromTheBack) {
    // Read from the back, each escape yields the forward text reversed; the
    // first character keeps its own flags however the ends are taken.
    const char* texts[] = {"", "a", "\xCC\x81\xCC\x81", "'\"\n\x7f\xC3\xA9\xF0\x9F\x98\x80", "x\xCC\x81"};
    // The generic make parameter lets one body serve the three escape functions, whatever iterator
    // type each returns. It is called anew for each pass, because draining uses an iterator up.
    auto check = [](auto make, const char* t, const char* kind) {
        core::Str s(t, strlen(t));
        std::vector<u32> fwd, bwd;
        u32 c;
        for (auto it = make(s); it.next(&c);) fwd.push_back(c);
        for (auto it = make(s); it.next_back(&c);) bwd.push_back(c);
        std::reverse(bwd.begin(), bwd.end());
        EXPECT_EQ(bwd, fwd) << kind << " of '" << t << "'";
        // Alternating ends yield every item once.
        std::vector<u32> head, tail;
        auto it = make(s);
        for (bool front = true;; front = !front) {
            // Only the end whose turn it is gets called; calling both would take an extra item and
            // lose it. The loop stops as soon as one end reports nothing left.
            if (front ? !it.next(&c) : !it.next_back(&c)) break;
            (front ? head : tail).push_back(c);
        }
        while (it.next(&c)) head.push_back(c);
        // tail was filled from the last item inwards, so it is appended in reverse. For items 1 2
        // 3 the turns take 1, 3, 2: head is 1 2, tail is 3, and joined they give 1 2 3.
        head.insert(head.end(), tail.rbegin(), tail.rend());
        EXPECT_EQ(head, fwd) << kind << " of '" << t << "', alternating";
    };
    for (const char* t : texts) {
        check(core::str::escape_debug, t, "escape_debug");
        check(core::str::escape_default, t, "escape_default");
        check(core::str::escape_unicode, t, "escape_unicode");
    }
    auto it = core::str::escape_debug("\xCC\x81\xCC\x81");
    u32 c;
    // Taking the second mark from the back must not use up the escape that belongs to the first,
    // which the display below still shows.
    ASSERT_TRUE(it.next_back(&c));
    EXPECT_EQ(c, 0x301u) << "a later mark is itself";
    EXPECT_EQ(display(core::fmt::format_args<"{}">(it)), "\\u{301}");
}

TEST(StrSubstrRange, ByAddress) {
    const char text[] = "hello world";
    core::Str s(text, 11);
    auto r = core::str::substr_range(s, core::Str(text + 6, 5));
    ASSERT_TRUE(r.is_some());
    EXPECT_EQ(r->start, 6u);
    EXPECT_EQ(r->end, 11u);
    // An empty piece that starts exactly at the end still counts as inside and gives 11..11.
    auto end = core::str::substr_range(s, core::Str(text + 11, 0));
    ASSERT_TRUE(end.is_some());
    EXPECT_EQ(end->start, 11u);
    // The array's terminator makes this a real 6-byte span, but 6 + 6 = 12 passes the text's
    // length of 11.
    EXPECT_TRUE(core::str::substr_range(s, core::Str(text + 6, 6)).is_none()) << "runs past the end";
    EXPECT_TRUE(core::str::substr_range(core::Str(text + 2, 9), core::Str(text, 3)).is_none()) << "starts before";
    // The same letters stored in another object do not match, because only the address counts.
    EXPECT_TRUE(core::str::substr_range(s, core::Str("hello", 5)).is_none()) << "equal text elsewhere";
}

}  // namespace

namespace {

TEST(StrTrim, WhiteSpaceAndRepeatedPrefixes) {
    struct Case {
        const char* name;
        std::string got, want;
    };
    auto trim = [](const std::string& s) {
        // r is a view into s, and callers pass temporaries, so the result is copied into an owned
        // string before it is returned.
        core::Str r = core::str::trim_matches(core::Str(s.data(), s.size()), core::char_::is_whitespace);
        return std::string(r.c_ptr(), r.len);
    };
    auto by = [](core::Str (*f)(core::Str, core::Str)) {
        // The pointer f is captured by value, since the returned lambda outlives this call. The
        // wrapper lets the start and end forms share one calling style.
        return [f](const std::string& s, const std::string& p) {
            core::Str r = f(core::Str(s.data(), s.size()), core::Str(p.data(), p.size()));
            return std::string(r.c_ptr(), r.len);
        };
    };
    auto strip = by(core::str::trim_start_matches), strip_end = by(core::str::trim_end_matches);
    const Case cases[] = {
        {"spaces, LF, U+3000", trim("   \n\xE3\x80\x80"), ""},
        {"NBSP both ends", trim("\xC2\xA0x y\xC2\xA0"), "x y"},
        {"U+200B is not white space", trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx"},
        {"U+180E is not white space", trim("x\xE1\xA0\x8E"), "x\xE1\xA0\x8E"},
        {"U+0085 and U+2029", trim("\xC2\x85z\xE2\x80\xA9"), "z"},
        {"empty", trim(""), ""},
        {"nothing to trim", trim("a b"), "a b"},
        {"ababx by ab", strip("ababx", "ab"), "x"},
        {"aab by ab", strip("aab", "ab"), "aab"},
        {"abab by ab", strip("abab", "ab"), ""},
        {"empty prefix", strip("abc", ""), "abc"},
        {"prefix longer than text", strip("ab", "abc"), "ab"},
        {"empty text", strip("", "a"), ""},
        {"xabab by ab from the end", strip_end("xabab", "ab"), "x"},
        {"aba by ab from the end", strip_end("aba", "ab"), "aba"},
        {"abab by ab from the end", strip_end("abab", "ab"), ""},
        {"aaa by aa from the end", strip_end("aaa", "aa"), "a"},
        {"empty suffix", strip_end("abc", ""), "abc"},
        {"e-acute suffix", strip_end("a\xC3\xA9\xC3\xA9", "\xC3\xA9"), "a"},
    };
    // Removal repeats while the whole affix still fits: "aaa" loses "aa" once from the end, and
    // the single a left is too short to match. An empty affix removes nothing.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // An all-white text gives the empty text at its start; a used-up one at its end.
    std::string w = "  ";
    // Both results here are empty, so only the pointer can tell which end of the input they sit
    // at.
    EXPECT_EQ(core::str::trim_matches(core::Str(w.data(), 2), core::char_::is_whitespace).ptr,
              reinterpret_cast<const u8*>(w.data()));
    std::string ab = "abab";
    EXPECT_EQ(core::str::trim_start_matches(core::Str(ab.data(), 4), core::Str("ab", 2)).ptr,
              reinterpret_cast<const u8*>(ab.data()) + 4);
}

}  // namespace

namespace {

TEST(StrFromTheEnd, RfindAndStripSuffix) {
    struct Case {
        const char* text;
        const char* needle;
        // This is where the last occurrence starts, even if it overlaps an earlier one: "aa" in
        // "aaa" gives 1. An empty needle is found at the length of the text.
        long rfind;       // -1: none
        // Being found is not enough: "abcab" contains "abc" at 0 but does not end with it, so
        // nothing is stripped.
        const char* stripped;  // null: does not end with the needle
    };
    const Case cases[] = {
        {"abcabc", "abc", 3, "abc"},
        {"aaa", "aa", 1, "a"},
        {"abc", "", 3, "abc"},
        {"", "", 0, ""},
        {"ab", "abc", -1, nullptr},
        {"abcab", "abc", 0, nullptr},
        {"x\xC3\xA9y\xC3\xA9", "\xC3\xA9", 4, "x\xC3\xA9y"},
    };
    for (const Case& c : cases) {
        core::Str t(c.text, strlen(c.text)), n(c.needle, strlen(c.needle));
        auto r = core::str::rfind(t, n);
        EXPECT_EQ(r.is_some() ? static_cast<long>(*r) : -1, c.rfind) << c.text << " / " << c.needle;
        auto s = core::str::strip_suffix(t, n);
        // A mismatch ends the test here, so the comparison below does not run with a null expected
        // text.
        ASSERT_EQ(s.is_some(), c.stripped != nullptr) << c.text << " / " << c.needle;
        if (s.is_some()) EXPECT_EQ(std::string(s->c_ptr(), s->len), c.stripped) << c.text << " / " << c.needle;
    }
}

}  // namespace
