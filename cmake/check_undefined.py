#!/usr/bin/env python3
"""Fails when a shared object leaves a symbol undefined that none of the
libraries it needs defines: what -Wl,--no-undefined does for a library that
may not link the interpreter it is loaded into. Python's own C API (Py*,
_Py*) is left to the interpreter.

Usage: check_undefined.py MODULE
"""
import re
import subprocess
import sys


def symbols(path, *options):
    out = subprocess.run(["nm", "-D", "--format=posix", *options, path],
                         check=True, capture_output=True, text=True).stdout
    return [line.split() for line in out.splitlines() if line.strip()]


def main():
    module = sys.argv[1]
    needed = []
    for line in subprocess.run(["ldd", module], check=True, capture_output=True, text=True).stdout.splitlines():
        m = re.search(r"=>\s*(/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if m:
            needed.append(m.group(1))
    defined = set()
    for lib in needed:
        for fields in symbols(lib, "--defined-only"):
            defined.add(fields[0].split("@")[0])
    missing = []
    for fields in symbols(module, "--undefined-only"):
        name, kind = fields[0].split("@")[0], fields[1]
        if kind in ("w", "v") or name.startswith(("Py", "_Py")) or name in defined:
            continue
        missing.append(name)
    if missing:
        demangled = subprocess.run(["c++filt"], input="\n".join(missing), capture_output=True, text=True).stdout
        print(f"{module}: undefined, in none of the libraries it needs:\n  " + demangled.strip().replace("\n", "\n  "),
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
