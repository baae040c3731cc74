#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# sddconv grep -r against sddconv text -r | grep over 1,000 copies of the
# corpus, side by side: once as exact copies (identical documents, which
# grep reads once), once made distinct by a number after each file's end
# (every document read). A benchmark, not a test; figures in
# docs/performance.md.
#
#   tools/bench_grep.sh [BUILD_DIR] [JOBS]     (default: build, nproc)
set -euo pipefail
build=${1:-build}
jobs=${2:-$(nproc)}
sddconv=$(realpath "$build/sddconv")
corpus=$(realpath "$(dirname "$0")/../tests/corpus")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copies=1000
mapfile -t files < <(ls "$corpus"/*.sd[da])
for kind in same distinct; do
  mkdir -p "$work/$kind"
  for ((i = 0; i < copies; i++)); do
    f=${files[i % ${#files[@]}]}
    d="$work/$kind/$((i / 100))"
    mkdir -p "$d"
    cp "$f" "$d/$i-$(basename "$f")"
    [ "$kind" = distinct ] && printf '%08d' "$i" >>"$d/$i-$(basename "$f")"
  done
done
# best of three, in seconds
best() {
  local b="" t TIMEFORMAT=%R
  for _ in 1 2 3; do
    t=$( { time "$@" >/dev/null 2>/dev/null; } 2>&1 | tail -1)
    if [ -z "$b" ] || awk "BEGIN{exit !($t < $b)}"; then b=$t; fi
  done
  echo "$b"
}
echo "sddconv grep -r against sddconv text -r --jobs $jobs | grep, $copies copies of the corpus"
printf '%-10s %-12s %-14s %-18s %s\n' copies pattern "grep -r (s)" "text | grep (s)" "lines (grep / pipe)"
for kind in same distinct; do
  for pattern in the ABI nowhere; do
    g=$(best sh -c "'$sddconv' grep -r --jobs $jobs '$pattern' '$work/$kind' >/dev/null; [ \$? -le 1 ]")
    p=$(best sh -c "'$sddconv' text -r -q --jobs $jobs '$work/$kind' | grep '$pattern' >/dev/null; true")
    ng=$("$sddconv" grep -r --jobs "$jobs" -c "$pattern" "$work/$kind" | awk -F: '{n += $NF} END {print n + 0}' || true)
    np=$("$sddconv" text -r -q --jobs "$jobs" "$work/$kind" | grep -c "$pattern" || true)
    printf '%-10s %-12s %-14s %-18s %s\n' "$kind" "$pattern" "$g" "$p" "$ng / $np"
  done
done
