/*
 * Checks the lower, upper and title case mappings of single code points. Each row holds a mapping
 * function, an input and the whole expected sequence, which is compared with the used part of the
 * returned Mapped. A code point without a mapping must come back as itself.
 */
#include <core/unicode/unicode_data/conversions.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace conv = core::unicode::unicode_data::conversions;

namespace {

// Only the first len() entries belong to the result, so the comparison also checks the length.
std::vector<u32> chars(conv::Mapped m) { return std::vector<u32>(m.chars, m.chars + m.len()); }

TEST(Conversions, FullMappings) {
    struct Case {
        const char* name;
        conv::Mapped (*map)(u32);
        u32 c;
        std::vector<u32> want;
    };
    // Title case is not just upper case: U+00DF gives Ss instead of SS, and U+01C4, U+01C5 and
    // U+01C6 all give U+01C5. From U+0100 on, capital and small letters alternate, so 0x100 maps
    // to 0x101 and 0x101 stays.
    const Case cases[] = {
        {"lower A", conv::to_lower, 'A', {'a'}},
        {"lower U+00C0 (range)", conv::to_lower, 0xC0, {0xE0}},
        {"lower U+00D7 (in the range's gap)", conv::to_lower, 0xD7, {0xD7}},
        {"lower U+0100 (every second)", conv::to_lower, 0x100, {0x101}},
        {"lower U+0101 (other parity)", conv::to_lower, 0x101, {0x101}},
        {"lower U+0130 (multi)", conv::to_lower, 0x130, {0x69, 0x307}},
        {"lower U+1E9E", conv::to_lower, 0x1E9E, {0xDF}},
        {"lower U+10400 (plane 1)", conv::to_lower, 0x10400, {0x10428}},
        {"lower U+03A3 (no context here)", conv::to_lower, 0x3A3, {0x3C3}},
        {"upper U+00B5", conv::to_upper, 0xB5, {0x39C}},
        {"upper U+00DF", conv::to_upper, 0xDF, {'S', 'S'}},
        {"upper U+0149", conv::to_upper, 0x149, {0x2BC, 'N'}},
        {"upper U+0390", conv::to_upper, 0x390, {0x399, 0x308, 0x301}},
        {"upper U+FB03", conv::to_upper, 0xFB03, {'F', 'F', 'I'}},
        {"upper U+1F80", conv::to_upper, 0x1F80, {0x1F08, 0x399}},
        {"title U+00DF", conv::to_title, 0xDF, {'S', 's'}},
        {"title U+01C4", conv::to_title, 0x1C4, {0x1C5}},
        {"title U+01C5", conv::to_title, 0x1C5, {0x1C5}},
        {"title U+01C6", conv::to_title, 0x1C6, {0x1C5}},
        {"title U+01F3", conv::to_title, 0x1F3, {0x1F2}},
        {"title U+1F80", conv::to_title, 0x1F80, {0x1F88}},
        {"title U+FB03", conv::to_title, 0xFB03, {'F', 'f', 'i'}},
        {"title a (upper tables)", conv::to_title, 'a', {'A'}},
        {"title U+0101 (upper tables)", conv::to_title, 0x101, {0x100}},
        {"upper U+0000", conv::to_upper, 0, {0}},
        {"lower U+20000", conv::to_lower, 0x20000, {0x20000}},
        {"upper unassigned U+0378", conv::to_upper, 0x378, {0x378}},
    };
    for (const Case& c : cases) EXPECT_EQ(chars(c.map(c.c)), c.want) << c.name;
}

}  // namespace
