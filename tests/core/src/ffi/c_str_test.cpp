// Borrowed C strings: validated construction from bytes, the error texts
// (written as is, whatever the options), text conversion and Debug.
#include <core/ffi/c_str.hpp>

#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include <string>

#include "fmt_sink.hpp"

using core::ffi::c_str::CStr;
using core::ffi::c_str::FromBytesWithNulError;
using fmt_test::render;

namespace {

// Borrows the string's bytes, so the result is usable only as long as that string lives.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

TEST(CStrFromBytesWithNul, AcceptsOnlyALastNul) {
    // Inputs with a NUL are built with an explicit length, because a plain literal would end at
    // the first one. A NUL must be present and must be the last byte; an earlier one is reported
    // with its position, even when another ends the data.
    struct Case {
        const char* name;
        std::string in;
        const char* want;  // "ok" or the Display of the error
    };
    // Lengths around 16 take both sides of the byte-search rule.
    const Case cases[] = {
        {"just the NUL", std::string(1, '\0'), "ok"},
        {"a then NUL", std::string("a\0", 2), "ok"},
        {"interior NUL", std::string("a\0b\0", 4), "data provided contains an interior nul byte at byte position 1"},
        {"no NUL", "ab", "data provided is not nul terminated"},
        {"empty", "", "data provided is not nul terminated"},
        {"long, NUL last", std::string(30, 'x') + '\0', "ok"},
        {"long, NUL at 20", std::string(20, 'x') + '\0' + "yyyy" + '\0',
         "data provided contains an interior nul byte at byte position 20"},
        {"long, no NUL", std::string(40, 'x'), "data provided is not nul terminated"},
    };
    for (const Case& c : cases) {
        auto r = CStr::from_bytes_with_nul(bytes(c.in));
        if (r.is_ok()) {
            EXPECT_STREQ(c.want, "ok") << c.name;
            // The result is a view of the input, not a copy, and its length includes the NUL.
            EXPECT_EQ(r.value().ptr, bytes(c.in).ptr) << c.name;
            EXPECT_EQ(r.value().len, c.in.size()) << c.name;
        } else {
            // The width of 80 exceeds each message, so padding would make the comparison fail.
            EXPECT_EQ(render(core::fmt::format_args<"{:>80}">(r.error())), c.want) << c.name;
        }
    }
    const std::string interior("a\0b\0", 4);
    auto e = CStr::from_bytes_with_nul(bytes(interior));
    ASSERT_TRUE(e.is_err());
    EXPECT_EQ(e.error().kind, FromBytesWithNulError::Kind::InteriorNul);
    EXPECT_EQ(e.error().position, 1u);
}

TEST(CStrFromBytesUntilNul, StopsAtTheFirstNul) {
    std::string in("ab\0cd", 5);
    auto r = CStr::from_bytes_until_nul(bytes(in));
    ASSERT_TRUE(r.is_ok());
    // len counts the NUL and count_bytes does not: "ab" gives 3 and 2. The bytes after the first
    // NUL are ignored.
    EXPECT_EQ(r.value().len, 3u);
    EXPECT_EQ(r.value().count_bytes(), 2u);
    std::string long_in = std::string(33, 'q') + '\0' + "tail";
    auto l = CStr::from_bytes_until_nul(bytes(long_in));
    ASSERT_TRUE(l.is_ok());
    EXPECT_EQ(l.value().len, 34u);
    // The string is a temporary that ends with this statement; only the error is used afterwards.
    auto none = CStr::from_bytes_until_nul(bytes("abc"));
    ASSERT_TRUE(none.is_err());
    EXPECT_EQ(render(core::fmt::format_args<"{:*^50}">(none.error())), "data provided does not contain a nul");
}

TEST(CStrToStr, ValidatesTheTextPart) {
    const std::string ab("ab\0", 3), invalid("a\xFF\0", 3);
    // The unchecked constructor leaves it to the caller that the bytes end in a NUL and hold no
    // other.
    CStr ok = CStr::from_bytes_with_nul_unchecked(bytes(ab));
    auto t = ok.to_str();
    ASSERT_TRUE(t.is_ok());
    EXPECT_EQ(std::string(t.value().c_ptr(), t.value().len), "ab");
    CStr bad = CStr::from_bytes_with_nul_unchecked(bytes(invalid));
    auto e = bad.to_str();
    ASSERT_TRUE(e.is_err());
    // Only "a" comes before the invalid 0xFF, so the valid prefix is one byte long.
    EXPECT_EQ(e.error().valid_prefix_len, 1u);
}

TEST(CStrDebug, QuotedTextPartWithoutTheNulAndNoPadding) {
    const std::string text("a\n\0", 3), nul(1, '\0');
    CStr s = CStr::from_bytes_with_nul_unchecked(bytes(text));
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(s)), "\"a\\n\"");
    EXPECT_EQ(render(core::fmt::format_args<"{:>20?}">(s)), "\"a\\n\"");
    // A pointer to a CStr prints the string it points to, not an address.
    const CStr* ref = &s;
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(ref)), "\"a\\n\"");
    // The byte-string escapes: both quotes, \x and lower-case digits for
    // controls, DEL and invalid bytes.
    const std::string odd("'\"\x7f\xff\xc3\xa9\0", 7);
    // The last two bytes before the NUL form a valid character and are kept as they are, while the
    // lone 0xFF is escaped.
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(CStr::from_bytes_with_nul_unchecked(bytes(odd)))),
              "\"\\'\\\"\\x7f\\xff\xc3\xa9\"");
    CStr empty = CStr::from_bytes_with_nul_unchecked(bytes(nul));
    // A string made of the NUL alone has an empty text part, so only the quotes remain.
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(empty)), "\"\"");
    core::option::Option<CStr> some(s), none;
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(some)), "Some(\"a\\n\")");
    // The pretty form puts the content on an indented line of its own with a trailing comma; the
    // string inside is unchanged.
    EXPECT_EQ(render(core::fmt::format_args<"{:#?}">(some)), "Some(\n    \"a\\n\",\n)");
    // The width has no effect on None either.
    EXPECT_EQ(render(core::fmt::format_args<"{:>6?}">(none)), "None");
}

}  // namespace
