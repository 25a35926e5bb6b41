// Case conversion of texts: the final-sigma rule, multi-character mappings,
// the ASCII block path and its fallback, and the capacity reserved.
#include <alloc/str.hpp>
#include <core/fmt.hpp>
#include <core/unicode/unicode_data/conversions.hpp>

#include <gtest/gtest.h>

#include <string>
#include <std_text.hpp>

namespace {

std::string str(const alloc::string::String& s) { return kelm_test::std_string(s); }
// The view borrows the string's bytes, so the string has to outlive it.
core::Str in(const std::string& s) { return core::Str(s.data(), s.size()); }

// These are U+03A3, U+03C3 and U+03C2, then capital and small alpha and beta, two bytes each in
// UTF-8.
const std::string SIGMA = "\xCE\xA3", sigma = "\xCF\x83", final_sigma = "\xCF\x82", ALPHA = "\xCE\x91",
                  alpha = "\xCE\xB1", BETA = "\xCE\x92", beta = "\xCE\xB2";

TEST(StrCase, LowerWithFinalSigma) {
    struct Case {
        const char* name;
        std::string text, want;
    };
    // Sigma takes its final form when a cased letter stands before it and none after, looking past
    // ignorable characters such as the apostrophe, colon, full stop and combining marks. So in the
    // apostrophe case beta is found behind the mark and sigma stays plain, and a combining mark
    // alone in front does not count as a letter. Literals are split after some escapes because a
    // following letter such as F would be read as another hex digit.
    const Case cases[] = {
        {"alpha sigma", ALPHA + SIGMA, alpha + final_sigma},
        {"sigma alone", SIGMA, sigma},
        {"sigma then alpha", SIGMA + ALPHA, sigma + alpha},
        {"alpha sigma full stop", ALPHA + SIGMA + ".", alpha + final_sigma + "."},
        {"alpha sigma apostrophe beta", ALPHA + SIGMA + "'" + BETA, alpha + sigma + "'" + beta},
        {"combining mark, sigma", "\xCC\x81" + SIGMA, "\xCC\x81" + sigma},
        {"latin A, sigma", "A" + SIGMA, "a" + final_sigma},
        {"ignorable between", "A:" + SIGMA + "'", "a:" + final_sigma + "'"},
        {"word end, space", ALPHA + SIGMA + " " + ALPHA, alpha + final_sigma + " " + alpha},
        {"U+0130", "\xC4\xB0", "i\xCC\x87"},
        {"U+023A grows", "\xC8\xBA", "\xE2\xB1\xA5"},
        {"U+1E9E", "\xE1\xBA\x9E", "\xC3\x9F"},
        {"U+10400", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
        {"U+20000 unchanged", "\xF0\xA0\x80\x80", "\xF0\xA0\x80\x80"},
        {"17 bytes, last capital", "abcdefghijklmnopQ", "abcdefghijklmnopq"},
        {"block with one non-ASCII", "ABCDE\xC3\x89" "FGHIJKLMNOPQRS", "abcde\xC3\xA9" "fghijklmnopqrs"},
        {"ASCII edges", "@AZ[`az{", "@az[`az{"},
        {"grown, then a long ASCII run", "\xC8\xBA\xC8\xBA" "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         "\xE2\xB1\xA5\xE2\xB1\xA5" "abcdefghijklmnopqrstuvwxyz"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        auto got = alloc::str::to_lowercase(in(c.text));
        EXPECT_EQ(str(got), c.want) << c.name;
        // The buffer is reserved at the input's byte length and keeps that size unless the result
        // outgrows it. U+1E9E shrinks from 3 bytes to 2 and leaves capacity 3; U+023A grows from 2
        // to 3, so its capacity is not checked.
        if (c.want.size() <= c.text.size()) EXPECT_EQ(got.capacity(), c.text.size()) << c.name;
    }
}

TEST(StrCase, Upper) {
    struct Case {
        const char* name;
        std::string text, want;
    };
    // One character can become up to three: U+0390 goes from 2 bytes to 6, so the ASCII run behind
    // it must land at the output's own offset, not at the input's.
    const Case cases[] = {
        {"sharp s", "\xC3\x9F", "SS"},
        {"U+0149", "\xC5\x89", "\xCA\xBCN"},
        {"U+0390", "\xCE\x90", "\xCE\x99\xCC\x88\xCC\x81"},
        {"U+FB03", "\xEF\xAC\x83", "FFI"},
        {"micro", "\xC2\xB5", "\xCE\x9C"},
        {"sigma stays", SIGMA + "a", SIGMA + "A"},
        {"32 ASCII bytes", "the quick brown fox jumps over 12", "THE QUICK BROWN FOX JUMPS OVER 12"},
        {"ASCII edges", "@AZ[`az{", "@AZ[`AZ{"},
        {"three times longer, then ASCII", "\xCE\x90\xCE\x90" "abcdefghijklmnopqrst",
         "\xCE\x99\xCC\x88\xCC\x81\xCE\x99\xCC\x88\xCC\x81" "ABCDEFGHIJKLMNOPQRST"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(alloc::str::to_uppercase(in(c.text))), c.want) << c.name;
    EXPECT_EQ(alloc::str::to_uppercase("").capacity(), 0u);
}

// Every scalar value in one text: the text conversions agree with the
// character conversions (the sigma here follows U+03A2, which is not cased,
// so it takes its plain lower case).
TEST(StrCase, EveryCharacterAsItsOwnConversion) {
    namespace conv = core::unicode::unicode_data::conversions;
    std::string text, lower, upper;
    auto put = [](std::string& out, u32 c) {
        u8 buf[4];
        out.append(reinterpret_cast<const char*>(buf), core::fmt::encode_utf8_raw(c, buf));
    };
    for (u32 c = 1; c < 0x110000; c++) {
        // Surrogates are not scalar values and have no UTF-8 form.
        if (c >= 0xD800 && c < 0xE000) continue;
        put(text, c);
        conv::Mapped l = conv::to_lower(c), u = conv::to_upper(c);
        // A mapping can hold several characters, and they are appended in order.
        for (usize k = 0; k < l.len(); k++) put(lower, l.chars[k]);
        for (usize k = 0; k < u.len(); k++) put(upper, u.chars[k]);
    }
    // The comparison sits inside EXPECT_TRUE, so a mismatch does not print two texts of over 4 MB.
    EXPECT_TRUE(str(alloc::str::to_lowercase(in(text))) == lower);
    EXPECT_TRUE(str(alloc::str::to_uppercase(in(text))) == upper);
}

TEST(StrCase, WordToTitlecase) {
    struct Case {
        const char* name;
        std::string text, want;
    };
    // The first cased character gets its title form and what follows is lowered; characters before
    // it, like the apostrophe, are passed over. Title form differs from upper case: U+01F3 becomes
    // U+01F2, and sharp s becomes Ss. The sigma after O still sees the O, so it is final.
    const Case cases[] = {
        {"apostrophe hELLO", "'hELLO", "'Hello"},
        {"dz EMAL", "\xC7\xB3" "EMAL", "\xC7\xB2" "emal"},
        {"sharp s A", "\xC3\x9F" "A", "Ssa"},
        {"digits", "2024", "2024"},
        {"empty", "", ""},
        {"final sigma after the first", "O" + SIGMA, "O" + final_sigma},
        {"U+1F80", "\xE1\xBE\x80", "\xE1\xBE\x88"},
    };
    for (const Case& c : cases) EXPECT_EQ(str(alloc::str::word_to_titlecase(in(c.text))), c.want) << c.name;
}

TEST(StrCase, MapUppercaseSigma) {
    std::string s = "A" + SIGMA + "B";
    // The index is the byte offset of the sigma. Here B follows it, so the plain form is returned.
    EXPECT_EQ(alloc::str::map_uppercase_sigma(in(s), 1), 0x3C3u);
    EXPECT_EQ(alloc::str::map_uppercase_sigma(in(SIGMA), 0), 0x3C3u);
    std::string t = "a''" + SIGMA + "..";
    // Looking back from offset 3 skips both apostrophes and finds the a; looking forward finds
    // only full stops, so the form is final.
    EXPECT_EQ(alloc::str::map_uppercase_sigma(in(t), 3), 0x3C2u);
}

}  // namespace
