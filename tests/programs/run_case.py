#!/usr/bin/env python3
"""Runs one program-test case and compares its output and status.

A .cases file holds cases separated by lines `case NAME`. Inside a case:

    program: NAME            executable built from tests/programs/NAME.cpp
    args: a b c              arguments (split like a shell would)
    env: KEY=VALUE           one per line; `env-clear: yes` starts from nothing
    close: 0 1 2             descriptors closed in the child before exec
    stdin: TEXT              text on standard input (default: /dev/null)
    status: N                expected exit status (default 0)
    signal: ABRT             expected terminating signal instead of a status
    targets: host            run only on these targets (default: all)
    stdout: TEXT             one-line expectation (escapes \\n \\t \\\\ allowed)
    stdout<<END ... END      multi-line expectation, taken verbatim
    stderr: / stderr<<END    the same for standard error
    stdout-contains: TEXT    substring expectation (repeatable) instead of an exact match

An expectation that is not given is not checked. Before comparing, `(<tid>)`
replaces OS thread ids in panic reports, `0x<addr>` replaces addresses that
the case marks with `normalize: addresses`, and the emulator's own
`qemu: uncaught target signal` line is dropped.
"""
import argparse
import os
import re
import shlex
import signal
import subprocess
import sys


def unescape(s):
    table = {"n": "\n", "t": "\t", "\\": "\\", "0": "\0"}
    return re.sub(r"\\(.)", lambda m: table.get(m.group(1), m.group(0)), s)


def parse(path):
    cases, cur, lines = {}, None, open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if line.startswith("case "):
            cur = {"name": line.split()[1], "env": []}
            cases[cur["name"]] = cur
            continue
        if cur is None or not line.strip() or line.startswith("#"):
            continue
        m = re.match(r"^([a-z-]+)<<(\w+)$", line)
        if m:
            key, end, body = m.group(1), m.group(2), []
            while i < len(lines) and lines[i] != end:
                body.append(lines[i])
                i += 1
            i += 1
            cur[key] = "\n".join(body) + ("\n" if body else "")
            continue
        key, _, value = line.partition(":")
        value = value[1:] if value.startswith(" ") else value
        if key == "env":
            cur["env"].append(value)
        elif key.endswith("-contains"):
            cur.setdefault(key, []).append(unescape(value))
        elif key in ("stdout", "stderr", "stdin"):
            cur[key] = unescape(value)
        else:
            cur[key] = value.strip()
    return cases


def normalize(text, case):
    text = "\n".join(l for l in text.split("\n") if not l.startswith("qemu: uncaught target signal"))
    text = re.sub(r"' \(\d+\) (panicked|has overflowed)", r"' (<tid>) \1", text)
    if "addresses" in case.get("normalize", ""):
        text = re.sub(r"0x[0-9a-f]{4,16}", "0x<addr>", text)
    return text


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cases", required=True)
    ap.add_argument("--case", required=True)
    ap.add_argument("--programs", required=True)
    ap.add_argument("--target", required=True)
    ap.add_argument("emulator", nargs="*")
    a = ap.parse_args()
    case = parse(a.cases)[a.case]
    targets = case.get("targets", "").split()
    if targets and a.target not in targets:
        print(f"skipped on {a.target}")
        return 0
    exe = os.path.join(a.programs, case["program"])
    argv = list(a.emulator) + [exe] + shlex.split(case.get("args", ""))
    env = {} if case.get("env-clear") == "yes" else dict(os.environ)
    for kv in case["env"]:
        k, _, v = kv.partition("=")
        env[k] = v
    closed = [int(x) for x in case.get("close", "").split()]

    def pre():
        for fd in closed:
            try:
                os.close(fd)
            except OSError:
                pass
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)

    stdin = subprocess.PIPE if "stdin" in case else subprocess.DEVNULL
    p = subprocess.Popen(argv, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                         preexec_fn=pre, close_fds=True)
    out, err = p.communicate(case.get("stdin", "").encode() if "stdin" in case else None, timeout=100)
    out, err = out.decode("utf-8", "replace"), err.decode("utf-8", "replace")
    ok = True

    def check(what, got, want):
        nonlocal ok
        if got != want:
            ok = False
            print(f"--- {what} expected:\n{want!r}\n--- {what} got:\n{got!r}")

    rc = p.returncode
    if "signal" in case:
        signo = getattr(signal, "SIG" + case["signal"])
        # qemu-user re-raises the guest's signal, so the host sees it directly.
        check("signal", rc, -signo)
    else:
        check("status", rc, int(case.get("status", "0")))
    for stream, text in (("stdout", out), ("stderr", err)):
        text = normalize(text, case)
        if stream in case:
            check(stream, text, case[stream])
        for part in case.get(stream + "-contains", []):
            if part not in text:
                ok = False
                print(f"--- {stream} lacks {part!r}; got:\n{text!r}")
    if not ok:
        print(f"command: {' '.join(map(shlex.quote, argv))}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
