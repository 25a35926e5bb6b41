#!/usr/bin/env bash
# Sets up, builds both targets (and the sanitizer builds of the host) and
# runs the whole test suite. Exits non-zero when anything fails. Besides the
# product and host builds: host-asan (ASan+UBSan, every test), host-tsan
# (ThreadSanitizer, the concurrency tests) and host-fuzz (clang, a short
# bounded run of each fuzz target; scripts/fuzz.sh runs them for long).
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(host host-asan ppc64le host-tsan host-fuzz)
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
