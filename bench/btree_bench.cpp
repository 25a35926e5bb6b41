// The ordered map against std::map: insertion of shuffled keys, lookup of
// present keys, removal of every key, at a few sizes; and the bytes each
// holds for 1M keys (the map's through the allocation entry points, which
// this program interposes, std::map's through a counting allocator).
#include <alloc/collections/btree/map.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "peers.hpp"

namespace {

// Running total of requested bytes not yet freed, fed by both the interposed entry points and
// CountingAllocator. Readers take differences, so whatever was live beforehand cancels out. It is
// a plain integer with no synchronisation, which suits benchmarks run on one thread.
usize g_live_bytes = 0;

}  // namespace

namespace __kelmc {
// Counts the size asked for, without any allocator overhead, then forwards; CountingAllocator does
// likewise, so the two maps' figures are comparable.
u8* __kelm_alloc(usize size, usize align) {
    g_live_bytes += size;
    return __kdl_alloc(size, align);
}
// The size comes from the caller, so the total balances only if it equals the size passed at
// allocation.
void __kelm_dealloc(u8* ptr, usize size, usize align) {
    g_live_bytes -= size;
    __kdl_dealloc(ptr, size, align);
}
}  // namespace __kelmc

namespace {

template <class T>
struct CountingAllocator {
    using value_type = T;
    CountingAllocator() = default;
    // std::map rebinds the allocator from the pair to its node type, which needs this conversion;
    // sizeof(T) below is then a whole node, links included.
    template <class U>
    CountingAllocator(const CountingAllocator<U>&) {}
    T* allocate(usize n) {
        g_live_bytes += n * sizeof(T);
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, usize n) {
        g_live_bytes -= n * sizeof(T);
        std::allocator<T>().deallocate(p, n);
    }
    // No state per instance, so memory from one copy may be released through another.
    bool operator==(const CountingAllocator&) const { return true; }
};

using Map = alloc::collections::btree::map::BTreeMap<u64, u64>;

std::vector<u64> shuffled(usize n) {
    std::vector<u64> keys(n);
    // Distinct multiples, ascending before the shuffle: 0, 2654435761, 5308871522 and so on. The
    // fixed seed gives both maps the same order.
    for (usize i = 0; i < n; i++) keys[i] = i * 2654435761u;
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
}

void BM_Insert_BTreeMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    for (auto _ : st) {
        // Built and destroyed inside the loop body, so the time includes freeing the full map, as
        // it does for the peer.
        Map m;
        for (u64 k : keys) m.insert(k, k);
        benchmark::DoNotOptimize(m.len());
    }
    st.SetItemsProcessed(st.iterations() * keys.size());
}
void BM_Insert_StdMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    for (auto _ : st) {
        std::map<u64, u64> m;
        for (u64 k : keys) m.emplace(k, k);
        benchmark::DoNotOptimize(m.size());
    }
    st.SetItemsProcessed(st.iterations() * keys.size());
}

void BM_Lookup_BTreeMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    Map m;
    for (u64 k : keys) m.insert(k, k);
    for (auto _ : st)
        for (u64 k : keys) benchmark::DoNotOptimize(**m.get(k));
    st.SetItemsProcessed(st.iterations() * keys.size());
}
void BM_Lookup_StdMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    std::map<u64, u64> m;
    for (u64 k : keys) m.emplace(k, k);
    for (auto _ : st)
        for (u64 k : keys) benchmark::DoNotOptimize(m.find(k)->second);
    st.SetItemsProcessed(st.iterations() * keys.size());
}

void BM_Remove_BTreeMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    for (auto _ : st) {
        // Filling the map is kept off the clock; by the end of the body every key is removed, so
        // the destructor meets an empty map.
        st.PauseTiming();
        Map m;
        for (u64 k : keys) m.insert(k, k);
        st.ResumeTiming();
        for (u64 k : keys) benchmark::DoNotOptimize(m.remove(k));
    }
    st.SetItemsProcessed(st.iterations() * keys.size());
}
void BM_Remove_StdMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    for (auto _ : st) {
        st.PauseTiming();
        std::map<u64, u64> m;
        for (u64 k : keys) m.emplace(k, k);
        st.ResumeTiming();
        for (u64 k : keys) benchmark::DoNotOptimize(m.erase(k));
    }
    st.SetItemsProcessed(st.iterations() * keys.size());
}

// Bytes per pair after inserting shuffled (or ascending) keys.
template <bool Ours>
void BM_Memory(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    if (st.range(1)) std::sort(keys.begin(), keys.end());
    usize bytes = 0;
    for (auto _ : st) {
        usize before = g_live_bytes;
        if constexpr (Ours) {
            Map m;
            for (u64 k : keys) m.insert(k, k);
            // Read while the map is still alive, since its destructor gives the bytes back.
            bytes = g_live_bytes - before;
        } else {
            std::map<u64, u64, std::less<u64>, CountingAllocator<std::pair<const u64, u64>>> m;
            for (u64 k : keys) m.emplace(k, k);
            bytes = g_live_bytes - before;
        }
    }
    // For example, 40000000 live bytes over 1000000 keys reports 40.
    st.counters["bytes_per_pair"] = static_cast<double>(bytes) / keys.size();
}

}  // namespace

// The second argument picks the order: 0 shuffled, 1 ascending.
BENCHMARK_TEMPLATE(BM_Memory, true)->Args({1000000, 0})->Args({1000000, 1})->Iterations(1)->Name("Memory_BTreeMap");
BENCHMARK_TEMPLATE(BM_Memory, false)->Args({1000000, 0})->Args({1000000, 1})->Iterations(1)->Name("Memory_StdMap");
BENCHMARK(BM_Insert_BTreeMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Insert_StdMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Lookup_BTreeMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Lookup_StdMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Remove_BTreeMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Remove_StdMap)->Arg(100)->Arg(10000)->Arg(1000000);

// Names must match the registered ones, or the ratio is silently skipped. The Memory ratio
// compares times; the bytes appear only in the counter.
const bench_peers::Pairs PEERS{
    {"Memory_BTreeMap", "Memory_StdMap"},
    {"BM_Insert_BTreeMap", "BM_Insert_StdMap"},
    {"BM_Lookup_BTreeMap", "BM_Lookup_StdMap"},
    {"BM_Remove_BTreeMap", "BM_Remove_StdMap"},
};
