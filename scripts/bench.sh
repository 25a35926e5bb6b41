#!/usr/bin/env bash
# Sets up, builds the host benchmarks and runs them (arguments go to each
# Google Benchmark executable, e.g. --benchmark_min_time=0.1).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh bench
cmake --build build/bench
for b in build/bench/bench/*_bench; do
  echo "=== $(basename "$b")"
  "$b" "$@"
done
