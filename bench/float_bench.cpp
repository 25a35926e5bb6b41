// `{}` and `{:e}` of one million distinct random f64 values beside
// std::to_chars in the same notation (fixed and scientific, shortest
// round-trip digits), and snprintf("%.17g"). Before timing, every value's
// text is checked against the peer's, so both sides make the same output.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/fmt/float.hpp>
#include <core/fmt.hpp>

#include "peers.hpp"

namespace {

constexpr usize N = 1u << 20;

// Random bit patterns, finite and distinct.
std::vector<f64> make_inputs() {
    std::mt19937_64 rng(1);
    std::unordered_set<u64> seen;
    std::vector<f64> v;
    v.reserve(N);
    while (v.size() < N) {
        u64 bits = rng();
        f64 x;
        std::memcpy(&x, &bits, 8);
        if (x == x && x - x == 0 && seen.insert(bits).second) v.push_back(x);
    }
    return v;
}
const std::vector<f64> INPUTS = make_inputs();

struct Buf {
    char data[512];  // Display of 5e-324 is 326 characters
    usize len = 0;
    bool write_str(core::Str s) {
        std::memcpy(data + len, s.ptr, s.len);
        len += s.len;
        return false;
    }
};

KELM_INLINE usize display(Buf& b, f64 v) {
    b.len = 0;
    core::fmt::write(&b, &core::fmt::write_vtable<Buf>, core::fmt::format_args<"{}">(v));
    return b.len;
}
KELM_INLINE usize lower_exp(Buf& b, f64 v) {
    b.len = 0;
    core::fmt::write(&b, &core::fmt::write_vtable<Buf>, core::fmt::format_args<"{:e}">(v));
    return b.len;
}

// The peer's exponent without '+' and leading zeros ("e-07" -> "e-7").
std::string plain_exponent(std::string s) {
    usize e = s.find('e');
    if (e == std::string::npos) return s;
    std::string exp = s.substr(e + 1);
    bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    return s.substr(0, e + 1) + (neg ? "-" : "") + exp;
}

// Aborts unless both sides write the same text for every input.
bool check_equal_output() {
    Buf b;
    char out[512];
    for (f64 v : INPUTS) {
        auto fixed = std::to_chars(out, out + sizeof out, v, std::chars_format::fixed);
        if (std::string(b.data, display(b, v)) != std::string(out, fixed.ptr)) {
            std::fprintf(stderr, "display differs from to_chars for %a\n", v);
            std::abort();
        }
        auto sci = std::to_chars(out, out + sizeof out, v, std::chars_format::scientific);
        if (std::string(b.data, lower_exp(b, v)) != plain_exponent(std::string(out, sci.ptr))) {
            std::fprintf(stderr, "exponent form differs from to_chars for %a\n", v);
            std::abort();
        }
    }
    return true;
}
const bool CHECKED = check_equal_output();

template <class F>
void run(benchmark::State& st, F one) {
    usize i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(one(INPUTS[i]));
        i = (i + 1) & (N - 1);
    }
}

void BM_Display(benchmark::State& st) {
    Buf b;
    run(st, [&](f64 v) { return display(b, v); });
}
void BM_ToCharsFixed(benchmark::State& st) {
    char out[512];
    run(st, [&](f64 v) { return std::to_chars(out, out + sizeof out, v, std::chars_format::fixed).ptr; });
}
void BM_LowerExp(benchmark::State& st) {
    Buf b;
    run(st, [&](f64 v) { return lower_exp(b, v); });
}
void BM_ToCharsScientific(benchmark::State& st) {
    char out[64];
    run(st, [&](f64 v) { return std::to_chars(out, out + sizeof out, v, std::chars_format::scientific).ptr; });
}
void BM_Snprintf17g(benchmark::State& st) {
    char out[64];
    run(st, [&](f64 v) { return std::snprintf(out, sizeof out, "%.17g", v); });
}

}  // namespace

BENCHMARK(BM_Display);
BENCHMARK(BM_ToCharsFixed);
BENCHMARK(BM_LowerExp);
BENCHMARK(BM_ToCharsScientific);
BENCHMARK(BM_Snprintf17g);

const bench_peers::Pairs PEERS{
    {"BM_Display", "BM_ToCharsFixed"},
    {"BM_LowerExp", "BM_ToCharsScientific"},
};
