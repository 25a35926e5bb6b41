// The property lookups over the generated tables: the cases that show the
// table schemes at their edges (the full comparison against the Unicode
// data is tools/unicode/gen.mjs verify).
#include <core/unicode/unicode_data.hpp>

#include <gtest/gtest.h>

#include <core/unicode/unicode_data/alphabetic.hpp>
#include <core/unicode/unicode_data/case_ignorable.hpp>
#include <core/unicode/unicode_data/grapheme_extend.hpp>
#include <core/unicode/unicode_data/lowercase.hpp>
#include <core/unicode/unicode_data/lt.hpp>
#include <core/unicode/unicode_data/n.hpp>
#include <core/unicode/unicode_data/uppercase.hpp>

namespace ud = core::unicode::unicode_data;

namespace {

TEST(SkipSearch, AsciiIsLeftToTheCallers) {
    // ASCII letters and digits get false here as well, although they are alphabetic or numeric. A
    // caller must settle values below 0x80 itself and not read this false as an answer.
    for (u32 c = 0; c < 0x80; c++) {
        EXPECT_FALSE(ud::alphabetic::lookup_slow(c)) << c;
        EXPECT_FALSE(ud::case_ignorable::lookup_slow(c)) << c;
        EXPECT_FALSE(ud::grapheme_extend::lookup_slow(c)) << c;
        EXPECT_FALSE(ud::n::lookup_slow(c)) << c;
        EXPECT_FALSE(ud::lt::lookup_slow(c)) << c;
    }
}

TEST(SkipSearch, FirstMembersAndNeighbours) {
    struct Case {
        const char* name;
        bool (*lookup)(u32);
        u32 first;
    };
    // Each value is the first member at or above 0x80. Testing it with the code point before it
    // pins the edge: alphabetic is false at 0xA9 and true at 0xAA.
    const Case cases[] = {
        {"grapheme_extend", ud::grapheme_extend::lookup_slow, 0x300},
        {"case_ignorable", ud::case_ignorable::lookup_slow, 0xA8},
        {"alphabetic", ud::alphabetic::lookup_slow, 0xAA},
        {"n", ud::n::lookup_slow, 0xB2},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.lookup(c.first - 1)) << c.name;
        EXPECT_TRUE(c.lookup(c.first)) << c.name;
    }
    // The bounds the callers test before a lookup enclose every member.
    struct Bounds {
        const char* name;
        bool (*lookup)(u32);
        u32 first, end;
    };
    // The bounds are half-open: FIRST is a member itself and END is one past the last member.
    const Bounds bounds[] = {
        {"grapheme_extend", ud::grapheme_extend::lookup_slow, ud::grapheme_extend::FIRST, ud::grapheme_extend::END},
        {"case_ignorable", ud::case_ignorable::lookup_slow, ud::case_ignorable::FIRST, ud::case_ignorable::END},
        {"alphabetic", ud::alphabetic::lookup_slow, ud::alphabetic::FIRST, ud::alphabetic::END},
        {"n", ud::n::lookup_slow, ud::n::FIRST, ud::n::END},
        {"lt", ud::lt::lookup_slow, ud::lt::FIRST, ud::lt::END},
    };
    for (const Bounds& b : bounds) {
        // Both ends must be members, so the bounds are tight as well as wide enough. Were they too
        // narrow, a caller testing them first would miss members.
        EXPECT_TRUE(b.lookup(b.first)) << b.name;
        EXPECT_TRUE(b.lookup(b.end - 1)) << b.name;
        // Strays are counted, so a wrong bound gives one failure with a total and not one for
        // every code point.
        usize outside = 0;
        for (u32 c = 0; c < 0x110000; c++)
            if ((c < b.first || c >= b.end) && b.lookup(c)) outside++;
        EXPECT_EQ(outside, 0u) << b.name;
    }
    // Across a long stretch boundary and at the top of the code space.
    EXPECT_TRUE(ud::alphabetic::lookup_slow(0x4E00));
    EXPECT_TRUE(ud::alphabetic::lookup_slow(0x323B0));  // first assigned in 17.0 (CJK extension J)
    EXPECT_FALSE(ud::alphabetic::lookup_slow(0x10FFFF));
    EXPECT_TRUE(ud::grapheme_extend::lookup_slow(0xE0100));
    // This is the code point just after the run that ends at U+E01EF, so the search must switch
    // back to false there.
    EXPECT_FALSE(ud::grapheme_extend::lookup_slow(0xE01F0));
    EXPECT_TRUE(ud::n::lookup_slow(0x1D7CE));
}

TEST(Bitset, RangesAndNewLetters) {
    struct Case {
        const char* name;
        bool (*lookup)(u32);
        u32 c;
        bool want;
    };
    // The ASCII letters a and A give false, so these lookups leave ASCII to the caller too. U+00D7
    // is the multiplication sign, a gap among the capitals that start at U+00C0.
    const Case cases[] = {
        {"lower a: below the range", ud::lowercase::lookup, 0x61, false},
        {"lower U+00AA", ud::lowercase::lookup, 0xAA, true},
        {"lower U+00B5", ud::lowercase::lookup, 0xB5, true},
        {"lower U+0295", ud::lowercase::lookup, 0x295, false},
        {"lower U+16EBB (17.0)", ud::lowercase::lookup, 0x16EBB, true},
        {"lower U+1E943", ud::lowercase::lookup, 0x1E943, true},
        {"lower above the range", ud::lowercase::lookup, 0x1EC00, false},
        {"upper A: below the range", ud::uppercase::lookup, 0x41, false},
        {"upper U+00BF", ud::uppercase::lookup, 0xBF, false},
        {"upper U+00C0", ud::uppercase::lookup, 0xC0, true},
        {"upper U+00D7", ud::uppercase::lookup, 0xD7, false},
        {"upper U+16EA0 (17.0)", ud::uppercase::lookup, 0x16EA0, true},
        {"upper U+1F189", ud::uppercase::lookup, 0x1F189, true},
        {"upper above the range", ud::uppercase::lookup, 0x1F400, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lookup(c.c), c.want) << c.name;
}

// A mapping pair whose operation shifts, and one that inverts and rotates,
// decode as the scheme says.
TEST(Bitset, MappingOperations) {
    // Bits 4 to 7 are set; the three mapped words are all derived from this one.
    const u64 canonical[1] = {0x00000000000000F0ull};
    const u8 chunks_map[1] = {0};
    // Each entry serves 64 code points. Index 0 is the canonical word itself, and indexes 1 to 3
    // pass the single canonical word and so select mapping rows 0 to 2.
    const u8 index_chunks[1][16] = {{0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
    // Each pair is a canonical index and an operation byte. Bit 0x40 inverts the word first, bit
    // 0x80 picks a right shift in place of a left rotation, and the low six bits give the
    // distance.
    const u8 mapping[3][2] = {{0, 0x80 | 4}, {0, 0x40 | 8}, {0, 0x40 | 0x80 | 60}};
    auto bit = [&](u32 c) { return ud::bitset_search(chunks_map, index_chunks, canonical, mapping, c); };
    EXPECT_TRUE(bit(4));
    EXPECT_FALSE(bit(3));
    // Code point 64 is bit 0 of the second word: 0xF0 shifted right by 4 is 0x0F.
    EXPECT_TRUE(bit(64 + 0)) << "shift right 4: bits 0..3";
    EXPECT_FALSE(bit(64 + 4));
    // Inverting clears bits 4 to 7 and sets the others, and rotating by 8 moves the cleared ones
    // to 12 to 15.
    EXPECT_FALSE(bit(128 + 12)) << "invert then rotate left 8: bits 12..15 clear";
    EXPECT_TRUE(bit(128 + 0));
    // Bit 63 comes from bit 55 of the inverted word, which is set.
    EXPECT_TRUE(bit(128 + 63));
    EXPECT_TRUE(bit(192 + 3)) << "invert then shift right 60: bits 0..3";
    // After a right shift by 60 only four bits are left, so bit 4 is a zero shifted in.
    EXPECT_FALSE(bit(192 + 4));
}

}  // namespace
