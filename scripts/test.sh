#!/usr/bin/env bash
# Sets up, builds both targets (and the sanitizer build of the host) and
# runs the whole test suite. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(host host-asan ppc64le)
scripts/setup.sh "${presets[@]}"
jobs=$(nproc)
status=0
for preset in "${presets[@]}"; do
  echo "=== $preset: build"
  cmake --build "build/$preset" -j "$jobs"
done
for preset in "${presets[@]}"; do
  echo "=== $preset: tests"
  ASAN_OPTIONS=detect_leaks=0:handle_segv=0 \
    ctest --test-dir "build/$preset" -j "$jobs" --output-on-failure --timeout 300 || status=1
done
exit $status
