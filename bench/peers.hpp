// Pairs of benchmarks whose time ratio (ours / peer) the benchmark main
// prints after the runs: a benchmark file declares its pairs once,
//
//   const bench_peers::Pairs PAIRS{{"BM_Kelm_U64", "BM_ToChars_U64"}, ...};
//
// and every instance of `ours` (each argument, thread count) is matched with
// the instance of `peer` that has the same arguments.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace bench_peers {

struct Pair {
    const char* ours;
    const char* peer;
};

inline std::vector<Pair>& registry() {
    static std::vector<Pair> pairs;
    return pairs;
}

struct Pairs {
    Pairs(std::initializer_list<Pair> list) {
        for (const Pair& p : list) registry().push_back(p);
    }
};

}  // namespace bench_peers
