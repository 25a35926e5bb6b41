// The formatting engine against its peers: integer Display into a String,
// zero-padded hexadecimal and a four-argument message, beside std::to_chars,
// snprintf and {fmt} (run-time parsed and compiled format strings). Every
// side appends into a reused buffer.
#include <alloc/string.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt.hpp>

#include <benchmark/benchmark.h>
#include <fmt/compile.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

#include "peers.hpp"

namespace {

constexpr usize N = 1024;

std::vector<u64> random_values() {
    std::mt19937_64 rng(42);
    std::vector<u64> v(N);
    // Mixed magnitudes: a random number of significant bits.
    for (auto& x : v) x = rng() >> (rng() % 64);
    return v;
}
const std::vector<u64> VALUES = random_values();

// Each runner formats every value once per iteration into its own reused
// buffer; `one(buffer, value)` does one formatting call.
template <class F>
void into_string(benchmark::State& st, F one) {
    alloc::string::String s = alloc::string::String::with_capacity(128);
    for (auto _ : st) {
        for (u64 v : VALUES) {
            s.clear();
            one(s, v);
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

template <class F>
void into_fmt_buffer(benchmark::State& st, F one) {
    fmt::memory_buffer b;
    for (auto _ : st) {
        for (u64 v : VALUES) {
            b.clear();
            one(b, v);
            benchmark::DoNotOptimize(b.data());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

template <class F>
void into_chars(benchmark::State& st, F one) {
    char buf[128];
    for (auto _ : st) {
        for (u64 v : VALUES) {
            one(buf, sizeof buf, v);
            benchmark::DoNotOptimize(buf);
            benchmark::ClobberMemory();
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

const core::Str NAME("main"), FILE_("src/main.k");

KELM_INLINE void kelm_write(alloc::string::String& s, core::fmt::Arguments a) {
    core::fmt::write(&s, &core::fmt::write_vtable<alloc::string::String>, a);
}

void BM_Kelm_U64(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) { kelm_write(s, core::fmt::format_args<"{}">(v)); });
}
void BM_ToChars_U64(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) { std::to_chars(b, b + n, v); });
}
void BM_Fmt_U64(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), "{}", v); });
}
void BM_FmtCompile_U64(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), FMT_COMPILE("{}"), v); });
}
void BM_Snprintf_U64(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) { std::snprintf(b, n, "%lu", static_cast<unsigned long>(v)); });
}

void BM_Kelm_Hex(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) { kelm_write(s, core::fmt::format_args<"{:#018x}">(v)); });
}
void BM_Fmt_Hex(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), "{:#018x}", v); });
}
void BM_FmtCompile_Hex(benchmark::State& st) {
    into_fmt_buffer(st,
                    [](fmt::memory_buffer& b, u64 v) { fmt::format_to(std::back_inserter(b), FMT_COMPILE("{:#018x}"), v); });
}
void BM_Snprintf_Hex(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) { std::snprintf(b, n, "%#018lx", static_cast<unsigned long>(v)); });
}

// A panic-report-like line: text, integer, text, integer.
void BM_Kelm_Message(benchmark::State& st) {
    into_string(st, [](alloc::string::String& s, u64 v) {
        u32 line = static_cast<u32>(v);
        kelm_write(s, core::fmt::format_args<"thread '{}' ({}) panicked at {}:{}\n">(NAME, v, FILE_, line));
    });
}
void BM_Fmt_Message(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) {
        fmt::format_to(std::back_inserter(b), "thread '{}' ({}) panicked at {}:{}\n", fmt::string_view("main"), v,
                       fmt::string_view("src/main.k"), static_cast<u32>(v));
    });
}
void BM_FmtCompile_Message(benchmark::State& st) {
    into_fmt_buffer(st, [](fmt::memory_buffer& b, u64 v) {
        fmt::format_to(std::back_inserter(b), FMT_COMPILE("thread '{}' ({}) panicked at {}:{}\n"),
                       fmt::string_view("main"), v, fmt::string_view("src/main.k"), static_cast<u32>(v));
    });
}
void BM_Snprintf_Message(benchmark::State& st) {
    into_chars(st, [](char* b, usize n, u64 v) {
        std::snprintf(b, n, "thread '%s' (%lu) panicked at %s:%u\n", "main", static_cast<unsigned long>(v),
                      "src/main.k", static_cast<unsigned>(v));
    });
}

}  // namespace

BENCHMARK(BM_Kelm_U64);
BENCHMARK(BM_ToChars_U64);
BENCHMARK(BM_Fmt_U64);
BENCHMARK(BM_FmtCompile_U64);
BENCHMARK(BM_Snprintf_U64);
BENCHMARK(BM_Kelm_Hex);
BENCHMARK(BM_Fmt_Hex);
BENCHMARK(BM_FmtCompile_Hex);
BENCHMARK(BM_Snprintf_Hex);
BENCHMARK(BM_Kelm_Message);
BENCHMARK(BM_Fmt_Message);
BENCHMARK(BM_FmtCompile_Message);
BENCHMARK(BM_Snprintf_Message);

const bench_peers::Pairs PEERS{
    {"BM_Kelm_U64", "BM_FmtCompile_U64"}, {"BM_Kelm_U64", "BM_Fmt_U64"},
    {"BM_Kelm_U64", "BM_ToChars_U64"},    {"BM_Kelm_Hex", "BM_FmtCompile_Hex"},
    {"BM_Kelm_Hex", "BM_Fmt_Hex"},        {"BM_Kelm_Message", "BM_FmtCompile_Message"},
    {"BM_Kelm_Message", "BM_Fmt_Message"},
};
