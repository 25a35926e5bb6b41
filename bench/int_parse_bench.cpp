// u64 parsing of 19 and 20 digit decimal texts (the widest, where the
// overflow checks run) beside std::from_chars: FromStr and from_ascii_radix
// in radix 10. Each side sums the values of the same texts.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <core/num/int_parse.hpp>

#include "peers.hpp"

namespace {

constexpr usize N = 4096;

// The digits of all texts stand end to end without separators, so only a span tells where one
// stops: texts of 19 and then 20 digits have the spans (0, 19) and (19, 20).
struct Texts {
    std::string bytes;
    std::vector<std::pair<usize, usize>> spans;  // offset, length
};

// Values from 10^18 up: 19 or 20 digits.
Texts make() {
    // The fixed seed gives the same texts in every run.
    std::mt19937_64 rng(3);
    Texts t;
    char buf[32];
    while (t.spans.size() < N) {
        u64 v = rng();
        // Smaller values have at most 18 digits and are drawn again. The largest u64,
        // 18446744073709551615, has 20.
        if (v < 1000000000000000000ull) continue;
        usize len = static_cast<usize>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
        t.spans.emplace_back(t.bytes.size(), len);
        t.bytes.append(buf, len);
    }
    return t;
}
// Made during static initialisation, before main starts the benchmarks.
const Texts TEXTS = make();

// The parser is a template parameter, so its call can be inlined into the loop. The sum passes
// 2^64 and wraps, which is well defined for unsigned values.
template <class Parse>
void run(benchmark::State& st, Parse parse) {
    for (auto _ : st) {
        u64 sum = 0;
        for (auto [off, len] : TEXTS.spans) sum += parse(reinterpret_cast<const u8*>(TEXTS.bytes.data()) + off, len);
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(static_cast<i64>(st.iterations() * N));
}

// The texts are all valid u64 values, so an error means a broken parser and ends the run.
void BM_FromStr(benchmark::State& st) {
    run(st, [](const u8* s, usize len) {
        auto r = core::str::traits::FromStr<u64>::from_str(core::Str(reinterpret_cast<const char*>(s), len));
        if (r.is_err()) std::abort();
        return r.value();
    });
}
void BM_FromAsciiRadix(benchmark::State& st) {
    run(st, [](const u8* s, usize len) {
        auto r = core::num::from_ascii_radix<u64>(core::Slice<u8>{s, len}, 10, KELM_HERE());
        if (r.is_err()) std::abort();
        return r.value();
    });
}
void BM_FromChars(benchmark::State& st) {
    run(st, [](const u8* s, usize len) {
        u64 v;
        // from_chars leaves v unset on failure, so the error code is checked before v is returned.
        auto r = std::from_chars(reinterpret_cast<const char*>(s), reinterpret_cast<const char*>(s) + len, v);
        if (r.ec != std::errc()) std::abort();
        return v;
    });
}

}  // namespace

BENCHMARK(BM_FromStr);
BENCHMARK(BM_FromAsciiRadix);
BENCHMARK(BM_FromChars);

const bench_peers::Pairs PEERS{
    {"BM_FromStr", "BM_FromChars"},
    {"BM_FromAsciiRadix", "BM_FromChars"},
};
