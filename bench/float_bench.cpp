// `{}` and `{:e}` of one million distinct random f64 values beside
// std::to_chars writing the same text with the same shortest round-trip
// digits, and snprintf("%.17g"). `{}` is timed on values from about 1e-3
// to 1e15, where the peer's shortest form is the same decimal notation;
// `{:e}` on random bit patterns against the peer's scientific form (which
// spells the exponent with a sign and at least two digits). Before timing,
// every value's text is checked against the peer's.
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

// Distinct finite values: random bit patterns, or (moderate) a random sign
// and mantissa with a binary exponent from -10 to 49.
std::vector<f64> make_inputs(bool moderate) {
    std::mt19937_64 rng(moderate ? 2 : 1);
    std::unordered_set<u64> seen;
    std::vector<f64> v;
    v.reserve(N);
    while (v.size() < N) {
        u64 bits = rng();
        if (moderate) bits = (bits & 0x800FFFFFFFFFFFFFull) | ((1023 - 10 + (bits >> 52) % 60) << 52);
        f64 x;
        std::memcpy(&x, &bits, 8);
        if (x == x && x - x == 0 && seen.insert(bits).second) v.push_back(x);
    }
    return v;
}
const std::vector<f64> MODERATE = make_inputs(true);
const std::vector<f64> ANY = make_inputs(false);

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

// Both texts name the same shortest digits, except where the value lies
// exactly halfway between two shortest candidates: there the two digit
// generators may pick different neighbours, so such a text must have the
// peer's length and read back as the value.
void check_same(const std::string& ours, const std::string& peer, f64 v, const char* form, usize& ties) {
    if (ours == peer) return;
    if (ours.size() == peer.size() && std::strtod(ours.c_str(), nullptr) == v) {
        ties++;
        return;
    }
    std::fprintf(stderr, "%s differs from to_chars for %a: %s / %s\n", form, v, ours.c_str(), peer.c_str());
    std::abort();
}

bool check_equal_output() {
    Buf b;
    char out[512];
    usize ties = 0;
    for (f64 v : MODERATE) {
        auto shortest = std::to_chars(out, out + sizeof out, v);
        check_same(std::string(b.data, display(b, v)), std::string(out, shortest.ptr), v, "display", ties);
    }
    for (f64 v : ANY) {
        auto sci = std::to_chars(out, out + sizeof out, v, std::chars_format::scientific);
        check_same(std::string(b.data, lower_exp(b, v)), plain_exponent(std::string(out, sci.ptr)), v, "exponent form",
                   ties);
    }
    std::fprintf(stderr, "texts equal to the peer's but for %zu halfway ties of %zu\n", ties, 2 * N);
    return true;
}
const bool CHECKED = check_equal_output();

template <class F>
void run(benchmark::State& st, const std::vector<f64>& inputs, F one) {
    usize i = 0;
    for (auto _ : st) {
        benchmark::DoNotOptimize(one(inputs[i]));
        i = (i + 1) & (N - 1);
    }
}

void BM_Display(benchmark::State& st) {
    Buf b;
    run(st, MODERATE, [&](f64 v) { return display(b, v); });
}
void BM_ToCharsShortest(benchmark::State& st) {
    char out[64];
    run(st, MODERATE, [&](f64 v) { return std::to_chars(out, out + sizeof out, v).ptr; });
}
void BM_LowerExp(benchmark::State& st) {
    Buf b;
    run(st, ANY, [&](f64 v) { return lower_exp(b, v); });
}
void BM_ToCharsScientific(benchmark::State& st) {
    char out[64];
    run(st, ANY, [&](f64 v) { return std::to_chars(out, out + sizeof out, v, std::chars_format::scientific).ptr; });
}
void BM_Snprintf17g(benchmark::State& st) {
    char out[64];
    run(st, ANY, [&](f64 v) { return std::snprintf(out, sizeof out, "%.17g", v); });
}

}  // namespace

BENCHMARK(BM_Display);
BENCHMARK(BM_ToCharsShortest);
BENCHMARK(BM_LowerExp);
BENCHMARK(BM_ToCharsScientific);
BENCHMARK(BM_Snprintf17g);

const bench_peers::Pairs PEERS{
    {"BM_Display", "BM_ToCharsShortest"},
    {"BM_LowerExp", "BM_ToCharsScientific"},
};
