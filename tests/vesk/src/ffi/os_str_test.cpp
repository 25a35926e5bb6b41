// OS strings: where they may be split, ASCII case changes, boxing, text
// appended through the sink, conversion to text, and the lossy Display and
// escaped Debug forms of arbitrary bytes.
#include <vesk/ffi/os_str.hpp>

#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include <string>

#include "alloc_counter.hpp"
#include "fmt_sink.hpp"
#include "panic_text.hpp"

using alloc_counter::counts;
using fmt_test::render;
using vesk::ffi::os_str::OsStr;
using vesk::ffi::os_str::OsString;

namespace {

core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
std::string str(core::Slice<u8> s) { return std::string(reinterpret_cast<const char*>(s.ptr), s.len); }
// Copies the bytes into a new vector, so unlike with bytes, the argument may be a temporary.
OsString owned(const std::string& s) { return OsString::from_vec(alloc::vec::Vec<u8>::to_vec(bytes(s))); }

TEST(OsStrSplit, BoundaryTable) {
    // A cut is allowed at either end, or where a whole UTF-8 character ends just before it or
    // starts just after it. In FF C3 A9, index 1 is allowed because C3 A9 begins there. In FF FE
    // neither side has a character, and F0 9F 98 after FF does not count as one because its last
    // byte is missing.
    struct Case {
        const char* name;
        std::string in;
        usize index;
        bool allowed;
    };
    const Case cases[] = {
        {"ascii start", "ab", 0, true},
        {"ascii middle", "ab", 1, true},
        {"ascii end", "ab", 2, true},
        {"past the end", "ab", 3, false},
        {"euro start", "\xE2\x82\xAC", 0, true},
        {"inside euro 1", "\xE2\x82\xAC", 1, false},
        {"inside euro 2", "\xE2\x82\xAC", 2, false},
        {"euro end", "\xE2\x82\xAC", 3, true},
        {"after a character, before invalid", "\xC3\xA9\xFF", 2, true},
        {"after invalid, before a character", "\xFF\xC3\xA9", 1, true},
        {"between two invalid bytes", "\xFF\xFE", 1, false},
        {"after a four-byte character", "\xF0\x9F\x98\x80\x80", 4, true},
        {"inside a four-byte character", "\xF0\x9F\x98\x80\x80", 3, false},
        {"after invalid, before a cut-off sequence", "\xFF\xF0\x9F\x98", 1, false},
        {"next to ASCII", "\xFF" "a\xFE", 2, true},
    };
    for (const Case& c : cases) {
        OsStr s = OsStr::new_(bytes(c.in));
        auto parts = s.split_at_checked(c.index);
        ASSERT_EQ(parts.is_some(), c.allowed) << c.name;
        if (c.allowed) {
            EXPECT_EQ(str(parts->first.as_encoded_bytes()), c.in.substr(0, c.index)) << c.name;
            EXPECT_EQ(str(parts->second.as_encoded_bytes()), c.in.substr(c.index)) << c.name;
            // The panicking form must agree with the checked one: it gives the same second half
            // here and panics for each index that was refused.
            EXPECT_EQ(str(s.split_at(c.index, KELM_HERE()).second.as_encoded_bytes()), c.in.substr(c.index)) << c.name;
        } else {
            EXPECT_EQ(text_test::panic_text([&] { s.split_at(c.index, KELM_HERE()); }),
                      "byte index " + std::to_string(c.index) + " is not an OsStr boundary")
                << c.name;
        }
    }
}

TEST(OsStrAsciiCase, OnlyAsciiLettersChangeInAnExactCopy) {
    OsString up = OsStr::new_(core::Str("a\xC3\xA9z")).to_ascii_uppercase();
    EXPECT_EQ(str(up.as_os_str().as_encoded_bytes()), "A\xC3\xA9Z");
    // The text is 4 bytes long, a, C3, A9 and z, and the copy reserves no more than that.
    EXPECT_EQ(up.capacity(), 4u);
    // Long enough for the 192- and 16-byte blocks and a tail, with every
    // byte value present.
    std::string all;
    // Two rounds of 256 and the 7 bytes of "Tail-Zz" make 519, which is 2 × 192 + 8 × 16 + 7, so
    // each block size and the tail have work to do.
    for (int r = 0; r < 2; r++)
        for (int b = 0; b < 256; b++) all += static_cast<char>(b);
    all += "Tail-Zz";
    std::string want_lower = all, want_upper = all;
    // Upper and lower case ASCII letters differ by 32. The range tests leave bytes from 0x80 up
    // alone, whether char is signed or not.
    for (char& ch : want_lower)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    for (char& ch : want_upper)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    OsStr s = OsStr::new_(bytes(all));
    EXPECT_EQ(str(s.to_ascii_lowercase().as_os_str().as_encoded_bytes()), want_lower);
    EXPECT_EQ(str(s.to_ascii_uppercase().as_os_str().as_encoded_bytes()), want_upper);
    // Placed after the conversions above, which do allocate. An empty input must not allocate at
    // all.
    alloc_counter::Scope scope;
    OsString empty = OsStr::new_(core::Str("")).to_ascii_lowercase();
    EXPECT_EQ(counts.allocs, 0u);
    EXPECT_EQ(empty.len(), 0u);
}

TEST(OsStringBoxing, ShrinksToTheLength) {
    {
        // Capacity without content: boxing has nothing to keep, so it frees the buffer. The empty
        // box then points to address 1, a non-null value that is aligned for bytes and is not
        // memory to read or free.
        auto v = alloc::vec::Vec<u8>::with_capacity(10);
        OsString s = OsString::from_vec(static_cast<alloc::vec::Vec<u8>&&>(v));
        alloc_counter::Scope scope;
        auto b = s.into_boxed_os_str();
        EXPECT_EQ(counts.deallocs, 1u);
        EXPECT_EQ(b.as_os_str().as_encoded_bytes().ptr, reinterpret_cast<const u8*>(1));
        EXPECT_EQ(b.len(), 0u);
    }
    auto v = alloc::vec::Vec<u8>::with_capacity(10);
    v.extend_from_slice(bytes("abc"));
    OsString s = OsString::from_vec(static_cast<alloc::vec::Vec<u8>&&>(v));
    // Counting starts once the string owns its 10 bytes, so only the shrinking and the release of
    // the box are seen.
    alloc_counter::Scope scope;
    {
        auto b = s.into_boxed_os_str();
        // The buffer shrinks from 10 to 3 bytes in a single reallocation, with no second buffer to
        // copy into.
        EXPECT_EQ(counts.reallocs, 1u);
        EXPECT_EQ(counts.last_size, 3u);
        EXPECT_EQ(str(b.as_os_str().as_encoded_bytes()), "abc");
    }
    // Checked outside the block, because the box frees its memory when it goes out of scope there.
    EXPECT_EQ(counts.deallocs, 1u);
}

TEST(OsStringSink, FormattedTextIsAppended) {
    OsString s = owned("x=");
    // write_fmt returns true on failure, hence ASSERT_FALSE. Width 3 counts characters and not
    // bytes, so é, which takes two bytes, gets two spaces before it.
    ASSERT_FALSE(s.write_fmt(core::fmt::format_args<"{}-{:>3}">(42u, core::Str("é"))));
    EXPECT_EQ(str(s.as_os_str().as_encoded_bytes()), "x=42-  é");
}

TEST(OsStrToStr, ValidUtf8OnlyWithTheValidatorsError) {
    std::string good = "h\xC3\xA9", bad = "ab\x80";
    auto ok = OsStr::new_(bytes(good)).to_str();
    ASSERT_TRUE(ok.is_ok());
    // The same pointer shows that the text is a view of the original bytes, not a copy.
    EXPECT_EQ(ok.value().ptr, bytes(good).ptr);
    auto e = OsStr::new_(bytes(bad)).to_str();
    ASSERT_TRUE(e.is_err());
    // The bytes a and b are valid, and 0x80 cannot start a character, so the valid prefix ends at
    // 2.
    EXPECT_EQ(e.error().valid_prefix_len, 2u);
}

TEST(OsStrForms, DisplayIsLossyAndPaddedDebugIsEscaped) {
    std::string fo = "fo\x80o";
    OsStr s = OsStr::new_(bytes(fo));
    EXPECT_EQ(render(core::fmt::format_args<"{}">(s.display())), "fo\xEF\xBF\xBDo");
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(s)), "\"fo\\x80o\"");
    struct Case {
        const char* name;
        std::string out;
        const char* want;
    };
    // Five bytes that display as four characters, since the cut-off pair E2 82 becomes a single
    // U+FFFD. The literal is split because b would otherwise be read as part of the hex escape.
    std::string mixed = "a\xFF" "b\xE2\x82";  // a, invalid, b, cut-off sequence
    OsStr m = OsStr::new_(bytes(mixed));
    // Width and precision count displayed characters. Centring 4 in 7 leaves 3 fills, one before
    // and two after. "{:>4.3}" first cuts to 3 characters and then adds one space. Precision 0
    // leaves only the bar that follows the placeholder. Debug escapes the raw bytes instead of
    // replacing them, and it is not padded even at width 20.
    const Case cases[] = {
        {"width centre, odd fill after", render(core::fmt::format_args<"{:*^7}">(m.display())), "*a\xEF\xBF\xBD" "b\xEF\xBF\xBD**"},
        {"width right", render(core::fmt::format_args<"{:>5}">(m.display())), " a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"width left", render(core::fmt::format_args<"{:-<6}">(m.display())), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD--"},
        {"precision cuts after the invalid byte", render(core::fmt::format_args<"{:.2}">(m.display())), "a\xEF\xBF\xBD"},
        {"precision inside a valid run", render(core::fmt::format_args<"{:.1}">(OsStr::new_(core::Str("\xC3\xA9z")).display())),
         "\xC3\xA9"},
        {"precision and width", render(core::fmt::format_args<"{:>4.3}">(m.display())), " a\xEF\xBF\xBD" "b"},
        {"precision 0", render(core::fmt::format_args<"{:.0}|">(m.display())), "|"},
        {"width smaller than text", render(core::fmt::format_args<"{:2}">(m.display())), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"platform slice", render(core::fmt::format_args<"{:>5}">(m.inner)), " a\xEF\xBF\xBD" "b\xEF\xBF\xBD"},
        {"debug ignores width", render(core::fmt::format_args<"{:>20?}">(m)), "\"a\\xFFb\\xE2\\x82\""},
        {"debug of the adapter", render(core::fmt::format_args<"{:?}">(m.display())), "\"a\\xFFb\\xE2\\x82\""},
        {"debug escapes like text", render(core::fmt::format_args<"{:?}">(OsStr::new_(core::Str("'\"\n")))),
         "\"'\\\"\\n\""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, c.want) << c.name;
}

TEST(OsStrForms, ReferenceAndOptionalForms) {
    OsString o = owned("fo\x80o");
    OsStr s = o.as_os_str();
    const OsStr* r1 = &s;
    const OsString* r2 = &o;
    // A pointer to a pointer: Debug follows both levels and prints the string, not an address.
    const OsString* const* r3 = &r2;
    const char* want = "\"fo\\x80o\"";
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(o)), want);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(o.as_inner())), want);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(r1)), want);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(r2)), want);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(r3)), want);
    EXPECT_EQ(render(core::fmt::format_args<"{}">(o.as_inner())), "fo\xEF\xBF\xBDo");
    core::option::Option<OsStr> some(s), none;
    core::option::Option<const OsStr*> some_ref(r1);
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(some)), "Some(\"fo\\x80o\")");
    // The width has no effect on None, which comes out without padding.
    EXPECT_EQ(render(core::fmt::format_args<"{:>9?}">(none)), "None");
    // The alternate form puts the content on its own line, indented by four spaces and followed by
    // a comma.
    EXPECT_EQ(render(core::fmt::format_args<"{:#?}">(some_ref)), "Some(\n    \"fo\\x80o\",\n)");
}

}  // namespace
