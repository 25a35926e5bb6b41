// Strings: the text sink, reservation, cloning, byte and UTF-16
// conversions, draining and retain.
#include <alloc/string.hpp>

#include <alloc/borrow.hpp>
#include <core/fmt/builder.hpp>
#include <core/panicking.hpp>
#include <gtest/gtest.h>

#include "std_text.hpp"

#include <cstring>
#include <string>
#include <vector>

#include "fmt_sink.hpp"
#include "panic_text.hpp"
#include "alloc_counter.hpp"

using alloc::borrow::Cow;
using alloc::string::String;
using alloc::vec::Vec;
using alloc_counter::counts;

namespace {

using kelm_test::std_string;
// A borrowed view: the string must outlive it and also a borrowed Cow made from it.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }
Vec<u8> vec_of(const std::string& s) { return Vec<u8>::to_vec(bytes(s)); }

// U+FFFD takes three bytes, so replacing a single bad byte lengthens the text by two.
const std::string FFFD = "\xEF\xBF\xBD";

TEST(StringSink, ReceivesAWholeFormatRequest) {
    String s = String::from("n=");
    const char* name = "caf\xC3\xA9";
    core::Str text(name, 5);
    // The sink returns true on failure, hence ASSERT_FALSE. Width counts characters, not bytes:
    // the text has 4 characters in 5 bytes and gets two spaces to reach 6.
    ASSERT_FALSE(s.write_fmt(core::fmt::format_args<"{}, {:>6}|{:?}">(42u, text, u32{7})));
    EXPECT_EQ(std_string(s), "n=42,   caf\xC3\xA9|7");
    // Through the dispatch table, including write_char of every width.
    const core::fmt::WriteVTable& vt = core::fmt::write_vtable<String>;
    // These four characters take 1, 2, 3 and 4 bytes in UTF-8.
    for (u32 c : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) ASSERT_FALSE(vt.write_char(&s, c)) << "U+" << std::hex << c;
    EXPECT_EQ(std_string(s), "n=42,   caf\xC3\xA9|7A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

// Pieces of every length up to past the inline-copy limit, appended at an
// odd offset into room that is exactly enough, short by one, or ample:
// each byte lands once, in order, and nothing beyond the piece is touched.
TEST(StringSink, AppendsPiecesOfEveryShortLength) {
    const std::string src = "0123456789abcdefghijklmnopqrstuvwxyz";
    // The source has 36 characters, so 34 taken from offset 1 still stay inside it.
    for (usize n = 0; n <= 34; n++) {
        // The middle value is one byte short, so the append has to grow the buffer. At n = 0 it
        // stays 0, because n - 1 would wrap to a huge capacity.
        for (usize spare : {n, n - (n != 0), n + 5}) {
            SCOPED_TRACE(testing::Message() << "length " << n << ", room " << spare);
            String s = String::with_capacity(3 + spare);
            s.push_str(core::Str("<|>", 3));
            ASSERT_FALSE(s.write_str(core::Str(src.data() + 1, n)));
            // The mark goes in right behind the piece, so a wrong length after the append would
            // show up as a gap or as a lost byte.
            s.push_str(core::Str("#", 1));
            EXPECT_EQ(std_string(s), "<|>" + src.substr(1, n) + "#");
        }
    }
}

TEST(StringReserve, GrowthRuleAndExactForm) {
    struct Case {
        const char* name;
        usize start_len, n;
        bool exact;
        usize want_cap;
    };
    // try_reserve takes the largest of twice the capacity, length plus n, and 8. From a full 8, 8
    // + 3 = 11 loses to 16, while 8 + 30 = 38 wins. The exact form takes length plus n alone, so 8
    // + 1 gives 9.
    const Case cases[] = {
        {"empty + 1", 0, 1, false, 8},
        {"full 8 + 3 doubles", 8, 3, false, 16},
        {"full 8 + 30 takes the need", 8, 30, false, 38},
        {"exact from empty", 0, 3, true, 3},
        {"exact from full 8", 8, 1, true, 9},
    };
    for (const Case& c : cases) {
        String s;
        // Eight pushes exactly fill the first capacity of 8, so the next reservation has to grow.
        for (usize i = 0; i < c.start_len; i++) s.push('x');
        auto r = c.exact ? s.try_reserve_exact(c.n) : s.try_reserve(c.n);
        ASSERT_TRUE(r.is_ok()) << c.name;
        EXPECT_EQ(s.capacity(), c.want_cap) << c.name;
        EXPECT_EQ(s.len(), c.start_len) << c.name;
    }
    String s = String::from("ab");
    alloc_counter::Scope scope;
    alloc_counter::refuse_from = 64;
    auto r = s.try_reserve_exact(100);
    ASSERT_TRUE(r.is_err());
    // The error carries the refused request: 2 + 100 = 102 bytes at alignment 1. The text and its
    // capacity survive the failure.
    EXPECT_EQ(r.error(), alloc::collections::TryReserveError::alloc_error({102, 1}));
    EXPECT_EQ(std_string(s), "ab");
    EXPECT_EQ(s.capacity(), 2u);
}

TEST(StringInVec, StringsMoveBitwiseOnGrowthAndAreReleasedOnce) {
    alloc_counter::Scope scope;
    {
        Vec<String> v;
        std::vector<usize> caps;
        for (int i = 0; i < 9; i++) {
            std::string t = std::to_string(i * 1111);
            v.push(String::from(core::Str(t.data(), t.size())));
            // Notes a capacity only when it changes. The vector starts at 4 and doubles at the
            // fifth and ninth push.
            if (caps.empty() || caps.back() != v.capacity()) caps.push_back(v.capacity());
        }
        EXPECT_EQ(caps, (std::vector<usize>{4, 8, 16}));
        for (int i = 0; i < 9; i++) EXPECT_EQ(std_string(v[i]), std::to_string(i * 1111));
        // swap_remove fills the gap with the last element, so \"8888\" moves to index 0. The
        // removed string now belongs to last, which releases it.
        String last = v.swap_remove(0);
        EXPECT_EQ(std_string(last), "0");
        EXPECT_EQ(std_string(v[0]), "8888");
    }
    // Nine texts and the vector's block, each released exactly once.
    EXPECT_EQ(counts.allocs, 10u);
    EXPECT_EQ(counts.deallocs, 10u);
}

TEST(StringClone, ExactCapacityAndBufferReuse) {
    alloc_counter::Scope scope;
    String empty;
    // An empty string owns no block, so its clone must not ask for one.
    String e2 = empty.clone();
    EXPECT_EQ(e2.capacity(), 0u);
    EXPECT_EQ(counts.markers + counts.allocs, 0u);

    String src = String::from("hello");
    String big = String::with_capacity(64);
    big.push_str("previous contents");
    const u8* buf = big.as_ptr();
    // Five bytes fit into 64, so the text is overwritten in place and the buffer and its capacity
    // are kept.
    big.clone_from(src);
    EXPECT_EQ(std_string(big), "hello");
    EXPECT_EQ(big.as_ptr(), buf);
    EXPECT_EQ(big.capacity(), 64u);
    // Source and target are the same string here; the text must not be cleared before it is read.
    big.clone_from(big);
    EXPECT_EQ(std_string(big), "hello");

    String small;
    // Without room, clone_from grows by the usual rule and lands on the minimum of 8. clone()
    // allocates exactly the length, 11 below.
    small.clone_from(src);
    EXPECT_EQ(std_string(small), "hello");
    EXPECT_EQ(small.capacity(), 8u);

    src.push_str(" world");
    String c = src.clone();
    EXPECT_EQ(c.capacity(), 11u);
    EXPECT_EQ(std_string(c), "hello world");
}

TEST(StringBoxed, ShrinksToTheLength) {
    String s = String::with_capacity(8);
    s.push_str("abc");
    // Opened after the string is built, so the shrink from 8 bytes to 3 is the only reallocation
    // counted.
    alloc_counter::Scope scope;
    {
        auto b = s.into_boxed_str();
        EXPECT_EQ(b.len(), 3u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 3), "abc");
        EXPECT_EQ(counts.reallocs, 1u);
        EXPECT_EQ(counts.last_size, 3u);
    }
    EXPECT_EQ(counts.deallocs, 1u);  // the box releases its 3 bytes
    String e = String::with_capacity(5);
    // With length 0 there is nothing to keep: the 5-byte block is freed instead of shrunk, and the
    // box holds the alignment, 1, as its pointer.
    auto eb = e.into_boxed_str();
    EXPECT_EQ(reinterpret_cast<usize>(eb.data()), 1u);
    EXPECT_EQ(counts.deallocs, 2u);
}

// Boxed text back into a String takes the block over; its clone is one
// allocation of exactly the length.
TEST(StringBoxed, FromBoxTakesOverAndCloneIsExact) {
    String s = String::from("boxed");
    auto b = s.into_boxed_str();
    const u8* p = b.data();
    alloc_counter::Scope scope;
    auto c = alloc::boxed::clone_str(b);
    EXPECT_EQ(counts.allocs, 1u);
    EXPECT_EQ(counts.last_size, 5u);
    EXPECT_EQ(counts.last_align, 1u);
    EXPECT_NE(c.data(), p);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data()), c.len()), "boxed");

    // The box records only a length, so that becomes the capacity. The pointer is unchanged and
    // nothing is allocated or freed.
    String back = String::from(static_cast<alloc::boxed::Box<u8[]>&&>(b));
    EXPECT_EQ(back.as_ptr(), p);
    EXPECT_EQ(back.capacity(), 5u);
    EXPECT_EQ(std_string(back), "boxed");
    EXPECT_EQ(counts.allocs, 1u);
    EXPECT_EQ(counts.deallocs, 0u);

    // Empty text makes the round trip, and is cloned, without any block, so allocs stays at 1.
    String empty = String::from(String().into_boxed_str());
    EXPECT_EQ(empty.capacity(), 0u);
    EXPECT_EQ(std_string(empty), "");
    EXPECT_EQ(alloc::boxed::clone_str(String().into_boxed_str()).len(), 0u);
    EXPECT_EQ(counts.allocs, 1u);
}

TEST(StringFromUtf8, ValidBytesMoveInvalidComeBack) {
    Vec<u8> v = vec_of("h\xC3\xA9llo");
    const u8* p = v.as_ptr();
    auto ok = String::from_utf8(static_cast<Vec<u8>&&>(v));
    ASSERT_TRUE(ok.is_ok());
    // The same pointer shows that valid bytes become the string without a copy.
    EXPECT_EQ(ok.value().as_ptr(), p);

    // E2 82 starts a three-byte character that is cut off. The vector comes back inside the error,
    // unchanged, so the caller can still use its bytes.
    Vec<u8> bad = vec_of("ab\xE2\x82");
    const u8* bp = bad.as_ptr();
    auto err = String::from_utf8(static_cast<Vec<u8>&&>(bad));
    ASSERT_TRUE(err.is_err());
    EXPECT_EQ(err.error().bytes.as_ptr(), bp);
    EXPECT_EQ(err.error().bytes.len(), 4u);
    // The index is where the valid part ends: a and b are bytes 0 and 1.
    EXPECT_EQ(fmt_test::run(&core::fmt::Display<alloc::string::FromUtf8Error>::fmt, &err.error(),
                            {core::fmt::DEFAULT_OPTIONS, 0, 0}),
              "incomplete utf-8 byte sequence from index 2");
    alloc_counter::Scope scope;
    String lossy = err.error().into_utf8_lossy();
    EXPECT_EQ(std_string(lossy), "ab" + FFFD);
    EXPECT_EQ(counts.first_size, 4u);  // the byte count; the U+FFFD then grows it
    EXPECT_EQ(counts.deallocs, 1u);    // the error's vector
}

TEST(StringLossy, ReplacementAndBorrowing) {
    struct Case {
        const char* name;
        std::string in, want;
        bool borrowed;
    };
    // A sequence that is cut short but valid so far becomes one U+FFFD, as for E2 82 and F0 9F 98.
    // After F0 the second byte must be at least 90, so in F0 80 80 each byte is bad on its own and
    // three replacements follow.
    const Case cases[] = {
        {"valid", "abc", "abc", true},
        {"empty", "", "", true},
        {"one bad byte", "a\xFF" "b", "a" + FFFD + "b", false},
        {"cut-off sequence", "\xE2\x82", FFFD, false},
        {"bad second byte", "\xF0\x80\x80", FFFD + FFFD + FFFD, false},
        {"trailing cut", "ok\xF0\x9F\x98", "ok" + FFFD, false},
    };
    for (const Case& c : cases) {
        alloc_counter::Scope scope;
        Cow<core::Str> cow = String::from_utf8_lossy(bytes(c.in));
        EXPECT_EQ(std_string(cow.as_str()), c.want) << c.name;
        EXPECT_EQ(cow.is_borrowed(), c.borrowed) << c.name;
        if (c.borrowed) {
            // For empty input the pointer is compared with itself, so where an empty result points
            // is left open.
            EXPECT_EQ(cow.as_str().ptr, c.in.empty() ? cow.as_str().ptr : bytes(c.in).ptr) << c.name;
            EXPECT_EQ(counts.markers + counts.allocs, 0u) << c.name;
        }
    }
    // The first buffer is sized to the input, as the a, 0xFF, b case shows.
    alloc_counter::Scope scope;
    Cow<core::Str> owned = String::from_utf8_lossy(bytes("a\xFF" "b"));
    EXPECT_EQ(counts.allocs, 1u);
    EXPECT_EQ(counts.first_size, 3u);
    // Borrowed form: capacity word of all ones, then pointer and length.
    std::string abc = "abc";
    Cow<core::Str> b = String::from_utf8_lossy(bytes(abc));
    usize words[3];
    std::memcpy(words, &b, sizeof(words));
    // No real capacity can be all ones, since a buffer is limited to less than 2^63 bytes, so this
    // value can mark the borrowed form.
    EXPECT_EQ(words[0], ~usize{0});
    EXPECT_EQ(words[1], reinterpret_cast<usize>(abc.data()));
    EXPECT_EQ(words[2], 3u);
}

TEST(StringLossy, OwnedVectorIsReusedWhenValid) {
    Vec<u8> v = vec_of("fine");
    const u8* p = v.as_ptr();
    String s = String::from_utf8_lossy_owned(static_cast<Vec<u8>&&>(v));
    // A valid vector is taken over as it is. The one below has a bad byte, so its text must be
    // rebuilt.
    EXPECT_EQ(s.as_ptr(), p);
    String t = String::from_utf8_lossy_owned(vec_of("x\x80"));
    EXPECT_EQ(std_string(t), "x" + FFFD);
}

std::string render_utf16_error(const alloc::string::FromUtf16Error& e) {
    return fmt_test::run(&core::fmt::Display<alloc::string::FromUtf16Error>::fmt, &e,
                         {core::fmt::DEFAULT_OPTIONS, 0, 0});
}

TEST(StringUtf16, StrictAndLossyUnits) {
    struct Case {
        const char* name;
        std::vector<u16> units;
        const char* strict;  // null: lone surrogate
        std::string lossy;
    };
    // The pair combines to 0x10000 + (0x34 << 10) + 0x11E = U+1D11E. A lead without its trail is
    // replaced alone, so the a behind it is still decoded.
    const Case cases[] = {
        {"pair", {0xD834, 0xDD1E}, "\xF0\x9D\x84\x9E", "\xF0\x9D\x84\x9E"},
        {"lone lead", {0xD834}, nullptr, FFFD},
        {"lone trail", {0xDD1E}, nullptr, FFFD},
        {"lead then ascii", {0xD834, 0x0061}, nullptr, FFFD + "a"},
        {"bmp", {0x0068, 0x00E9, 0x20AC}, "h\xC3\xA9\xE2\x82\xAC", "h\xC3\xA9\xE2\x82\xAC"},
        {"empty", {}, "", ""},
    };
    for (const Case& c : cases) {
        core::Slice<u16> u{c.units.data(), c.units.size()};
        auto r = String::from_utf16(u);
        if (c.strict) {
            ASSERT_TRUE(r.is_ok()) << c.name;
            EXPECT_EQ(std_string(r.value()), c.strict) << c.name;
        } else {
            ASSERT_TRUE(r.is_err()) << c.name;
            EXPECT_EQ(render_utf16_error(r.error()), "invalid utf-16: lone surrogate found") << c.name;
        }
        EXPECT_EQ(std_string(String::from_utf16_lossy(u)), c.lossy) << c.name;
        // The same units as bytes in both orders, from an odd address too.
        alignas(2) u8 be[32], le[32];
        // The big-endian copy starts at index 1 of an even-aligned array, which makes its address
        // odd; the little-endian copy starts at an even one.
        for (usize k = 0; k < c.units.size(); k++) {
            be[1 + 2 * k] = static_cast<u8>(c.units[k] >> 8);
            be[2 + 2 * k] = static_cast<u8>(c.units[k]);
            le[2 * k] = static_cast<u8>(c.units[k]);
            le[2 * k + 1] = static_cast<u8>(c.units[k] >> 8);
        }
        core::Slice<u8> bes{be + 1, 2 * c.units.size()}, les{le, 2 * c.units.size()};
        EXPECT_EQ(std_string(String::from_utf16be_lossy(bes)), c.lossy) << c.name;
        EXPECT_EQ(std_string(String::from_utf16le_lossy(les)), c.lossy) << c.name;
        // The strict byte forms must accept exactly the inputs that the unit form accepts.
        EXPECT_EQ(String::from_utf16be(bes).is_ok(), c.strict != nullptr) << c.name;
        EXPECT_EQ(String::from_utf16le(les).is_ok(), c.strict != nullptr) << c.name;
    }
}

TEST(StringUtf16, OddByteCounts) {
    // Three bytes are one whole unit, the a, and one left over. The strict form rejects them all;
    // the lossy one keeps the a and turns the leftover byte into one U+FFFD.
    const u8 odd_be[] = {0x00, 0x61, 0x00};
    auto r = String::from_utf16be({odd_be, 3});
    ASSERT_TRUE(r.is_err());
    EXPECT_EQ(render_utf16_error(r.error()), "invalid utf-16: odd number of bytes");
    EXPECT_EQ(std_string(String::from_utf16be_lossy({odd_be, 3})), "a" + FFFD);
    const u8 odd_le[] = {0x61, 0x00, 0x62};
    EXPECT_TRUE(String::from_utf16le({odd_le, 3}).is_err());
    EXPECT_EQ(std_string(String::from_utf16le_lossy({odd_le, 3})), "a" + FFFD);
    // "a" little-endian from an even and from an odd start address.
    alignas(2) u8 buf[4] = {0x61, 0x00, 0x61, 0x00};
    // Only the two bytes from index 1 are passed; a 0xEE on either side would spoil the result if
    // it were read.
    alignas(2) u8 shifted[4] = {0xEE, 0x61, 0x00, 0xEE};
    EXPECT_EQ(std_string(String::from_utf16le({buf, 2}).value()), "a");
    EXPECT_EQ(std_string(String::from_utf16le({shifted + 1, 2}).value()), "a");
    // Padded error text.
    alloc::string::FromUtf16Error e{1};
    // Precision 14 cuts the message after \"invalid utf-16\", the part that both error texts
    // share.
    EXPECT_EQ(fmt_test::run(&core::fmt::Display<alloc::string::FromUtf16Error>::fmt, &e,
                            {core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_HAS_PRECISION, 0, 14}),
              "invalid utf-16");
}

TEST(StringDrain, RemovesTheWholeRange) {
    {
        // The drain gets a block of its own because the bytes behind the range are moved down when
        // it is destroyed. Here \"def\" closes the gap left by \"bc\".
        String s = String::from("abcdef");
        { auto d = s.drain(1, 3, KELM_HERE()); }
        EXPECT_EQ(std_string(s), "adef");
    }
    {
        String s = String::from("ab\xC3\xA9" "cd");
        {
            // The range covers three bytes, the two of U+00E9 and the c.
            auto d = s.drain(2, 5, KELM_HERE());
            usize lo;
            core::option::Option<usize> hi;
            d.size_hint(&lo, &hi);
            // Three bytes hold at least one character, as none is longer than four bytes, and at
            // most three.
            EXPECT_EQ(lo, 1u);
            EXPECT_EQ(*hi, 3u);
            u32 c;
            ASSERT_TRUE(d.next(&c));
            EXPECT_EQ(c, 0xE9u);
            EXPECT_EQ(std_string(d.as_str()), "c");
        }
        // The c was never read from the drain, yet it is removed with the rest of the range.
        EXPECT_EQ(std_string(s), "abd");
    }
    {
        String s = String::from("xyz");
        { auto d = s.drain(1, 3, KELM_HERE()); }  // to the end: only the length changes
        EXPECT_EQ(std_string(s), "x");
    }
}

TEST(StringRetain, KeepsMatchingCharactersAndStaysValidWhenThePredicatePanics) {
    String s = String::from("h\xC3\xA9llo w\xC3\xB6rld");
    s.retain([](u32 c) { return c != 'l' && c != 0xE9; });
    EXPECT_EQ(std_string(s), "ho w\xC3\xB6rd");

    // Examined "ab\xC3\xA9c", deleted "b": the length becomes 4.
    String t = String::from("ab\xC3\xA9" "cdef");
    std::string msg = text_test::panic_text([&] {
        t.retain([](u32 c) {
            if (c == 'd') {
                // The text is static, so it is still there when the panic message is read after
                // unwinding.
                static const char m[] = "stop";
                core::panicking::panic(reinterpret_cast<const u8*>(m), 4, KELM_HERE());
            }
            return c != 'b';
        });
    });
    EXPECT_EQ(msg, "stop");
    // The predicate panicked at d, so \"def\" was never decided on and is dropped as well. What
    // remains is a, the two bytes of U+00E9 and c, whole characters only.
    EXPECT_EQ(std_string(t), "a\xC3\xA9" "c");
}

TEST(StringDrain, InvalidRangePanicsAsASlice) {
    String s = String::from("h\xC3\xA9llo");
    // The character U+00E9 fills bytes 1 and 2, so 2 would cut it in half. Both bad ranges are
    // refused before anything is changed, as the last check shows.
    EXPECT_EQ(text_test::panic_text([&] { s.drain(0, 2, KELM_HERE()); }),
              "end byte index 2 is not a char boundary; it is inside '\xC3\xA9' (bytes 1..3 of string)");
    EXPECT_EQ(text_test::panic_text([&] { s.drain(3, 9, KELM_HERE()); }),
              "end byte index 9 is out of bounds for string of length 6");
    EXPECT_EQ(std_string(s), "h\xC3\xA9llo");
}

TEST(StringExtend, PiecesWithOneReservation) {
    String s = String::from("a");
    // The pieces add 2 + 0 + 2 + 8 = 12 bytes. Summed up first, they need one growth from 1 to 13;
    // reserving piece by piece could reallocate more than once.
    core::Str pieces[] = {core::Str("bc"), core::Str(""), core::Str("\xC3\xA9"), core::Str("defghijk")};
    alloc_counter::Scope scope;
    s.extend_strs({pieces, 4});
    EXPECT_EQ(std_string(s), "abc\xC3\xA9" "defghijk");
    EXPECT_EQ(counts.reallocs, 1u);
    EXPECT_EQ(s.capacity(), 13u);
}

TEST(StringForms, DisplayDebugAndDrain) {
    String s = String::from("a\"b");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"[{:>5}] {:?}">(s, s)), "[  a\"b] \"a\\\"b\"");
    String t = String::from("wxyz");
    auto d = t.drain(2, 4, KELM_HERE());
    // A drain prints what it has yet to yield, here its whole range, and not the rest of the
    // string.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(d)), "Drain(\"yz\")");
    // The string is a temporary, so the iterator has to own the buffer it reads from.
    auto chars = String::from("\xC3\xA9xy").into_chars();
    u32 c;
    ASSERT_TRUE(chars.next(&c));
    EXPECT_EQ(c, 0xE9u);
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?}">(chars)), "IntoChars(\"xy\")");
    Vec<u8> v = vec_of("hi");
    // The x flag prints the elements in hexadecimal: 104 is 68 and 105 is 69.
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:?} {:x?}">(v, v)), "[104, 105] [68, 69]");
}

}  // namespace

namespace {

// A string's drop frees its buffer through the allocator entry points,
// which the program may replace: a panic there unwinds out of the drop.
TEST(String, PanickingDeallocUnwindsOutOfTheDrop) {
    alloc_counter::Scope scope;
    // The string is destroyed as the lambda ends, while the panic can still be caught outside. In
    // C++ an exception that leaves a destructor ends the program unless that destructor is
    // declared as allowed to throw, so String's must be.
    EXPECT_EQ(text_test::panic_text([] {
                  String s = String::from("on the heap");
                  // Set only once the string exists, so that its own release is the call that
                  // panics.
                  alloc_counter::panic_after_dealloc = true;
              }),
              "dealloc panicked");
}

}  // namespace
