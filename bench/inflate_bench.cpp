// Inflating compressed sections: the library's inflater against the zlib
// library's uncompress on the same stream, the library's own shared object
// compressed at level 6 (machine code, tables and strings, as in the
// sections a linker compresses).
#include <vesk/backtrace_kelm/inflate.hpp>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "peers.hpp"

namespace {

// Two forms of the same data: raw is the plain content and packed is its zlib stream.
struct Corpus {
    std::vector<u8> raw, packed;
};

// Built on the first call, which both benchmarks make before their timing loop, so reading and
// compressing the file are not measured.
const Corpus& corpus() {
    static Corpus c = [] {
        Corpus k;
        FILE* f = std::fopen(KELM_BENCH_LIBVESK, "rb");
        if (f) {
            u8 buf[65536];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) k.raw.insert(k.raw.end(), buf, buf + n);
            std::fclose(f);
        }
        // compressBound gives the worst-case size, so compress2 has room even for data that does
        // not shrink. len goes in as the capacity and comes back as the bytes written, which is
        // why packed is resized a second time.
        uLongf len = compressBound(k.raw.size());
        k.packed.resize(len);
        compress2(k.packed.data(), &len, k.raw.data(), k.raw.size(), 6);
        k.packed.resize(len);
        return k;
    }();
    return c;
}

void BM_Inflate_Ours(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<u8> out(c.raw.size());
    for (auto _ : state) {
        bool ok = vesk::backtrace_kelm::inflate::zlib_exact(c.packed.data(), c.packed.size(), out.data(), out.size());
        if (!ok) state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    // The rate counts inflated bytes, not compressed ones.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.raw.size()));
}
BENCHMARK(BM_Inflate_Ours);

void BM_Inflate_Zlib(benchmark::State& state) {
    const Corpus& c = corpus();
    std::vector<u8> out(c.raw.size());
    for (auto _ : state) {
        // uncompress overwrites len with the size it produced, so the capacity is set again in
        // each iteration.
        uLongf len = out.size();
        if (uncompress(out.data(), &len, c.packed.data(), c.packed.size()) != Z_OK) state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.raw.size()));
}
BENCHMARK(BM_Inflate_Zlib);

}  // namespace

const bench_peers::Pairs PEERS{
    {"BM_Inflate_Ours", "BM_Inflate_Zlib"},
};
