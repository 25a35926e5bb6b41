// The formatting engine against its peers: integer Display into a String,
// zero-padded hexadecimal and a four-argument message, beside std::to_chars,
// snprintf and {fmt}. Every side appends into a reused buffer.
#include <alloc/string.hpp>
#include <core/fmt/builder.hpp>
#include <core/fmt/mod.hpp>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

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

KELM_INLINE void kelm_write(alloc::string::String& s, core::fmt::Arguments a) {
    core::fmt::write(&s, &core::fmt::write_vtable<alloc::string::String>, a);
}

void BM_Kelm_U64(benchmark::State& st) {
    alloc::string::String s = alloc::string::String::with_capacity(64);
    for (auto _ : st) {
        for (u64 v : VALUES) {
            s.clear();
            kelm_write(s, core::fmt::format_args<"{}">(v));
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_ToChars_U64(benchmark::State& st) {
    char buf[32];
    for (auto _ : st) {
        for (u64 v : VALUES) {
            auto r = std::to_chars(buf, buf + sizeof buf, v);
            benchmark::DoNotOptimize(r.ptr);
            benchmark::ClobberMemory();
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Fmt_U64(benchmark::State& st) {
    fmt::memory_buffer b;
    for (auto _ : st) {
        for (u64 v : VALUES) {
            b.clear();
            fmt::format_to(std::back_inserter(b), "{}", v);
            benchmark::DoNotOptimize(b.data());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Snprintf_U64(benchmark::State& st) {
    char buf[32];
    for (auto _ : st) {
        for (u64 v : VALUES) {
            std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(v));
            benchmark::DoNotOptimize(buf);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Kelm_Hex(benchmark::State& st) {
    alloc::string::String s = alloc::string::String::with_capacity(64);
    for (auto _ : st) {
        for (u64 v : VALUES) {
            s.clear();
            kelm_write(s, core::fmt::format_args<"{:#018x}">(v));
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Snprintf_Hex(benchmark::State& st) {
    char buf[32];
    for (auto _ : st) {
        for (u64 v : VALUES) {
            std::snprintf(buf, sizeof buf, "%#018lx", static_cast<unsigned long>(v));
            benchmark::DoNotOptimize(buf);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Fmt_Hex(benchmark::State& st) {
    fmt::memory_buffer b;
    for (auto _ : st) {
        for (u64 v : VALUES) {
            b.clear();
            fmt::format_to(std::back_inserter(b), "{:#018x}", v);
            benchmark::DoNotOptimize(b.data());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

// A panic-report-like line: text, integer, text, integer.
void BM_Kelm_Message(benchmark::State& st) {
    alloc::string::String s = alloc::string::String::with_capacity(128);
    core::Str name("main"), file("src/main.k");
    for (auto _ : st) {
        for (u64 v : VALUES) {
            s.clear();
            kelm_write(s, core::fmt::format_args<"thread '{}' ({}) panicked at {}:{}\n">(name, v, file,
                                                                                     static_cast<u32>(v)));
            benchmark::DoNotOptimize(s.as_ptr());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Snprintf_Message(benchmark::State& st) {
    char buf[128];
    for (auto _ : st) {
        for (u64 v : VALUES) {
            std::snprintf(buf, sizeof buf, "thread '%s' (%lu) panicked at %s:%u\n", "main",
                          static_cast<unsigned long>(v), "src/main.k", static_cast<unsigned>(v));
            benchmark::DoNotOptimize(buf);
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_Fmt_Message(benchmark::State& st) {
    fmt::memory_buffer b;
    fmt::string_view name("main"), file("src/main.k");
    for (auto _ : st) {
        for (u64 v : VALUES) {
            b.clear();
            fmt::format_to(std::back_inserter(b), "thread '{}' ({}) panicked at {}:{}\n", name, v, file,
                           static_cast<u32>(v));
            benchmark::DoNotOptimize(b.data());
        }
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

}  // namespace

BENCHMARK(BM_Kelm_U64);
BENCHMARK(BM_ToChars_U64);
BENCHMARK(BM_Fmt_U64);
BENCHMARK(BM_Snprintf_U64);
BENCHMARK(BM_Kelm_Hex);
BENCHMARK(BM_Fmt_Hex);
BENCHMARK(BM_Snprintf_Hex);
BENCHMARK(BM_Kelm_Message);
BENCHMARK(BM_Fmt_Message);
BENCHMARK(BM_Snprintf_Message);
