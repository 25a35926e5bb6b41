// Unicode property lookups and case mapping against ICU over mixed text
// (Latin, Greek, Cyrillic, CJK, emoji), and the printable test over every
// code point.
#include <alloc/str.hpp>
#include <core/unicode/printable.hpp>
#include <core/unicode/unicode_data/alphabetic.hpp>
#include <core/unicode/unicode_data/lowercase.hpp>
#include <core/unicode/unicode_data/uppercase.hpp>

#include <benchmark/benchmark.h>
#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <string>
#include <vector>

#include "peers.hpp"

namespace {

// Mixes one- to four-byte characters with some whose case mapping is irregular: ß uppercases to
// SS, the ﬁ ligature to FI, İ lowercases to an i plus a combining dot, and the Σ ending ΟΔΟΣ is a
// word-final sigma. ǅ is titlecase, so it is neither upper nor lower case.
const char* SAMPLE =
    "The Quick Brown Fox jumps over the lazy dog. Straße GROSS ÉTÉ naïve "
    "Η γρήγορη καφέ ΑΛΕΠΟΥ πηδάει ΟΔΟΣ. Быстрая КОРИЧНЕВАЯ лиса прыгает. "
    "敏捷的棕色狐狸跳过了懒狗。 ﬁne ǅemal İstanbul 🦊🐶 ok. ";

// Appends whole samples until the text holds at least 4096 bytes. It may run past that size, but
// it never cuts a character in half, which code_points relies on.
std::string text() {
    std::string s;
    while (s.size() < 4096) s += SAMPLE;
    return s;
}

// Decodes UTF-8 without validating it. The lead byte alone decides how many bytes are read, so the
// input must be well formed and end on a character boundary.
std::vector<u32> code_points(const std::string& s) {
    std::vector<u32> out;
    for (usize i = 0; i < s.size();) {
        u8 b = static_cast<u8>(s[i]);
        usize n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The shift leaves just the payload bits of the lead byte. For ß (C3 9F) n is 2, the mask
        // is 0x1F and c starts as 3; the continuation byte then gives (3 << 6) | 0x1F = 0xDF.
        u32 c = n == 1 ? b : b & (0x7F >> n);
        for (usize k = 1; k < n; k++) c = (c << 6) | (static_cast<u8>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Shared loop of the text lookups. Decoding happens before the timed loop, so only calls of f are
// measured. Summing the results and handing over the sum keeps the compiler from dropping the
// calls. The item count is in code points, not bytes.
template <class F>
void lookups(benchmark::State& st, F f) {
    auto cps = code_points(text());
    for (auto _ : st) {
        usize n = 0;
        for (u32 c : cps) n += f(c);
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * cps.size()));
}

// The library's lookups leave ASCII to the caller; both sides get the same
// ASCII test first, as the library's own callers do.
void BM_LibraryAlphabetic(benchmark::State& st) {
    // Setting bit 0x20 folds upper case onto lower case, and the unsigned subtraction turns two
    // range checks into one. 'A' gives 0 and passes, '[' gives 26 and fails, and '0' wraps round
    // to a huge value and fails.
    lookups(st, [](u32 c) { return c < 0x80 ? ((c | 0x20) - 'a' < 26) : core::unicode::unicode_data::alphabetic::lookup_slow(c); });
}
void BM_IcuAlphabetic(benchmark::State& st) {
    // The cast makes both arms of the conditional a bool, so a code point adds 0 or 1 to the sum,
    // as on the library side.
    lookups(st, [](u32 c) { return c < 0x80 ? ((c | 0x20) - 'a' < 26) : bool(u_hasBinaryProperty(c, UCHAR_ALPHABETIC)); });
}
void BM_LibraryLowercase(benchmark::State& st) {
    // No folding here, since case is what is being asked: 'A' - 'a' wraps below zero and fails the
    // test.
    lookups(st, [](u32 c) { return c < 0x80 ? (c - 'a' < 26) : core::unicode::unicode_data::lowercase::lookup(c); });
}
void BM_IcuLowercase(benchmark::State& st) {
    lookups(st, [](u32 c) { return c < 0x80 ? (c - 'a' < 26) : bool(u_isULowercase(c)); });
}
void BM_LibraryUppercase(benchmark::State& st) {
    lookups(st, [](u32 c) { return c < 0x80 ? (c - 'A' < 26) : core::unicode::unicode_data::uppercase::lookup(c); });
}
void BM_IcuUppercase(benchmark::State& st) {
    lookups(st, [](u32 c) { return c < 0x80 ? (c - 'A' < 26) : bool(u_isUUppercase(c)); });
}
// The predicate is passed directly, with no ASCII shortcut in front, and the ICU side has none
// either.
void BM_LibraryPrintable(benchmark::State& st) { lookups(st, core::unicode::printable::is_printable); }
void BM_IcuPrintable(benchmark::State& st) { lookups(st, [](u32 c) { return bool(u_isprint(c)); }); }

// Runs over all 1,114,112 values from 0 to 0x10FFFF, surrogates included. Unlike the text
// benchmarks, ranges that are rare in real text weigh as much as common ones.
void BM_LibraryPrintableAllCodePoints(benchmark::State& st) {
    for (auto _ : st) {
        usize n = 0;
        for (u32 c = 0; c < 0x110000; c++) n += core::unicode::printable::is_printable(c);
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * 0x110000));
}
void BM_IcuPrintableAllCodePoints(benchmark::State& st) {
    for (auto _ : st) {
        usize n = 0;
        for (u32 c = 0; c < 0x110000; c++) n += u_isprint(c);
        benchmark::DoNotOptimize(n);
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * 0x110000));
}

// Case mapping of the whole text into a new buffer: the library allocates
// its String per call, ICU writes into a buffer made once.
template <bool LOWER>
void library_case(benchmark::State& st) {
    std::string s = text();
    core::Str in(s.data(), s.size());
    for (auto _ : st) {
        // The result is destroyed at the end of each iteration, so releasing it is timed along
        // with the conversion.
        auto out = LOWER ? alloc::str::to_lowercase(in) : alloc::str::to_uppercase(in);
        benchmark::DoNotOptimize(out.as_ptr());
    }
    // Counts input bytes. The output can have another length, so using the input keeps the rates
    // of both sides comparable.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
}
template <bool LOWER>
void icu_case(benchmark::State& st) {
    std::string s = text();
    UErrorCode err = U_ZERO_ERROR;
    UCaseMap* map = ucasemap_open("", 0, &err);
    // Case mapping can lengthen UTF-8: İ takes two bytes and its lower case three. The buffer is
    // therefore three times the input and is allocated before timing starts.
    std::vector<char> out(s.size() * 3);
    for (auto _ : st) {
        // ICU functions return at once when the error code passed in already holds a failure, so
        // it is reset before each call.
        err = U_ZERO_ERROR;
        int32_t n = LOWER ? ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                                 static_cast<int32_t>(s.size()), &err)
                          : ucasemap_utf8ToUpper(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                                 static_cast<int32_t>(s.size()), &err);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(out.data());
    }
    // One case map serves all iterations, so it is closed only after the loop, and opening it is
    // not timed.
    ucasemap_close(map);
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
}
void BM_LibraryToLowercase(benchmark::State& st) { library_case<true>(st); }
void BM_IcuToLowercase(benchmark::State& st) { icu_case<true>(st); }
void BM_LibraryToUppercase(benchmark::State& st) { library_case<false>(st); }
void BM_IcuToUppercase(benchmark::State& st) { icu_case<false>(st); }

BENCHMARK(BM_LibraryAlphabetic);
BENCHMARK(BM_IcuAlphabetic);
BENCHMARK(BM_LibraryLowercase);
BENCHMARK(BM_IcuLowercase);
BENCHMARK(BM_LibraryUppercase);
BENCHMARK(BM_IcuUppercase);
BENCHMARK(BM_LibraryPrintable);
BENCHMARK(BM_IcuPrintable);
BENCHMARK(BM_LibraryPrintableAllCodePoints);
BENCHMARK(BM_IcuPrintableAllCodePoints);
BENCHMARK(BM_LibraryToLowercase);
BENCHMARK(BM_IcuToLowercase);
BENCHMARK(BM_LibraryToUppercase);
BENCHMARK(BM_IcuToUppercase);

}  // namespace

// Each pair puts the library's benchmark first and its ICU peer second. The strings repeat the
// function names registered above, so a renamed benchmark must be renamed here too.
const bench_peers::Pairs PEERS{
    {"BM_LibraryAlphabetic", "BM_IcuAlphabetic"},
    {"BM_LibraryLowercase", "BM_IcuLowercase"},
    {"BM_LibraryUppercase", "BM_IcuUppercase"},
    {"BM_LibraryPrintable", "BM_IcuPrintable"},
    {"BM_LibraryPrintableAllCodePoints", "BM_IcuPrintableAllCodePoints"},
    {"BM_LibraryToLowercase", "BM_IcuToLowercase"},
    {"BM_LibraryToUppercase", "BM_IcuToUppercase"},
};
