// Byte search: the library's two-word loops against glibc's memchr and
// memrchr, needle absent (the whole span is read), at 16 B, 256 B, 1 MiB.
#include <core/slice/memchr.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "peers.hpp"

namespace {

// The bytes are all 'a' while the benchmarks look for 'z', so no search can stop early.
std::vector<u8> haystack(usize n) { return std::vector<u8>(n, 'a'); }

void BM_LibraryMemchr(benchmark::State& st) {
    auto h = haystack(static_cast<usize>(st.range(0)));
    for (auto _ : st) {
        // Letting the pointer escape makes the compiler assume that the bytes may change, so it
        // cannot do the search once and reuse the result in later iterations.
        benchmark::DoNotOptimize(h.data());
        auto r = core::slice::memchr::memchr_aligned('z', {h.data(), h.size()});
        benchmark::DoNotOptimize(r);
    }
    // With the needle absent a search covers the whole span, so its full size counts as processed.
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * h.size()));
}

void BM_GlibcMemchr(benchmark::State& st) {
    auto h = haystack(static_cast<usize>(st.range(0)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(h.data());
        benchmark::DoNotOptimize(std::memchr(h.data(), 'z', h.size()));
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * h.size()));
}

// The same set-up as the forward search, but scanning from the end towards the start.
void BM_LibraryMemrchr(benchmark::State& st) {
    auto h = haystack(static_cast<usize>(st.range(0)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(h.data());
        auto r = core::slice::memchr::memrchr('z', {h.data(), h.size()});
        benchmark::DoNotOptimize(r);
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * h.size()));
}

void BM_GlibcMemrchr(benchmark::State& st) {
    auto h = haystack(static_cast<usize>(st.range(0)));
    for (auto _ : st) {
        benchmark::DoNotOptimize(h.data());
        // memrchr is a GNU extension declared in the global namespace, not in std.
        benchmark::DoNotOptimize(::memrchr(h.data(), 'z', h.size()));
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * h.size()));
}

// The sizes match on both sides of a pair, so results can be compared size by size.
BENCHMARK(BM_LibraryMemchr)->Arg(16)->Arg(256)->Arg(1 << 20);
BENCHMARK(BM_GlibcMemchr)->Arg(16)->Arg(256)->Arg(1 << 20);
BENCHMARK(BM_LibraryMemrchr)->Arg(16)->Arg(256)->Arg(1 << 20);
BENCHMARK(BM_GlibcMemrchr)->Arg(16)->Arg(256)->Arg(1 << 20);

}  // namespace

const bench_peers::Pairs PEERS{
    {"BM_LibraryMemchr", "BM_GlibcMemchr"},
    {"BM_LibraryMemrchr", "BM_GlibcMemrchr"},
};
