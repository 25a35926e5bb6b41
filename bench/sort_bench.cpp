// The slice sorts against std::stable_sort and std::sort: 1M elements of
// u64 and of 32-byte records (keyed by their first word) over random,
// sorted, reversed, few-unique and sawtooth inputs.
#include <alloc/slice.hpp>
#include <core/slice.hpp>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "peers.hpp"

namespace {

// One template, BM_Sort, serves all cases: its parameters choose the element type, stable or
// unstable sorting, and library or standard algorithm, while the run argument chooses the input
// pattern. The input is generated once per run and copied back before each sort, so the sorts
// start from the same unsorted data. Both sides order by the same key, the number itself or the
// record's first word.
struct Record {
    u64 key, a, b, c;
};

enum Pattern { Random, Sorted, Reversed, FewUnique, Sawtooth };

// With n = 1,000,000, Reversed runs from 1,000,000 down to 1, and Sawtooth restarts every 62,500
// elements, giving 16 rising ramps. Sawtooth needs n of at least 16, or the remainder would divide
// by zero.
u64 key_at(Pattern p, usize i, usize n, std::mt19937_64& rng) {
    switch (p) {
    case Random: return rng();
    case Sorted: return i;
    case Reversed: return n - i;
    case FewUnique: return rng() % 8;
    case Sawtooth: return i % (n / 16);
    }
    return 0;
}

template <class T>
std::vector<T> input(Pattern p, usize n) {
    // The fixed seed gives both sides of a pair identical input.
    std::mt19937_64 rng(11);
    std::vector<T> v(n);
    for (usize i = 0; i < n; i++) {
        if constexpr (std::is_same_v<T, u64>) v[i] = key_at(p, i, n, rng);
        else v[i] = Record{key_at(p, i, n, rng), i, 0, 0};
    }
    return v;
}

u64 key_of(u64 x) { return x; }
u64 key_of(const Record& r) { return r.key; }

enum Which { Ours, Peer };

template <class T, bool Stable, Which W>
void BM_Sort(benchmark::State& st) {
    auto src = input<T>(static_cast<Pattern>(st.range(0)), 1000000);
    std::vector<T> v(src.size());
    for (auto _ : st) {
        st.PauseTiming();
        // The last sort left `v` in order, so it is refilled with the timer stopped; otherwise
        // later iterations would measure sorted input.
        v = src;
        st.ResumeTiming();
        auto key = [](const T& x) { return key_of(x); };
        auto less = [](const T& a, const T& b) { return key_of(a) < key_of(b); };
        core::SliceMut<T> s{v.data(), v.size()};
        // The choice is made at compile time, so no branch on it is timed. The library sorts take
        // a key function and the standard ones a comparison of the same keys.
        if constexpr (Stable && W == Ours) alloc::slice::sort_by_key(s, key);
        else if constexpr (Stable) std::stable_sort(v.begin(), v.end(), less);
        else if constexpr (W == Ours) core::slice::sort_unstable_by_key(s, key);
        else std::sort(v.begin(), v.end(), less);
        benchmark::DoNotOptimize(v.data());
    }
    st.SetItemsProcessed(st.iterations() * src.size());
}

void patterns(benchmark::internal::Benchmark* b) {
    // The enumerators become the run arguments 0 to 4, which BM_Sort casts back to Pattern.
    for (int p : {Random, Sorted, Reversed, FewUnique, Sawtooth}) b->Arg(p);
    b->ArgName("pattern")->Unit(benchmark::kMillisecond);
}

}  // namespace

// pattern: 0 random, 1 sorted, 2 reversed, 3 few-unique, 4 sawtooth.
BENCHMARK_TEMPLATE(BM_Sort, u64, true, Ours)->Apply(patterns)->Name("Stable_u64_Ours");
BENCHMARK_TEMPLATE(BM_Sort, u64, true, Peer)->Apply(patterns)->Name("Stable_u64_StdStableSort");
BENCHMARK_TEMPLATE(BM_Sort, Record, true, Ours)->Apply(patterns)->Name("Stable_Record32_Ours");
BENCHMARK_TEMPLATE(BM_Sort, Record, true, Peer)->Apply(patterns)->Name("Stable_Record32_StdStableSort");
BENCHMARK_TEMPLATE(BM_Sort, u64, false, Ours)->Apply(patterns)->Name("Unstable_u64_Ours");
BENCHMARK_TEMPLATE(BM_Sort, u64, false, Peer)->Apply(patterns)->Name("Unstable_u64_StdSort");
BENCHMARK_TEMPLATE(BM_Sort, Record, false, Ours)->Apply(patterns)->Name("Unstable_Record32_Ours");
BENCHMARK_TEMPLATE(BM_Sort, Record, false, Peer)->Apply(patterns)->Name("Unstable_Record32_StdSort");

// These strings must equal the names given to Name above, since pairs are matched by name.
const bench_peers::Pairs PEERS{
    {"Stable_u64_Ours", "Stable_u64_StdStableSort"},
    {"Stable_Record32_Ours", "Stable_Record32_StdStableSort"},
    {"Unstable_u64_Ours", "Unstable_u64_StdSort"},
    {"Unstable_Record32_Ours", "Unstable_Record32_StdSort"},
};
