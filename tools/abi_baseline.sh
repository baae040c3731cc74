#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes tests/abi/: the ABI of the installed libraries of soname 1 as a
# Release build of COMMIT exports them, which tests/abi/abi_check.sh holds
# every later build to.
#
#   tools/abi_baseline.sh [COMMIT]     (default: the 1.0 baseline's commit)
#
# For each of libsddfilter, libsddutil and libsddconv, LIB.abi is abidw's
# reading of the library. libsddconv exports every function of its own
# front ends too; LIB.internal.suppr names those of its symbols that no
# header installed by COMMIT declares (and the inline functions a host
# compiles for itself), which may come and go. Everything else is the
# installed ABI: a later library that lacks one of its symbols fails the
# check, until a decision in tests/abi/decisions.suppr says why.
set -euo pipefail
commit=${1:-c20eb4fb369f7c3774f8100874dc3ab56926b6e5}
source=$(cd "$(dirname "$0")/.." && pwd)
out=$source/tests/abi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/src"
git -C "$source" archive "$commit" | tar -x -C "$work/src"
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSDD_HOST=ON \
  -DSDD_TESTS=OFF -DSDD_BENCH=OFF >"$work/configure.log"
cmake --build "$work/build" -j3 --target sddfilter sddutil sddconv_lib >"$work/build.log"
for lib in sddfilter sddutil sddconv; do
  abidw --no-show-locs --no-corpus-path --out-file "$out/lib$lib.abi" "$work/build/lib$lib.so.1"
done
python3 - "$out/libsddconv.abi" "$work/src/host/lib/include/sddconv" "$commit" \
  >"$out/libsddconv.internal.suppr" <<'PY'
import pathlib, re, subprocess, sys
abi, headers, commit = sys.argv[1], pathlib.Path(sys.argv[2]), sys.argv[3]
# every name an installed header declares: functions, classes and structs
declared = set()
for h in sorted(headers.glob("*.h")):
    text = re.sub(r"//[^\n]*", "", h.read_text())
    declared |= set(re.findall(r"\b([A-Za-z_]\w*)\s*\(", text))
    declared |= set(re.findall(r"\b(?:class|struct)\s+([A-Za-z_]\w*)", text))
symbols = re.findall(r"<elf-symbol name='([^']+)'[^>]*binding='([^']+)'", open(abi).read())
names = subprocess.run(["c++filt"], input="\n".join(s for s, _ in symbols), text=True,
                       capture_output=True, check=True).stdout.splitlines()
internal = []
for (symbol, binding), name in zip(symbols, names):
    m = re.match(r"sddhost::([A-Za-z_]\w*)", name)
    if binding == "weak-binding" or not m or m.group(1) not in declared:
        internal.append(symbol)
print(f"# Made by tools/abi_baseline.sh {commit}: the symbols of libsddconv.abi")
print("# that no installed header of that commit declares (the library's own")
print("# front ends', shipped with it), and the inline functions a host compiles")
print("# for itself: free to come and go.")
for kind in ("function", "variable"):
    print(f"[suppress_{kind}]")
    print("  symbol_name_regexp = ^(" + "|".join(re.escape(s) for s in internal) + ")$")
PY
echo "tests/abi: the ABI of $commit" >&2
