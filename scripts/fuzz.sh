#!/usr/bin/env bash
# Long fuzz runs: builds the host-fuzz preset and runs each fuzz target (or
# the ones named) for SECONDS each, keeping a corpus per target under
# build/host-fuzz/corpus/. Findings are written as crash-* files there.
# Usage: scripts/fuzz.sh [-t SECONDS] [TARGET...]   (targets: int_parse_fuzz, utf8_fuzz, ...)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=600
if [ "${1:-}" = -t ]; then seconds=$2; shift 2; fi
scripts/setup.sh host-fuzz
cmake --build build/host-fuzz -j "$(nproc)"
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
status=0
for t in "${targets[@]}"; do
  corpus=build/host-fuzz/corpus/$t
  mkdir -p "$corpus"
  echo "=== $t: ${seconds}s"
  (cd "$corpus" && ../../"fuzz.$t" -max_total_time="$seconds" -max_len=512 -print_final_stats=1 .) || status=1
done
exit $status
