// Byte-slice utilities: prefix and suffix tests, the in-slice copy with its
// bound checks, the equal-length copy, the gcd, and the Display text of
// GetDisjointMutError.
#include <core/slice.hpp>

#include <gtest/gtest.h>

#include <string>

#include <core/fmt/builder.hpp>

#include "fmt_sink.hpp"
#include "panic_capture.hpp"

using core::ops::range::RangeInclusive;

namespace {

// The slice borrows the string's bytes. A temporary string built from a literal lives until the
// end of the full expression, which is long enough for the calls below.
core::Slice<u8> bytes(const std::string& s) { return {reinterpret_cast<const u8*>(s.data()), s.size()}; }

// Handed to the copy functions as the caller's location; the panic test expects this file and line
// back.
const core::panic::location::Location kCaller{core::Str("caller.kelm"), 7, 9};

TEST(SliceAffixes, StartsAndEndsWith) {
    struct Case {
        const char *s, *needle;
        bool starts, ends;
    };
    // An empty needle matches at both ends, even in an empty string, while a needle longer than
    // the text matches at neither. In "aXa" the same needle matches at both.
    for (Case c : {Case{"", "", true, true}, Case{"abc", "", true, true}, Case{"abc", "ab", true, false},
                   Case{"abc", "bc", false, true}, Case{"abc", "abc", true, true}, Case{"ab", "abc", false, false},
                   Case{"aXa", "a", true, true}}) {
        EXPECT_EQ(core::slice::starts_with(bytes(c.s), bytes(c.needle)), c.starts) << c.s << " / " << c.needle;
        EXPECT_EQ(core::slice::ends_with(bytes(c.s), bytes(c.needle)), c.ends) << c.s << " / " << c.needle;
    }
}

TEST(SliceCopyWithin, MovesTheRangeOrPanicsAtTheCaller) {
    u8 buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 2..=5 is four bytes, so 6 is the highest destination that fits: 6 + 4 = 10, the length. The
    // failing call further down uses 7, which would end at 11.
    core::slice::copy_within({buf, 10}, RangeInclusive<usize>{2, 5, false}, 6, &kCaller);
    const u8 want[10] = {0, 1, 2, 3, 4, 5, 2, 3, 4, 5};
    EXPECT_EQ(0, memcmp(buf, want, 10));
    // Overlapping forward copy.
    core::slice::copy_within({buf, 10}, RangeInclusive<usize>{0, 5, false}, 1, &kCaller);
    // Source 0..=5 and destination 1..=6 overlap. Copying upwards byte by byte would spread the
    // leading 0 over the whole range, so the result shows that the source was read as it stood
    // before the copy.
    const u8 want2[10] = {0, 0, 1, 2, 3, 4, 5, 3, 4, 5};
    EXPECT_EQ(0, memcmp(buf, want2, 10));

    auto p = panic_test::capture_panic(
        [&] { core::slice::copy_within({buf, 10}, RangeInclusive<usize>{2, 5, false}, 7, &kCaller); });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->message, "dest is out of bounds");
    EXPECT_EQ(p->file, "caller.kelm");
    EXPECT_EQ(p->line, 7u);
    // The buffer still holds the earlier result, so the bounds check comes before any byte is
    // moved.
    EXPECT_EQ(0, memcmp(buf, want2, 10));
    // The range is checked before the destination.
    p = panic_test::capture_panic(
        [&] { core::slice::copy_within({buf, 10}, RangeInclusive<usize>{2, 10, false}, 99, &kCaller); });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->message, "range end index 10 out of range for slice of length 10");
}

TEST(SliceCopyFromSlice, EqualLengthsCopyOthersPanicAndCopyNothing) {
    u8 dst[4] = {9, 9, 9, 9};
    const u8 src[4] = {1, 2, 3, 4};
    core::slice::copy_from_slice_impl({dst, 4}, {src, 4}, &kCaller);
    EXPECT_EQ(0, memcmp(dst, src, 4));
    u8 dst2[3] = {9, 9, 9};
    auto p = panic_test::capture_panic([&] { core::slice::copy_from_slice_impl({dst2, 3}, {src, 4}, &kCaller); });
    ASSERT_TRUE(p);
    EXPECT_EQ(p->message, "copy_from_slice: source slice length (4) does not match destination slice length (3)");
    EXPECT_EQ(dst2[0], 9);
}

TEST(SliceAlignToOffsets, Gcd) {
    struct Case {
        usize a, b, g;
    };
    // Zero acts as the neutral operand, so gcd(7, 0) is 7 and gcd(0, 0) is 0. For 4096 and 24 the
    // remainders run 16, 8, 0, which gives 8.
    for (Case c : {Case{12, 18, 6}, Case{18, 12, 6}, Case{7, 0, 7}, Case{0, 7, 7}, Case{0, 0, 0}, Case{17, 5, 1},
                   Case{4096, 24, 8}}) {
        EXPECT_EQ(core::slice::align_to_offsets_::gcd(c.a, c.b), c.g) << c.a << ", " << c.b;
    }
}

TEST(SliceGetDisjointMutError, DisplayPads) {
    using E = core::slice::GetDisjointMutError;
    const E oob{E::IndexOutOfBounds}, overlap{E::OverlappingIndices};
    // The text is 25 characters, so width 30 adds five spaces on the left. The other message has
    // 30, so width 32 puts one star on each side, and precision 8 cuts it to "there we".
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:>30}|">(oob)), "     an index is out of bounds|");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:*^32}">(overlap)), "*there were overlapping indices*");
    EXPECT_EQ(fmt_test::render(core::fmt::format_args<"{:.8}">(overlap)), "there we");
}

}  // namespace
