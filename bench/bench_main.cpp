// The main of every benchmark: Google Benchmark's console output, then one
// line per declared peer pair and instance,
//
//   ratio BM_Kelm_U64 / BM_ToChars_U64: real 1.23x cpu 1.22x
//
// taken from the medians when the run has repetitions (below 1 is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include <unistd.h>

#include "peers.hpp"

namespace {

struct Times {
    double real = 0, cpu = 0;  // seconds per iteration
    bool median = false;
};

// The instance part of a run's name: everything but the function name.
std::string instance_key(const benchmark::BenchmarkName& n) {
    return n.args + "|" + n.min_time + "|" + n.iterations + "|" + n.time_type + "|" + n.threads;
}

std::string instance_suffix(const benchmark::BenchmarkName& n) {
    benchmark::BenchmarkName c = n;
    c.function_name.clear();
    std::string s = c.str();
    return s.empty() ? s : "/" + s;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

    // function name -> instance key -> (suffix, times)
    std::map<std::string, std::map<std::string, std::pair<std::string, Times>>> seen;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            auto& slot = seen[r.run_name.function_name][instance_key(r.run_name)];
            if (slot.second.median && !median) continue;
            const double unit = benchmark::GetTimeUnitMultiplier(r.time_unit);
            slot = {instance_suffix(r.run_name), Times{r.GetAdjustedRealTime() / unit, r.GetAdjustedCPUTime() / unit, median}};
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_ratios() const {
        for (const bench_peers::Pair& p : bench_peers::registry()) {
            auto ours = seen.find(p.ours), peer = seen.find(p.peer);
            if (ours == seen.end() || peer == seen.end()) continue;
            for (const auto& [key, mine] : ours->second) {
                auto other = peer->second.find(key);
                if (other == peer->second.end()) continue;
                const Times& a = mine.second;
                const Times& b = other->second.second;
                std::printf("ratio %s%s / %s%s: real %.2fx cpu %.2fx\n", p.ours, mine.first.c_str(), p.peer,
                            mine.first.c_str(), a.real / b.real, a.cpu / b.cpu);
            }
        }
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.print_ratios();
    return 0;
}
