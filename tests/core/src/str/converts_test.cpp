// The UTF-8 validator: the error table, the Display texts, and agreement
// with a plain byte-by-byte reference over random and adversarial inputs at
// every alignment.
#include <core/str/converts.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fmt_sink.hpp"

using core::str::error::Utf8Error;

namespace {

// Runs the UTF-8 validator and a slow byte-by-byte decoder over the same bytes and compares what
// they report in one common form. validate() flattens the library's result into an Outcome and
// reference() builds an Outcome directly, so the defaulted equality and the stream operator can
// compare and print both. Equality also looks at the two number fields after a success, so both
// functions set them to zero there. A table with literal expectations anchors the rules; the
// agreement tests then vary alignment, padding, damage and random content.
struct Outcome {
    bool ok;
    u64 valid_up_to;
    int invalid_len;  // -1 when absent
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    if (o.ok) return os << "ok";
    return os << "err(" << o.valid_up_to << ", " << o.invalid_len << ")";
}

Outcome validate(const u8* p, usize n) {
    auto r = core::str::converts::from_utf8({p, n});
    if (r.is_ok()) {
        // An accepted text must be a view of the very bytes passed in, so the pointer and length
        // are compared, not the content.
        EXPECT_EQ(r.value().ptr, p);
        EXPECT_EQ(r.value().len, n);
        return {true, 0, 0};
    }
    const Utf8Error& e = r.error();
    // An absent length means the input ended inside a character that was well formed so far. It
    // becomes -1 to stay apart from the real lengths 1 to 3: "ab\xC3" gives {false, 2, -1}.
    return {false, e.valid_prefix_len, e.invalid_len.is_some() ? int(*e.invalid_len) : -1};
}

Outcome validate(const std::string& s) { return validate(reinterpret_cast<const u8*>(s.data()), s.size()); }

// The rules written out once, one byte at a time, with no fast path.
Outcome reference(const u8* p, usize n) {
    usize i = 0;
    while (i < n) {
        u8 b = p[i];
        // C0 and C1 could only begin overlong forms and F5 upward would pass U+10FFFF, so they get
        // width 0, as do stray continuation bytes 80 to BF.
        usize w = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (w == 0) return {false, i, 1};
        if (w == 1) {
            i++;
            continue;
        }
        // The lead narrows the range of the second byte only. E0 and F0 raise the low end against
        // overlong forms, ED lowers the top against surrogates, and F4 lowers it to stop at
        // U+10FFFF. For ED A0 80, A0 is above 9F, so the length is 1.
        u8 lo = 0x80, hi = 0xBF;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
        for (usize k = 1; k < w; k++) {
            // The end is tested one byte at a time, after the earlier bytes have passed, so a bad
            // byte wins over a cut: F0 80 reports length 1 although it is also too short.
            if (i + k >= n) return {false, i, -1};
            u8 c = p[i + k];
            bool good = k == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF);
            // k counts the good bytes before the bad one, lead included. The bad byte stays
            // outside the sequence: E2 82 41 gives length 2, and 41 is still free to start a
            // character.
            if (!good) return {false, i, int(k)};
        }
        i += w;
    }
    return {true, 0, 0};
}

TEST(Utf8Validation, ErrorTable) {
    struct Case {
        const char* name;
        std::string bytes;
        Outcome want;
    };
    const Case cases[] = {
        {"empty", "", {true, 0, 0}},
        {"ascii and every width", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", {true, 0, 0}},
        {"largest scalar", "\xF4\x8F\xBF\xBF", {true, 0, 0}},
        {"overlong C0", "\xC0\x80", {false, 0, 1}},
        {"overlong C1", "\xC1\xBF", {false, 0, 1}},
        {"overlong E0", "\xE0\x80\x80", {false, 0, 1}},
        {"surrogate", "\xED\xA0\x80", {false, 0, 1}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {false, 0, 1}},
        {"F5", "\xF5", {false, 0, 1}},
        {"lone continuation", "\x80", {false, 0, 1}},
        {"cut two-byte", "ab\xC3", {false, 2, -1}},
        {"cut three-byte", "ab\xE2\x82", {false, 2, -1}},
        {"bad third byte", "ab\xE2\x82\x41", {false, 2, 2}},
        {"bad fourth byte", "\xF0\x9F\x98\x41", {false, 0, 3}},
        {"cut four-byte", "\xF0\x9F\x98", {false, 0, -1}},
        {"bad second of two", "x\xC3\x41", {false, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(validate(c.bytes), c.want) << c.name;
}

TEST(Utf8Validation, OneBadByteInAsciiAtEveryAlignment) {
    alignas(8) u8 buf[80];
    for (usize shift = 0; shift < 8; shift++) {
        u8* p = buf + shift;
        std::memset(p, 'a', 64);
        p[40] = 0xFF;
        // The index counts from p, not from buf, so it stays 40 at each shift. The largest shift
        // ends at byte 71 of the 80.
        EXPECT_EQ(validate(p, 64), (Outcome{false, 40, 1})) << "shift " << shift;
    }
}

TEST(Utf8Validation, DisplayTexts) {
    Utf8Error invalid{0, u8{1}};
    Utf8Error incomplete{2, core::option::None};
    // A width of 80 would pad either message if it were honoured. The expected texts carry no
    // padding, so this Display has to ignore the width.
    core::fmt::FormattingOptions wide{core::fmt::DEFAULT_OPTIONS | core::fmt::OPT_HAS_WIDTH, 80, 0};
    EXPECT_EQ(fmt_test::run(&core::fmt::Display<Utf8Error>::fmt, &invalid, wide),
              "invalid utf-8 sequence of 1 bytes from index 0");
    EXPECT_EQ(fmt_test::run(&core::fmt::Display<Utf8Error>::fmt, &incomplete, wide),
              "incomplete utf-8 byte sequence from index 2");
}

// Every position of a non-ASCII sequence relative to the 16-byte blocks and
// the 8-byte alignment of the fast path: ASCII padding of every length,
// then one sequence (valid, cut or broken), then ASCII.
TEST(Utf8Validation, AgreesWithReferenceAroundBlockBoundaries) {
    const std::string seqs[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x82", "\xF0\x9F",
                                "\xED\xA0\x80", "\x80", "\xFF", "\xE0\x9F\x80", "\xF4\x90\x80\x80"};
    alignas(16) u8 buf[128];
    for (usize shift = 0; shift < 8; shift++) {
        for (usize pad = 0; pad < 40; pad++) {
            for (const std::string& s : seqs) {
                // With 0 the sequence ends the input, with 1 a single byte follows it, and with 17
                // more than a whole 16-byte block does. The longest input, 7 + 39 + 4 + 17 = 67
                // bytes, fits the buffer.
                for (usize after : {0, 1, 17}) {
                    usize n = 0;
                    u8* p = buf + shift;
                    for (usize k = 0; k < pad; k++) p[n++] = 'x';
                    for (char ch : s) p[n++] = static_cast<u8>(ch);
                    for (usize k = 0; k < after; k++) p[n++] = 'y';
                    ASSERT_EQ(validate(p, n), reference(p, n)) << "shift " << shift << " pad " << pad;
                }
            }
        }
    }
}

// Runs of characters of one width, with one byte of the run replaced or the
// run cut short: the error names the lead of the broken character, wherever
// in the run it stands and whatever width follows.
TEST(Utf8Validation, AgreesWithReferenceInsideRunsOfOneWidth) {
    const std::string chars[] = {"\xD0\x9F", "\xE6\x97\xA5", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                 "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
    const u8 bad[] = {0x41, 0x7F, 0xC0, 0x9F, 0xA0, 0x8F, 0x90};
    for (const std::string& c : chars) {
        for (usize count = 1; count <= 5; count++) {
            std::string run;
            for (usize k = 0; k < count; k++) run += c;
            for (const std::string& tail : {std::string(), std::string("z"), std::string("\xC3\xA9")}) {
                const std::string whole = run + tail;
                // This expectation does not come from reference(), so a mistake shared by both
                // functions would still show here.
                ASSERT_TRUE(validate(whole).ok) << "clean run of " << count;
                for (usize at = 0; at < run.size(); at++) {
                    for (u8 b : bad) {
                        std::string s = whole;
                        // The result may still be valid, as when 9F lands on the second byte of D0
                        // 9F, so the expected outcome comes from reference() and is not assumed to
                        // be an error.
                        s[at] = static_cast<char>(b);
                        ASSERT_EQ(validate(s), reference(reinterpret_cast<const u8*>(s.data()), s.size()))
                            << count << " chars of width " << c.size() << ", byte " << at << " set to " << int(b);
                    }
                    // Here at serves as a length: 0 gives the empty input, and a multiple of the
                    // width gives a shorter valid run. Other values cut a character.
                    std::string cut = run.substr(0, at);
                    ASSERT_EQ(validate(cut), reference(reinterpret_cast<const u8*>(cut.data()), cut.size()))
                        << count << " chars of width " << c.size() << " cut at " << at;
                }
            }
        }
    }
}

TEST(Utf8Validation, AgreesWithReferenceOnRandomInput) {
    // The fixed seed repeats the same inputs on each run, so a reported round number can be
    // reproduced.
    std::mt19937_64 rng(12345);
    // Mostly ASCII with sprinkled lead and continuation bytes, so that both
    // the block loop and the multi-byte rules are exercised.
    const u8 alphabet[] = {'a', 'b', 'c', ' ', 0x7F, 0x80, 0xBF, 0x9F, 0xA0, 0x8F, 0x90, 0xC2, 0xDF, 0xE0,
                           0xED, 0xEF, 0xF0, 0xF4, 0xC0, 0xF5, 0xFF};
    // The longest input has 255 bytes and the largest shift is 7, so at most 262 bytes are
    // touched.
    alignas(8) u8 buf[300];
    for (int round = 0; round < 20000; round++) {
        usize n = rng() % 256;
        usize shift = rng() % 8;
        u8* p = buf + shift;
        bool ascii_heavy = round % 2 == 0;
        for (usize k = 0; k < n; k++) {
            u64 r = rng();
            // The low four bits decide between 'q' and the alphabet, and the bits from 8 up choose
            // the entry, so the two choices use separate bits. Even rounds are about fifteen
            // sixteenths 'q'; odd rounds draw only from the alphabet.
            p[k] = (ascii_heavy && r % 16 != 0) ? 'q' : alphabet[(r >> 8) % sizeof(alphabet)];
        }
        ASSERT_EQ(validate(p, n), reference(p, n)) << "round " << round;
    }
    // Valid random text built from scalars must pass.
    for (int round = 0; round < 2000; round++) {
        std::string s;
        usize chars = rng() % 64;
        for (usize k = 0; k < chars; k++) {
            u32 c = static_cast<u32>(rng() % 0x110000);
            // Surrogates are not scalars and have no valid UTF-8 form, so they are swapped for a
            // plain letter to keep the text valid.
            if (c >= 0xD800 && c <= 0xDFFF) c = 'S';
            u8 enc[4];
            usize m = core::fmt::encode_utf8_raw(c, enc);
            // enc has no terminator and c may be 0, so the byte count must be passed along.
            s.append(reinterpret_cast<const char*>(enc), m);
        }
        ASSERT_TRUE(validate(s).ok) << "round " << round;
    }
}

}  // namespace
