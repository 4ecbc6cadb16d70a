#!/usr/bin/env python3
"""Fails when the shared library exports a defined symbol outside the surface.

Reads the dynamic symbol table with `nm -D --defined-only`; undefined
references to libc, libstdc++ and the dependencies are imports, not exports.
"""
import subprocess
import sys

ALLOWED_PREFIXES = ("plugins_nolvo_ffi", "PLUGINS_NOLVO_FFI")


def exported_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path],
                         check=True, capture_output=True, text=True).stdout
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 3:
            yield fields[2].split("@")[0]


def main():
    path = sys.argv[1]
    names = list(exported_symbols(path))
    stray = sorted(n for n in names if not n.startswith(ALLOWED_PREFIXES))
    if not any(n.startswith(ALLOWED_PREFIXES) for n in names):
        print(f"{path}: exports none of the surface")
        return 1
    if stray:
        print(f"{path}: exports {len(stray)} symbols outside the surface:")
        for n in stray[:50]:
            print("  " + n)
        return 1
    print(f"{path}: {len(names)} exported symbols, all on the surface")
    return 0


if __name__ == "__main__":
    sys.exit(main())
