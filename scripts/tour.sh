#!/usr/bin/env bash
# Sets up, builds the ppc64le library and the tour program, and runs the
# tour under the emulator.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ppc64le
cmake --build build/ppc64le --target tour
exec qemu-ppc64le -L /usr/powerpc64le-linux-gnu build/ppc64le/tour "$@"
