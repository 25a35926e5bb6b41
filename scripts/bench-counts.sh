#!/usr/bin/env bash
# Instruction counts of the backtrace benchmarks on ppc64le, where the
# emulator's timings mean nothing, beside host counts of the same work and
# of the peers. It builds bench/backtrace_counts for both targets, generates
# the 3,000-function fixture, compiles it -O2 -g with each target's gcc (and
# a copy with zlib-compressed debug sections by objcopy), then:
#   ppc64le  runs the harness under `qemu-ppc64le -singlestep -d
#            exec,nochain,strace`: one logged line per executed guest
#            instruction, streamed through bench/trace_count, which counts
#            the lines between the harness's marker system calls; the cost
#            of the markers themselves (an empty region) is subtracted.
#            Exactness is checked first on a loop of known length (2N plus a
#            constant, the same twice); the frames found are checked against
#            the cross addr2line's.
#   host     counts the same regions with `valgrind --tool=callgrind`
#            (instructions inside each region's function), and
#            `addr2line -f -i -e` on the same addresses (whole process, and
#            from the start of main on, without the dynamic loader).
# zlib for ppc64le comes from Debian's ppc64el package (see below).
# It prints instructions per region: the first backtrace of 20 frames, a
# later (cached) backtrace per frame, the inflater over .debug_info in bytes
# per instruction, and zlib's uncompress of the same stream on every target
# whose build found zlib.
#
# Usage: scripts/bench-counts.sh
# Environment:
#   BENCH_CACHED  cached backtraces counted (default 50)
# The counted run logs some 75 million instructions through a pipe; the
# whole script takes about four minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
cached=${BENCH_CACHED:-50}
sysroot=/usr/powerpc64le-linux-gnu
scripts/setup.sh host ppc64le
if ! command -v valgrind >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends valgrind >/dev/null
fi
# zlib for ppc64le: Debian's ppc64el packages, fetched by apt-get with a
# private package state into build/ppc64le-zlib (the machine's packages and
# architectures stay as they are) and linked statically into the harness.
zlib=$PWD/build/ppc64le-zlib
zlib_a=$zlib/usr/lib/powerpc64le-linux-gnu/libz.a
if [ ! -f "$zlib_a" ]; then
  apt_state=$(mktemp -d)
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$zlib"
  apt_opts=(-o APT::Architecture=ppc64el -o APT::Architectures::=ppc64el -o Dir::State::Lists="$apt_state/lists"
    -o Dir::Cache="$apt_state/cache" -o Dir::State::status=/dev/null)
  if (cd "$apt_state" && apt-get -qq "${apt_opts[@]}" update && apt-get -qq "${apt_opts[@]}" download zlib1g-dev) \
    >"$apt_state/log" 2>&1; then
    for deb in "$apt_state"/*.deb; do dpkg-deb -x "$deb" "$zlib"; done
  else
    echo "bench-counts: no ppc64el zlib to be had, counting without it:" >&2
    cat "$apt_state/log" >&2
  fi
  rm -rf "$apt_state"
fi
if [ -f "$zlib_a" ]; then
  cmake -S . -B build/ppc64le -DZLIB_INCLUDE_DIR="$zlib/usr/include" -DZLIB_LIBRARY="$zlib_a" >/dev/null
fi
cmake --build build/host -j6 --target backtrace_counts trace_count >/dev/null
cmake --build build/ppc64le -j6 --target backtrace_counts >/dev/null
host_harness=$PWD/build/host/bench/backtrace_counts
ppc_harness=$PWD/build/ppc64le/bench/backtrace_counts
counter=$PWD/build/host/bench/trace_count

dir=$(mktemp -d /tmp/kelm-bench-counts-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
"$host_harness" source >p.c
gcc -O2 -g p.c -o p.host
objcopy --compress-debug-sections=zlib p.host p.host.z
powerpc64le-linux-gnu-gcc -O2 -g p.c -o p.ppc
powerpc64le-linux-gnu-objcopy --compress-debug-sections=zlib p.ppc p.ppc.z

# count OUT ARGS...: the ppc64le harness with ARGS, its output in OUT; prints
# "ID COUNT" per region.
count() {
  local out=$1
  shift
  qemu-ppc64le -L "$sysroot" -singlestep -d exec,nochain,strace -D >("$counter" >counts) \
    "$ppc_harness" "$@" >"$out"
  wait $!
  cat counts
}
region() { awk -v id="$1" '$1 == id { print $2 }' "$2"; }

c1=$(count /dev/null calibrate 1000 | region 1 /dev/stdin)
c3=$(count /dev/null calibrate 3000 | region 1 /dev/stdin)
c1again=$(count /dev/null calibrate 1000 | region 1 /dev/stdin)
if [ -z "$c1" ] || [ "$((c3 - c1))" -ne 4000 ] || [ "$c1" != "$c1again" ]; then
  echo "bench-counts: counting is not exact: $c1, $c3, $c1again for loops of 1000, 3000, 1000" >&2
  exit 1
fi
echo "calibration: a loop of N iterations of 2 instructions counts 2N + $((c1 - 2000)), repeatably"

count ppc.out run p.ppc p.ppc.z "$cached" >ppc.counts
# The frames must be addr2line's (without its discriminators).
frames_of() { sed -n 's/^frame //p' "$1"; }
addr2line_frames() {
  "$1" -f -i -e "$2" $(sed -n 's/^addresses //p' "$3") | paste -d' ' - - | sed 's/ (discriminator [0-9]*)$//'
}
check() {
  if ! diff <(frames_of "$3") <(addr2line_frames "$1" "$2" "$3") >frames.diff; then
    echo "bench-counts: the frames on $4 differ from addr2line's:" >&2
    cat frames.diff >&2
    exit 1
  fi
}
check powerpc64le-linux-gnu-addr2line p.ppc ppc.out ppc64le

# Callgrind's count of the instructions inside functions matching $1 while
# running the rest.
callgrind() {
  local pattern=$1
  shift
  valgrind --tool=callgrind --callgrind-out-file=cg.out --toggle-collect="$pattern" "$@" >cg.stdout 2>cg.log
  sed -n 's/^summary: *//p' cg.out
}
"$host_harness" run p.host p.host.z "$cached" >host.out
check addr2line p.host host.out host
host_addrs=$(sed -n 's/^addresses //p' host.out)
h_first=$(callgrind 'regions::first*' "$host_harness" run p.host p.host.z "$cached")
h_cached=$(callgrind 'regions::cached*' "$host_harness" run p.host p.host.z "$cached")
h_inflate=$(callgrind 'regions::inflate*' "$host_harness" run p.host p.host.z "$cached")
h_zlib=$(callgrind 'regions::zlib*' "$host_harness" run p.host p.host.z "$cached")
valgrind --tool=callgrind --callgrind-out-file=cg.out addr2line -f -i -e p.host $host_addrs >/dev/null 2>cg.log
a_whole=$(sed -n 's/^summary: *//p' cg.out)
# addr2line is stripped: "inside main" is from the C library's start of
# main on, leaving out the dynamic loader's work.
a_main=$(callgrind '__libc_start_main*' addr2line -f -i -e p.host $host_addrs)

# Region counts less the markers' own (the empty region's).
overhead=$(region 1 ppc.counts)
net() { local v; v=$(region "$1" ppc.counts); [ -n "$v" ] && echo $((v - overhead)) || echo ""; }
p_first=$(net 2)
p_cached=$(net 3)
p_inflate=$(net 4)
p_zlib=$(net 5)
frames=$((cached * 20))
read -r _ _ ppc_packed ppc_size < <(grep '^section ' ppc.out)
read -r _ _ host_packed host_size < <(grep '^section ' host.out)

python3 - "$p_first" "$p_cached" "$p_inflate" "$p_zlib" "$h_first" "$h_cached" "$h_inflate" "$h_zlib" \
  "$a_whole" "$a_main" "$frames" "$ppc_size" "$ppc_packed" "$host_size" "$host_packed" <<'PY'
import sys
a = sys.argv[1:]
num = lambda s: int(s) if s else None
pf, pc, pi, pz, hf, hc, hi, hz, aw, am = (num(x) for x in a[:10])
frames, psize, ppacked, hsize, hpacked = (int(x) for x in a[10:])
def cell(v, fmt="{:,}"):
    return fmt.format(v) if v is not None else "-"
def row(name, p, h, fmt="{:,}"):
    print("%-44s %16s %16s" % (name, cell(p, fmt), cell(h, fmt)))
print("%-44s %16s %16s" % ("instructions", "ppc64le", "host"))
row("first backtrace, 20 frames", pf, hf)
row("  addr2line -f -i -e, whole process", None, aw)
row("  addr2line -f -i -e, without the loader", None, am)
row("cached backtrace, per frame", pc // frames, hc // frames)
row("inflater, .debug_info (%d/%d bytes)" % (ppacked, psize), pi, hi)
row("  bytes per instruction", psize / pi, hsize / hi, "{:.4f}")
row("zlib uncompress, the same stream", pz, hz)
if pz or hz:
    row("  bytes per instruction", psize / pz if pz else None, hsize / hz if hz else None, "{:.4f}")
print("host .debug_info: %d/%d bytes" % (hpacked, hsize))
print("ratio first backtrace / addr2line without the loader (host): %.2fx" % (hf / am))
print("ratio first backtrace / addr2line whole process (host): %.2fx" % (hf / aw))
if hz:
    print("ratio inflater / zlib instructions (host): %.2fx" % (hi / hz))
if pz:
    print("ratio inflater / zlib instructions (ppc64le): %.2fx" % (pi / pz))
PY
