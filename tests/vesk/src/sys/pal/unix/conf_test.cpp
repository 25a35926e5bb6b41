/*
 * Checks the glibc version parser against a table of accepted and rejected strings, then against
 * the version the running C library reports. Each text goes through the parse helpers, which hand
 * its bytes to conf::parse_version. A rejected text comes back as an empty option, so the major
 * and minor numbers are compared just for accepted rows.
 */
#include <vesk/sys/pal/unix/conf.hpp>

#include <gnu/libc-version.h>
#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#pragma push_macro("unix")
#undef unix

namespace {

namespace conf = vesk::sys::pal::unix::conf;

// The length is passed separately, so the terminating null is not part of what gets parsed.
core::option::Option<conf::GlibcVersion> parse(const char* s, usize n) {
    return conf::parse_version(core::Slice<u8>{reinterpret_cast<const u8*>(s), n});
}
core::option::Option<conf::GlibcVersion> parse(const char* s) { return parse(s, strlen(s)); }

TEST(GlibcVersion, ParsesTheFirstTwoPieces) {
    struct Case {
        const char* text;
        bool present;
        usize major, minor;
    } cases[] = {
        {"2.39", true, 2, 39},
        {"2.23", true, 2, 23},
        {"2.36.1", true, 2, 36},
        {"+2.+24", true, 2, 24},
        {"02.024", true, 2, 24},
        {"2.x.9", false, 0, 0},  // the second piece must be digits
        {"2", false, 0, 0},      // no '.'
        {"", false, 0, 0},
        {".39", false, 0, 0},
        {"2.", false, 0, 0},
        {"-2.39", false, 0, 0},
        {"2.39-rc", false, 0, 0},
        {"2.+", false, 0, 0},
        {"18446744073709551616.1", false, 0, 0},  // 2^64 overflows
        {"18446744073709551615.1", true, 18446744073709551615ull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto v = parse(c.text);
        // ASSERT leaves the test on a mismatch, so v is not dereferenced below while empty.
        ASSERT_EQ(v.is_some(), c.present);
        if (c.present) {
            EXPECT_EQ(v->major, c.major);
            EXPECT_EQ(v->minor, c.minor);
        }
    }
    // Not UTF-8 (a lone continuation byte after a valid version).
    EXPECT_TRUE(parse("2.39\x80", 5).is_none());
}

TEST(GlibcVersion, MatchesTheRunningLibrary) {
    auto v = conf::glibc_version();
    ASSERT_TRUE(v.is_some());
    unsigned major = 0, minor = 0;
    // Both numbers must convert; a third piece is ignored, so 2.36.1 reads as 2 and 36, as in the
    // table above.
    ASSERT_EQ(sscanf(gnu_get_libc_version(), "%u.%u", &major, &minor), 2);
    EXPECT_EQ(v->major, major);
    EXPECT_EQ(v->minor, minor);
}

}  // namespace

#pragma pop_macro("unix")
