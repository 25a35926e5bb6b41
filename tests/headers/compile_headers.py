#!/usr/bin/env python3
"""Compiles every public header the way a calling program would.

Each header is compiled alone (a translation unit that includes only it), so
a header that leans on an earlier include, or that a GNU-mode macro breaks,
fails by name. With --own-scalars one more unit declares the program's own
scalar names at global scope and then includes every header: public headers
must declare nothing there.

With --layer NAME=DIR (repeated) the check is the layering instead: every
header of layer NAME compiles with only DIR on the include path, and a
header of any layer missing from DIR does not.

Usage: compile_headers.py --library DIR --include DIR --std STD [--own-scalars] -- CXX [ARG...]
       compile_headers.py --library DIR --std STD --layer core=DIR --layer alloc=DIR -- CXX [ARG...]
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


def public_headers(library, layers=None):
    names = []
    for layer in sorted(p for p in library.iterdir() if (p / "src").is_dir()):
        if layers is not None and layer.name not in layers:
            continue
        src = layer / "src"
        names += [f"{layer.name}/{h.relative_to(src).as_posix()}" for h in sorted(src.rglob("*.hpp"))]
    return names


def layer_units(library, roots):
    """(name, include dir, text, must compile) for the layering check."""
    units = []
    for layer, root in roots.items():
        visible = {p.name for p in root.iterdir()}
        units += [(f"{h} on the {layer} root", root, f"#include <{h}>\n", True)
                  for h in public_headers(library, {layer})]
        # One header of each layer this root hides: the upward include.
        for hidden in sorted({p.name for p in library.iterdir() if (p / "src").is_dir()} - visible):
            above = public_headers(library, {hidden})
            if above:
                units.append((f"{above[0]} on the {layer} root", root, f"#include <{above[0]}>\n", False))
    return units


def compile_unit(cxx, std, include, text):
    cmd = cxx + [f"-std={std}", "-fsyntax-only", "-I", str(include), "-x", "c++", "-"]
    r = subprocess.run(cmd, input=text, capture_output=True, text=True)
    return r.returncode, r.stderr


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--library", type=pathlib.Path, required=True)
    ap.add_argument("--include", type=pathlib.Path)
    ap.add_argument("--layer", action="append", default=[], metavar="NAME=DIR")
    ap.add_argument("--std", required=True)
    ap.add_argument("--own-scalars", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("cxx", nargs="+")
    a = ap.parse_args()

    if a.layer:
        roots = {k: pathlib.Path(v) for k, v in (x.split("=", 1) for x in a.layer)}
        units = layer_units(a.library, roots)
    else:
        headers = public_headers(a.library)
        if a.own_scalars:
            units = [("own scalars + every header", a.include,
                      OWN_SCALARS + "".join(f"#include <{h}>\n" for h in headers), True)]
        else:
            units = [(h, a.include, f"#include <{h}>\n", True) for h in headers]
    if not units:
        print(f"no headers under {a.library}")
        return 1

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        results = [(name, ok, pool.submit(compile_unit, a.cxx, a.std, inc, text)) for name, inc, text, ok in units]
        for name, must_compile, fut in results:
            rc, err = fut.result()
            if must_compile and rc != 0:
                failed += 1
                print(f"FAIL {name} (-std={a.std})\n{err[:4000]}")
            elif not must_compile and rc == 0:
                failed += 1
                print(f"FAIL {name} (-std={a.std}) compiled, but that layer may not see it")
    print(f"{len(units) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
