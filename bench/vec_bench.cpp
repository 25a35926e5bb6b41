// Byte vectors: push one at a time and extend from slices, against
// std::vector<u8>.
#include <alloc/vec.hpp>

#include <benchmark/benchmark.h>

#include <vector>

#include "peers.hpp"

namespace {

constexpr usize N = 4096;

// Every iteration starts with an empty vector and reserves nothing, so growth and the final
// release are part of the measured time.
void BM_VecPush(benchmark::State& st) {
    for (auto _ : st) {
        alloc::vec::Vec<u8> v;
        // The cast keeps the low eight bits, so the values repeat after 255.
        for (usize i = 0; i < N; i++) v.push(static_cast<u8>(i));
        benchmark::DoNotOptimize(v.as_ptr());
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

void BM_StdVectorPush(benchmark::State& st) {
    for (auto _ : st) {
        std::vector<u8> v;
        for (usize i = 0; i < N; i++) v.push_back(static_cast<u8>(i));
        benchmark::DoNotOptimize(v.data());
    }
    st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * N));
}

// The 23 characters and the terminating NUL fill the array exactly; the callers pass 23 to leave
// the NUL out.
const u8 PIECE[24] = "twenty-three bytes long";

// Appends the piece 256 times, 5888 bytes per iteration, and the byte count below uses the same
// product.
void BM_VecExtend(benchmark::State& st) {
    for (auto _ : st) {
        alloc::vec::Vec<u8> v;
        for (usize i = 0; i < N / 16; i++) v.extend_from_slice({PIECE, 23});
        benchmark::DoNotOptimize(v.as_ptr());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * (N / 16) * 23));
}

void BM_StdVectorExtend(benchmark::State& st) {
    for (auto _ : st) {
        std::vector<u8> v;
        // Inserting a pointer range at the end lets the vector work out the needed size once per
        // call instead of once per byte.
        for (usize i = 0; i < N / 16; i++) v.insert(v.end(), PIECE, PIECE + 23);
        benchmark::DoNotOptimize(v.data());
    }
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * (N / 16) * 23));
}

BENCHMARK(BM_VecPush);
BENCHMARK(BM_StdVectorPush);
BENCHMARK(BM_VecExtend);
BENCHMARK(BM_StdVectorExtend);

}  // namespace

const bench_peers::Pairs PEERS{
    {"BM_VecPush", "BM_StdVectorPush"},
    {"BM_VecExtend", "BM_StdVectorExtend"},
};
