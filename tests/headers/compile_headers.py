#!/usr/bin/env python3
"""Compiles every public header the way a calling program would.

Each header is compiled alone (a translation unit that includes only it), so
a header that leans on an earlier include, or that a GNU-mode macro breaks,
fails by name. With --own-scalars one more unit declares the program's own
scalar names at global scope and then includes every header: public headers
must declare nothing there.

Usage: compile_headers.py --library DIR --include DIR --std STD [--own-scalars] -- CXX [ARG...]
"""
import argparse
import concurrent.futures
import pathlib
import subprocess
import sys

OWN_SCALARS = """\
typedef unsigned long long u64;
typedef unsigned char u8;
typedef unsigned long usize;
static_assert(sizeof(u64) == 8 && sizeof(u8) == 1 && sizeof(usize) == sizeof(void*));
"""


def public_headers(library):
    names = []
    for layer in sorted(p for p in library.iterdir() if (p / "src").is_dir()):
        src = layer / "src"
        names += [f"{layer.name}/{h.relative_to(src).as_posix()}" for h in sorted(src.rglob("*.hpp"))]
    return names


def compile_unit(cxx, std, include, text):
    cmd = cxx + [f"-std={std}", "-fsyntax-only", "-I", str(include), "-x", "c++", "-"]
    r = subprocess.run(cmd, input=text, capture_output=True, text=True)
    return r.returncode, r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--library", type=pathlib.Path, required=True)
    ap.add_argument("--include", type=pathlib.Path, required=True)
    ap.add_argument("--std", required=True)
    ap.add_argument("--own-scalars", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("cxx", nargs="+")
    a = ap.parse_args()

    headers = public_headers(a.library)
    if not headers:
        print(f"no headers under {a.library}")
        return 1
    if a.own_scalars:
        units = {"own scalars + every header": OWN_SCALARS + "".join(f"#include <{h}>\n" for h in headers)}
    else:
        units = {h: f"#include <{h}>\n" for h in headers}

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = {name: pool.submit(compile_unit, a.cxx, a.std, a.include, text) for name, text in units.items()}
        for name, fut in results.items():
            rc, err = fut.result()
            if rc != 0:
                failed += 1
                print(f"FAIL {name} (-std={a.std})\n{err[:4000]}")
    print(f"{len(units) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
