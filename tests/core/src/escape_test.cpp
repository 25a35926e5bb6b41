// The inline escape buffers: the Unicode escape's live range and the ASCII
// table.
#include <core/escape.hpp>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string str(core::Str s) { return std::string(s.c_ptr(), s.len); }

TEST(Escape, UnicodeRange) {
    struct Case {
        u32 c;
        u8 start;
        const char* want;
    };
    // The text sits at the end of a 10-byte buffer, so end is always 10 and start depends on the
    // digits: four bytes go to the backslash, u and braces, so 0x301 with three digits starts at
    // 10 - 4 - 3 = 3.
    const Case cases[] = {{0, 5, "\\u{0}"},           {0xF, 5, "\\u{f}"},         {0x10, 4, "\\u{10}"},
                          {0x301, 3, "\\u{301}"},     {0xFFFF, 2, "\\u{ffff}"},   {0x10000, 1, "\\u{10000}"},
                          {0x10FFFF, 0, "\\u{10ffff}"}};
    for (const Case& c : cases) {
        auto e = core::escape::escape_unicode(c.c);
        EXPECT_EQ(e.start, c.start) << c.c;
        EXPECT_EQ(e.end, 10) << c.c;
        EXPECT_EQ(str(e.as_str()), c.want) << c.c;
    }
}

TEST(Escape, AsciiTable) {
    int hex_forms = 0;
    for (unsigned b = 0; b < 256; b++) {
        auto e = core::escape::escape_ascii(static_cast<u8>(b));
        std::string s = str(e.as_str());
        // The end tells the form: 4 is a hex escape, 1 the byte itself. The two-byte escapes match
        // neither branch and are checked in the table below.
        if (e.end == 4) {
            hex_forms++;
            char want[5];
            snprintf(want, sizeof want, "\\x%02x", b);
            EXPECT_EQ(s, want);
        } else if (e.end == 1) {
            EXPECT_TRUE(b >= 0x20 && b < 0x7F) << b;
            EXPECT_EQ(s, std::string(1, static_cast<char>(b)));
        }
    }
    // 128 bytes above ASCII, DEL, and 32 controls less tab, newline and return: 128 + 1 + 29 =
    // 158. NUL is among them, as \x00.
    EXPECT_EQ(hex_forms, 158);
    const std::pair<u8, const char*> two[] = {{'\t', "\\t"}, {'\n', "\\n"}, {'\r', "\\r"},
                                              {'"', "\\\""}, {'\'', "\\'"}, {'\\', "\\\\"}};
    for (auto [b, want] : two) EXPECT_EQ(str(core::escape::escape_ascii(b).as_str()), want) << int(b);
}

}  // namespace
