// Character counting: the word-parallel path against a byte loop, at every
// length and alignment around its thresholds.
#include <core/str/count.hpp>
#include <core/str/iter.hpp>

#include <gtest/gtest.h>

#include <random>

namespace {

usize naive(const u8* p, usize n) {
    usize c = 0;
    for (usize i = 0; i < n; i++) c += (p[i] & 0xC0) != 0x80;
    return c;
}

TEST(CountChars, EmptyAndKnownTexts) {
    EXPECT_EQ(core::str::count::do_count_chars(core::Str()), 0u);
    EXPECT_EQ(core::str::iter::Chars::of(core::Str()).count(), 0u);
    core::Str mixed("h\xC3\xA9llo \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80 and some more ascii text");
    EXPECT_EQ(core::str::iter::Chars::of(mixed).count(), 35u);
    EXPECT_EQ(core::str::count::do_count_chars(mixed), 35u);
}

// Bytes that cover continuation and non-continuation lanes; the count only
// looks at the top two bits, so invalid text is fine here.
TEST(CountChars, WordPathMatchesByteLoopForEveryLengthAndAlignment) {
    std::mt19937_64 rng(7);
    alignas(8) static u8 buf[8 + 4096];
    for (usize i = 0; i < sizeof(buf); i++) {
        u64 r = rng();
        buf[i] = static_cast<u8>((r & 3) == 0 ? 0x80 | (r >> 8 & 0x3F) : r >> 16);
    }
    for (usize shift = 0; shift < 8; shift++) {
        const u8* p = buf + shift;
        for (usize n = 0; n < 80; n++) {
            ASSERT_EQ(core::str::count::do_count_chars(core::Str(p, n)), naive(p, n)) << shift << " " << n;
            ASSERT_EQ(core::str::iter::Chars::of(core::Str(p, n)).count(), naive(p, n)) << shift << " " << n;
        }
        // Around the 192-word chunk and the 4-word groups.
        for (usize n : {192 * 8 - 1, 192 * 8, 192 * 8 + 8, 192 * 8 * 2 + 3 * 8 + 5, 4000})
            ASSERT_EQ(core::str::count::do_count_chars(core::Str(p, n)), naive(p, n)) << shift << " " << n;
    }
    // All-character-start bytes: the per-lane sums peak at 192 per chunk.
    static u8 ascii[4096];
    for (u8& b : ascii) b = 'a';
    EXPECT_EQ(core::str::count::do_count_chars(core::Str(ascii, sizeof(ascii))), sizeof(ascii));
}

}  // namespace
