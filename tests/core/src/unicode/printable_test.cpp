/*
 * Spot-checks is_printable against a table of code points and expected answers. Many rows sit on
 * both sides of an edge, such as U+2A6DF and U+2A6E0, so a table entry that is off by one shows
 * up.
 */
#include <core/unicode/printable.hpp>

#include <gtest/gtest.h>

namespace {

TEST(Printable, SpotChecks) {
    struct Case {
        u32 c;
        bool want;
    };
    // Printable is not the same as visible: the combining mark U+0301 counts, while the no-break
    // space U+00A0 and private-use U+E000 do not.
    const Case cases[] = {
        {0x00, false},   {0x1F, false},    {0x20, true},     {0x7E, true},     {0x7F, false},
        {0xA0, false},   {0xA1, true},     {0xAD, false},    {0x301, true},    {0x378, false},
        {0xFFFE, false}, {0xFFFD, true},   {0xE000, false},  {0x1F600, true},  {0x1FA75, true},
        {0x1FAE9, true}, {0x1CC00, true},  {0x1E6C0, true},  {0x2A6DF, true},  {0x2A6E0, false},
        {0x323B0, true}, {0x33479, true},  {0x3347A, false}, {0xE00FF, false}, {0xE0100, true},
        {0xE01EF, true}, {0xE01F0, false}, {0x10FFFF, false},
        // Deep in the run tables, where the walk takes runs in blocks.
        {0x4E00, true},  {0x9FFF, true},   {0xD7A3, true},   {0xD7A4, false},  {0xD800, false},
        {0xF8FF, false}, {0xF900, true},   {0xFEFF, false},  {0xFF01, true},   {0x10FFD, false},
        {0x1D7FF, true}, {0x1F9FF, true},  {0x1FFFD, false},
    };
    for (const Case& c : cases) EXPECT_EQ(core::unicode::printable::is_printable(c.c), c.want) << std::hex << c.c;
}

}  // namespace
