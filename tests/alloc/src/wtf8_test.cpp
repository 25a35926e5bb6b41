// WTF-8: building from 16-bit units, strict and lossy conversion to text,
// copies and counted blocks, and the Display and Debug forms of slices,
// code points and the 16-bit encoder.
#include <alloc/wtf8.hpp>

#include <alloc/borrow.hpp>
#include <core/fmt/builder.hpp>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmt_sink.hpp"
#include "panic_text.hpp"
#include "alloc_counter.hpp"

using alloc::wtf8::Wtf8Buf;
using alloc_counter::counts;
using core::wtf8::Wtf8;
using fmt_test::render;

namespace {

std::string hex(core::Slice<u8> s) {
    std::string out;
    // Three characters and the NUL fit: from the second byte on, each byte prints as a space and
    // two hex digits.
    char buf[4];
    for (usize i = 0; i < s.len; i++) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", s.ptr[i]);
        out += buf;
    }
    return out;
}
Wtf8Buf wide(std::vector<u16> units) { return Wtf8Buf::from_wide({units.data(), units.size()}); }
// The slice borrows the bytes of the string, so the string has to outlive it. Nothing is validated
// here, which lets the tests pass in surrogates and cut-off sequences.
Wtf8 slice(const std::string& s) { return Wtf8::from_bytes_unchecked({reinterpret_cast<const u8*>(s.data()), s.size()}); }
std::string str(core::Str s) { return std::string(s.c_ptr(), s.len); }

TEST(Wtf8FromWide, JoinsPairsAndKeepsLoneSurrogates) {
    struct Case {
        const char* name;
        std::vector<u16> units;
        const char* bytes;
        bool proven;
    };
    // In the first row 0xD83D and 0xDE00 join as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
    // bytes in UTF-8. A surrogate without a partner keeps its own three-byte form, such as ED A0
    // 80 for 0xD800. In "high high low" only the second high unit pairs up, giving U+10000.
    const Case cases[] = {
        {"pair joined", {0x0061, 0xD83D, 0xDE00}, "61 F0 9F 98 80", true},
        {"lone high", {0xD800}, "ED A0 80", false},
        {"high then ASCII", {0xD800, 0x0061}, "ED A0 80 61", false},
        {"low then high never joined", {0xDC00, 0xD800}, "ED B0 80 ED A0 80", false},
        {"high high low", {0xD800, 0xD800, 0xDC00}, "ED A0 80 F0 90 80 80", false},
        {"two and three bytes", {0x00E9, 0x20AC}, "C3 A9 E2 82 AC", true},
        {"empty", {}, "", true},
    };
    for (const Case& c : cases) {
        Wtf8Buf b = wide(c.units);
        EXPECT_EQ(hex(b.as_slice().as_bytes()), c.bytes) << c.name;
        // The flag is true just for the rows without a lone surrogate, the empty one included.
        EXPECT_EQ(b.proven_utf8(), c.proven) << c.name;
        // The encoder gives the units back.
        std::vector<u16> back;
        core::wtf8::EncodeWide it = b.as_slice().encode_wide();
        for (u16 u; it.next(&u);) back.push_back(u);
        EXPECT_EQ(back, c.units) << c.name;
    }
    alloc_counter::Scope scope;
    Wtf8Buf empty = wide({});
    EXPECT_EQ(counts.allocs, 0u);
    std::vector<u16> three = {0x61, 0x62, 0x63};
    Wtf8Buf abc = wide(three);
    // The vector's three units take 6 bytes, so a first size of 3 is the buffer's own request: one
    // byte per unit, which ASCII fills without growing.
    EXPECT_EQ(counts.first_size, 3u);
    EXPECT_EQ(counts.reallocs, 0u);
}

TEST(Wtf8ToText, StrictGivesTheBufferBackLossyWorksInPlace) {
    // On failure the error carries the buffer itself, so the caller loses no data.
    auto r = wide({0xD800}).into_string();
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(hex(r.error().as_slice().as_bytes()), "ED A0 80");

    std::string ab = "ab";
    auto ok = slice(ab).to_owned().into_string();  // not proven, but no surrogate
    ASSERT_TRUE(ok.is_ok());
    EXPECT_EQ(str(ok.value().as_str()), "ab");

    Wtf8Buf b = wide({0x61, 0xD800, 0x62});
    const u8* block = b.as_slice().ptr;
    usize cap = b.capacity();
    // Opened after the buffer is built, so the counts cover the conversion alone.
    alloc_counter::Scope scope;
    alloc::string::String s = b.into_string_lossy();
    // No new block is needed because a surrogate and U+FFFD both take three bytes. The length
    // stays 5, and the block and its capacity pass to the String.
    EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
    EXPECT_EQ(s.as_ptr(), block);
    EXPECT_EQ(s.capacity(), cap);
    EXPECT_EQ(str(s.as_str()), "a\xEF\xBF\xBD" "b");
}

TEST(Wtf8ToText, BorrowedLossyOnlyCopiesWithSurrogates) {
    // The literals are split before "b" because a hex escape takes in every hex digit that
    // follows, and b is one.
    std::string plain = "plain \xC3\xA9", mixed = "a\xED\xA0\x80" "b\xED\xBF\xBF";
    auto c = slice(plain).to_string_lossy();
    EXPECT_TRUE(c.is_borrowed());
    auto m = slice(mixed).to_string_lossy();
    ASSERT_TRUE(m.is_owned());
    EXPECT_EQ(str(m.as_str()), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
    // Replacing keeps the length, so the copy needs exactly the source size: 1 + 3 + 1 + 3 = 8
    // bytes.
    EXPECT_EQ(m.owned_capacity(), mixed.size());
    // An 0xED lead too close to the end is not a surrogate.
    std::string cut = "a\xED\xA0";
    EXPECT_TRUE(slice(cut).to_string_lossy().is_borrowed());
}

TEST(Wtf8Copies, OwnedClonedAndCounted) {
    std::string src = "x\xED\xA0\x80";
    Wtf8Buf owned = slice(src).to_owned();
    EXPECT_FALSE(owned.proven_utf8());
    EXPECT_EQ(owned.capacity(), 4u);
    Wtf8Buf target = wide({0x61, 0x62, 0x63, 0x64, 0x65});
    const u8* block = target.as_slice().ptr;
    // Four bytes fit into the target's room for at least five, so its block is reused. The flag
    // has to change as well: the target was proven UTF-8 before, and the new content holds a
    // surrogate.
    slice(src).clone_into(target);
    EXPECT_EQ(target.as_slice().ptr, block);
    EXPECT_FALSE(target.proven_utf8());
    EXPECT_EQ(hex(target.as_slice().as_bytes()), "78 ED A0 80");

    std::string three = "abc";
    alloc_counter::Scope scope;
    {
        auto rc = slice(three).into_rc();
        // Two 8-byte counts and 3 bytes of text make 19, rounded up to the alignment of 8 gives
        // 24.
        EXPECT_EQ(counts.first_size, 24u);
        EXPECT_EQ(counts.last_align, 8u);
        EXPECT_EQ(rc.strong_count(), 1u);
        // The weak count reads 1 although no weak handle was made here.
        EXPECT_EQ(rc.weak_count(), 1u);
        auto rc2 = rc;
        EXPECT_EQ(rc.strong_count(), 2u);
        EXPECT_EQ(hex(rc2.as_wtf8().as_bytes()), "61 62 63");
        auto arc = slice(three).into_arc();
        auto arc2 = arc;
        EXPECT_EQ(arc.strong_count(), 2u);
        EXPECT_EQ(counts.last_size, 24u);
    }
    // Four handles shared two blocks, and each block is freed once, when its last handle goes at
    // the closing brace. The counting scope sits outside that brace so the frees can still be
    // read.
    EXPECT_EQ(counts.deallocs, 2u);
    // The buffer takes the box's length as its capacity. The flag stays false even for plain
    // ASCII, as with to_owned.
    Wtf8Buf from = Wtf8Buf::from_box(alloc::boxed::Box<u8[]>::copy_from_slice({reinterpret_cast<const u8*>("hi"), 2}));
    EXPECT_EQ(from.capacity(), 2u);
    EXPECT_FALSE(from.proven_utf8());
}

// The length is the smallest that fails: 16 bytes of counts plus 2^63 - 23 is 2^63 - 7, which
// rounds up to 2^63 at alignment 8, one more than the largest signed size.
TEST(Wtf8Copies, ALengthThatCannotBeLaidOutPanicsBeforeAnyRead) {
    // Never dereferenced: the layout check comes first.
    Wtf8 huge{reinterpret_cast<const u8*>(1), (usize{1} << 63) - 23};
    EXPECT_EQ(text_test::panic_text([&] { huge.into_rc(); }), "called `Result::unwrap()` on an `Err` value: LayoutError");
    EXPECT_EQ(text_test::panic_text([&] { huge.into_arc(); }), "called `Result::unwrap()` on an `Err` value: LayoutError");
}

// Display takes one of two routes. Without a surrogate the whole slice is formatted as text, with
// fill, width and precision; with one, the pieces are written out as they are and the options have
// no effect.
TEST(Wtf8Forms, DisplayAndDebug) {
    std::string sur = "a\xED\xA0\x80", ab = "ab";
    struct Case {
        const char* name;
        std::string out;
        const char* want;
    };
    Wtf8Buf proven = wide({0x61, 0x62});
    Wtf8Buf lone = wide({0x61, 0xD800});
    const Case cases[] = {
        {"surrogate shown as U+FFFD, width ignored", render(core::fmt::format_args<"{:>6}">(slice(sur))),
         "a\xEF\xBF\xBD"},
        {"no surrogate pads like text", render(core::fmt::format_args<"{:>4}">(slice(ab))), "  ab"},
        {"precision applies without surrogates", render(core::fmt::format_args<"{:.1}">(slice(ab))), "a"},
        {"proven buffer is text", render(core::fmt::format_args<"{:-<4}">(proven)), "ab--"},
        {"buffer with a surrogate", render(core::fmt::format_args<"{:-<4}">(lone)), "a\xEF\xBF\xBD"},
        {"debug", render(core::fmt::format_args<"{:?}">(slice(sur))), "\"a\\u{d800}\""},
        {"debug escapes runs", render(core::fmt::format_args<"{:?}">(wide({0x22, 0xDC01, 0x0A, 0x27}).as_slice())),
         "\"\\\"\\u{dc01}\\n'\""},
        {"code points", render(core::fmt::format_args<"{:?}">(slice(sur).code_points())),
         "Wtf8CodePoints(\"a\\u{d800}\")"},
        {"code points pretty", render(core::fmt::format_args<"{:#?}">(slice(sur).code_points())),
         "Wtf8CodePoints(\n    \"a\\u{d800}\",\n)"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, c.want) << c.name;

    Wtf8Buf smile = wide({0x61, 0xD83D, 0xDE00});
    // A character that fits one unit prints as a quoted character, while the halves of a pair
    // print as two hex units.
    EXPECT_EQ(render(core::fmt::format_args<"{:?}">(smile.as_slice().encode_wide())),
              "EncodeWide(['a', 0xD83D, 0xDE00])");
    // Half-way through the pair: the pending low surrogate comes first.
    core::wtf8::EncodeWide it = smile.as_slice().encode_wide();
    u16 u;
    it.next(&u);
    // This call returns 0xD83D and leaves 0xDE00 waiting inside the iterator, a state that Debug
    // has to show too.
    it.next(&u);
    EXPECT_EQ(render(core::fmt::format_args<"{:#?}">(it)), "EncodeWide([\n    0xDE00,\n])");
    // With the pending unit taken nothing is left, and an empty list stays on one line even in the
    // pretty form.
    it.next(&u);
    EXPECT_EQ(render(core::fmt::format_args<"{:#?}">(it)), "EncodeWide([])");
}

}  // namespace
