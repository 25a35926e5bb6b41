// The ordered map against std::map: insertion of shuffled keys, lookup of
// present keys, and removal of every key, at a few sizes.
#include <alloc/collections/btree/map.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

using Map = alloc::collections::btree::map::BTreeMap<u64, u64>;

std::vector<u64> shuffled(usize n) {
    std::vector<u64> keys(n);
    for (usize i = 0; i < n; i++) keys[i] = i * 2654435761u;
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
    return keys;
}

void BM_Insert_BTreeMap(benchmark::State& st) {
    auto keys = shuffled(st.range(0));
    for (auto _ : st) {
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

}  // namespace

BENCHMARK(BM_Insert_BTreeMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Insert_StdMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Lookup_BTreeMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Lookup_StdMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Remove_BTreeMap)->Arg(100)->Arg(10000)->Arg(1000000);
BENCHMARK(BM_Remove_StdMap)->Arg(100)->Arg(10000)->Arg(1000000);
