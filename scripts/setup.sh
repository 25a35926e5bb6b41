#!/usr/bin/env bash
# Installs, idempotently, what a fresh Debian 12 machine lacks for building
# and testing, then configures the requested presets.
# Usage: scripts/setup.sh [PRESET...]   (default: host ppc64le; also host-asan, host-tsan, host-fuzz, bench)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ python3 googletest g++-powerpc64le-linux-gnu qemu-user ccache
  clang-16 libclang-rt-16-dev zlib1g-dev)
# clang: a second compiler for the headers, the fuzz targets and ThreadSanitizer.
# zlib: the oracle of the inflater's differential test.
# Backtrace fixtures: llvm (llvm-symbolizer, llvm-dwp) as the oracle, dwz for
# supplementary files; binutils' dwp and objcopy come with the compilers.
packages+=(llvm dwz)
# The benchmarks compare against Google Benchmark's harness, {fmt} and ICU.
case " $* " in *" bench "*) packages+=(libbenchmark-dev libfmt-dev libicu-dev) ;; esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=(host ppc64le)
for preset in "${presets[@]}"; do
  if [ ! -f "build/$preset/build.ninja" ]; then
    cmake --preset "$preset" >/dev/null
  fi
done
