#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Holds the built libraries of soname 1 to the installed ABI recorded in
# tests/abi/ (tools/abi_baseline.sh made it from the 1.0 libraries): a
# symbol that ABI has and this build lacks fails the check, unless
# tests/abi/decisions.suppr says why it went. New symbols are fine.
#
#   abi_check.sh BUILD SOURCE
set -euo pipefail
build=$1 abi=$2/tests/abi
command -v abidiff >/dev/null ||
  { echo "FAIL: no abidiff (Debian's abigail-tools; scripts/install-deps installs it)" >&2; exit 1; }
failed=0
for lib in sddfilter sddutil sddconv; do
  suppr=(--suppressions "$abi/decisions.suppr")
  [ -f "$abi/lib$lib.internal.suppr" ] && suppr+=(--suppressions "$abi/lib$lib.internal.suppr")
  if ! report=$(abidiff --no-added-syms --no-show-locs "${suppr[@]}" "$abi/lib$lib.abi" \
                  "$build/lib$lib.so.1" 2>&1); then
    printf 'FAIL: lib%s.so.1 is not the installed ABI of soname 1:\n%s\n' "$lib" "$report" >&2
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "Keep those symbols, or record why they go in tests/abi/decisions.suppr" \
       "(a change a host built against 1.0 notices wants soname 2)." >&2
  exit 1
fi
