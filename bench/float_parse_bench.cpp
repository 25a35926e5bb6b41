// f64 parsing of one million random decimal texts beside std::from_chars
// and strtod: the shortest texts of random finite values (to_chars), and
// long texts of 26 significant digits ("%.25e") that take the many-digit
// path.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <core/num/float_parse.hpp>

#include "peers.hpp"

namespace {

constexpr usize N = 1000000;

// The texts back to back, each followed by a NUL for strtod.
struct Texts {
    std::string bytes;
    std::vector<std::pair<usize, usize>> spans;  // offset, length
};

Texts make(bool long_form) {
    std::mt19937_64 rng(long_form ? 2 : 1);
    Texts t;
    char buf[64];
    while (t.spans.size() < N) {
        u64 bits = rng();
        f64 x;
        std::memcpy(&x, &bits, 8);
        if (!(x == x && x - x == 0)) continue;
        usize len = long_form ? static_cast<usize>(std::snprintf(buf, sizeof buf, "%.25e", x))
                              : static_cast<usize>(std::to_chars(buf, buf + sizeof buf, x).ptr - buf);
        t.spans.emplace_back(t.bytes.size(), len);
        t.bytes.append(buf, len);
        t.bytes.push_back('\0');
    }
    return t;
}

const Texts& texts(bool long_form) {
    static const Texts shortest = make(false), longer = make(true);
    return long_form ? longer : shortest;
}

// Sums the values that `parse(text, length)` gives for every text.
template <class Parse>
void run(benchmark::State& st, Parse parse) {
    const Texts& t = texts(st.range(0) != 0);
    for (auto _ : st) {
        f64 sum = 0;
        for (auto [off, len] : t.spans) sum += parse(t.bytes.data() + off, len);
        benchmark::DoNotOptimize(sum);
    }
    st.SetItemsProcessed(static_cast<i64>(st.iterations() * N));
}

void BM_Kelm(benchmark::State& st) {
    run(st, [](const char* s, usize len) {
        return core::str::traits::FromStr<f64>::from_str(core::Str(s, len)).value();
    });
}
void BM_FromChars(benchmark::State& st) {
    run(st, [](const char* s, usize len) {
        f64 v;
        std::from_chars(s, s + len, v);
        return v;
    });
}
void BM_Strtod(benchmark::State& st) {
    run(st, [](const char* s, usize) { return std::strtod(s, nullptr); });
}

// Argument 0: shortest texts; 1: long texts.
BENCHMARK(BM_Kelm)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromChars)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strtod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

const bench_peers::Pairs PEERS{
    {"BM_Kelm", "BM_FromChars"},
    {"BM_Kelm", "BM_Strtod"},
};
