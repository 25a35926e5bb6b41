#!/usr/bin/env bash
# Sets up, builds the host benchmarks and runs them, each pinned to one core
# with taskset, as medians of interleaved repetitions; every benchmark ends
# with its "ratio OURS / PEER" lines (below 1 is faster).
#
# Usage: scripts/bench.sh [NAME...] [-- GOOGLE-BENCHMARK-ARGS...]
#   NAME          run only these benchmarks (e.g. fmt_bench lock_bench)
# Environment:
#   BENCH_CPU     the core to pin to (default: the last online one)
#   BENCH_CPUS    the cores of the benchmarks whose threads contend
#                 (lock_bench, thread_bench; default: the last eight)
#   BENCH_REPS    repetitions per benchmark (default 5)
#   BENCH_BASELINE  another tree's build/bench directory: each benchmark
#                 runs there and here in alternation (BENCH_ROUNDS times,
#                 default 3) and the median ratios of both are printed
#                 side by side as "before" and "after"
set -euo pipefail
cd "$(dirname "$0")/.."
names=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do names+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
scripts/setup.sh bench
cmake --build build/bench -j6
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
last=$(($(nproc) - 1))
cpus=${BENCH_CPUS:-$((last >= 7 ? last - 7 : 0))-$last}
reps=${BENCH_REPS:-5}
rounds=${BENCH_ROUNDS:-3}
run_one() {
  local pin=$cpu
  case "$(basename "$1")" in lock_bench | thread_bench) pin=$cpus ;; esac
  taskset -c "$pin" "$1" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "${@:2}"
}
[ ${#names[@]} -gt 0 ] || for b in build/bench/bench/*_bench; do names+=("$(basename "$b")"); done
for name in "${names[@]}"; do
  echo "=== $name"
  if [ -z "${BENCH_BASELINE:-}" ]; then
    run_one "build/bench/bench/$name" "$@"
    continue
  fi
  log=$(mktemp)
  for ((r = 0; r < rounds; r++)); do
    run_one "$BENCH_BASELINE/bench/$name" "$@" | sed -n 's/^ratio /before /p' >>"$log"
    run_one "build/bench/bench/$name" "$@" | tee /dev/stderr | sed -n 's/^ratio /after /p' >>"$log"
  done
  # Median over the rounds of each ratio, before beside after.
  python3 - "$log" <<'PY'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    side, rest = line.split(" ", 1)
    m = re.match(r"(.*): real ([\d.]+)x cpu ([\d.]+)x", rest.strip())
    if m:
        rows.setdefault(m[1], {}).setdefault(side, []).append((float(m[2]), float(m[3])))
for name, sides in rows.items():
    cells = []
    for side in ("before", "after"):
        v = sides.get(side, [])
        cells.append("%s real %.2fx cpu %.2fx" % (side, statistics.median(x for x, _ in v),
                     statistics.median(y for _, y in v)) if v else side + " -")
    print("ratio %s: %s | %s" % (name, cells[0], cells[1]))
PY
  rm -f "$log"
done
