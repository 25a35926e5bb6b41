// `{}` (and `{:e}`) of random f64 values beside std::to_chars (shortest) and
// snprintf("%.17g").
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include <core/fmt/builder.hpp>
#include <core/fmt/float.hpp>
#include <core/fmt.hpp>

namespace {

std::vector<f64> inputs() {
    std::mt19937_64 rng(1);
    std::vector<f64> v;
    while (v.size() < 4096) {
        u64 bits = rng();
        f64 x;
        std::memcpy(&x, &bits, 8);
        if (x == x && x - x == 0) v.push_back(x);
    }
    return v;
}

struct Buf {
    char data[512];  // Display of 5e-324 is 326 characters
    usize len = 0;
    bool write_str(core::Str s) {
        std::memcpy(data + len, s.ptr, s.len);
        len += s.len;
        return false;
    }
};

void BM_Display(benchmark::State& st) {
    auto v = inputs();
    usize i = 0;
    for (auto _ : st) {
        Buf b;
        core::fmt::write(&b, &core::fmt::write_vtable<Buf>, core::fmt::format_args<"{}">(v[i++ & 4095]));
        benchmark::DoNotOptimize(b.len);
    }
}
// The same digits in exponent form: the text length of to_chars.
void BM_LowerExp(benchmark::State& st) {
    auto v = inputs();
    usize i = 0;
    for (auto _ : st) {
        Buf b;
        core::fmt::write(&b, &core::fmt::write_vtable<Buf>, core::fmt::format_args<"{:e}">(v[i++ & 4095]));
        benchmark::DoNotOptimize(b.len);
    }
}
void BM_ToChars(benchmark::State& st) {
    auto v = inputs();
    usize i = 0;
    char out[64];
    for (auto _ : st) {
        auto r = std::to_chars(out, out + 64, v[i++ & 4095]);
        benchmark::DoNotOptimize(r.ptr);
    }
}
void BM_Snprintf17g(benchmark::State& st) {
    auto v = inputs();
    usize i = 0;
    char out[64];
    for (auto _ : st) benchmark::DoNotOptimize(std::snprintf(out, 64, "%.17g", v[i++ & 4095]));
}
BENCHMARK(BM_Display);
BENCHMARK(BM_LowerExp);
BENCHMARK(BM_ToChars);
BENCHMARK(BM_Snprintf17g);

}  // namespace
