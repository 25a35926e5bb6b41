// UTF-8 validation: the library validator against a byte-at-a-time
// validator and a glibc mbrtowc loop, over ASCII, mixed, CJK, Cyrillic and
// emoji text.
#include <core/str/converts.hpp>

#include <benchmark/benchmark.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "peers.hpp"

namespace {

// Repeats whole units while they still fit, so the result is at most n bytes and ends on a
// character boundary. The nine-character CJK unit is 27 bytes, so 65536 yields 65529. A kind that
// matches no test gets the CJK text, which is how "cjk" itself is chosen.
std::string make_text(const char* kind, usize n) {
    std::string unit;
    // The mixed literal is split after \x9F and \xAC because a hex escape takes in every hex digit
    // that follows and would swallow the e and the 5.
    if (std::strcmp(kind, "ascii") == 0) unit = "The quick brown fox jumps over the lazy dog. ";
    else if (std::strcmp(kind, "mixed") == 0) unit = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, caf\xC3\xA9 \xE2\x82\xAC" "5 and more plain text here. ";
    else if (std::strcmp(kind, "cyrillic") == 0) unit = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ";
    else if (std::strcmp(kind, "emoji") == 0) unit = "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89 ok \xF0\x9F\x91\x8D\xF0\x9F\x90\x8D";
    else unit = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
    std::string s;
    while (s.size() + unit.size() <= n) s += unit;
    return s;
}

// The straightforward validator: one byte, one branch at a time.
bool byte_at_a_time(const u8* p, usize n) {
    usize i = 0;
    while (i < n) {
        u8 b = p[i];
        if (b < 0x80) {
            i++;
            continue;
        }
        // A width of 0 marks a byte that cannot start a character: a stray continuation byte, C0
        // or C1, or anything above F4.
        usize w = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        // The length test must come before p[i + 1] is read, or a truncated last character would
        // read past the end.
        if (w == 0 || i + w > n) return false;
        // Four lead bytes narrow the second byte: E0 and F0 to exclude overlong forms, ED to
        // exclude surrogates, F4 to stay within U+10FFFF. ED A0 80 would be U+D800 and fails
        // because A0 is above 9F.
        u8 lo = b == 0xE0 ? 0xA0 : b == 0xF0 ? 0x90 : 0x80;
        u8 hi = b == 0xED ? 0x9F : b == 0xF4 ? 0x8F : 0xBF;
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        for (usize k = 2; k < w; k++)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += w;
    }
    return true;
}

// Decodes by the current LC_CTYPE locale, so the caller must have selected a UTF-8 one first.
bool mbrtowc_loop(const char* p, usize n) {
    std::mbstate_t st{};
    usize i = 0;
    while (i < n) {
        wchar_t wc;
        usize r = std::mbrtowc(&wc, p + i, n - i, &st);
        if (r == static_cast<usize>(-1) || r == static_cast<usize>(-2)) return false;
        // mbrtowc returns 0 for a NUL character; without stepping one byte the loop would never
        // end.
        i += r == 0 ? 1 : r;
    }
    return true;
}

// The benchmark argument indexes this array, so its length and the DenseRange bounds below must
// change together.
const char* KINDS[] = {"ascii", "mixed", "cjk", "cyrillic", "emoji"};

void BM_Library(benchmark::State& st) {
    std::string s = make_text(KINDS[st.range(0)], 64 * 1024);
    for (auto _ : st) {
        auto r = core::str::converts::from_utf8({reinterpret_cast<const u8*>(s.data()), s.size()});
        benchmark::DoNotOptimize(r.is_ok());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
    st.SetLabel(KINDS[st.range(0)]);
}

void BM_ByteAtATime(benchmark::State& st) {
    std::string s = make_text(KINDS[st.range(0)], 64 * 1024);
    for (auto _ : st) {
        benchmark::DoNotOptimize(byte_at_a_time(reinterpret_cast<const u8*>(s.data()), s.size()));
        // Makes the compiler assume memory has changed, so it cannot validate the same text once
        // and reuse the answer.
        benchmark::ClobberMemory();
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
    st.SetLabel(KINDS[st.range(0)]);
}

void BM_Mbrtowc(benchmark::State& st) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::string s = make_text(KINDS[st.range(0)], 64 * 1024);
    for (auto _ : st) benchmark::DoNotOptimize(mbrtowc_loop(s.data(), s.size()));
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * s.size()));
    st.SetLabel(KINDS[st.range(0)]);
}

// DenseRange includes both ends, giving five runs, one per kind.
BENCHMARK(BM_Library)->DenseRange(0, 4);
BENCHMARK(BM_ByteAtATime)->DenseRange(0, 4);
BENCHMARK(BM_Mbrtowc)->DenseRange(0, 4);

}  // namespace

// The library appears twice so that it is compared with each of the two peers.
const bench_peers::Pairs PEERS{
    {"BM_Library", "BM_ByteAtATime"},
    {"BM_Library", "BM_Mbrtowc"},
};
