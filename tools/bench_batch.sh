#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Batch speed of sddconv: N copies of the corpus files in a temporary
# directory, converted to JSON by one sddconv run with --jobs J, against one
# sddconv process per file.
#
#   tools/bench_batch.sh [BUILD_DIR] [COPIES] [JOBS]   (defaults: build 1000 nproc)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
copies="${2:-1000}"
jobs="${3:-$(nproc)}"
corpus="$root/tests/corpus"
conv="$build/sddconv"
[ -x "$conv" ] || { echo "no $conv; build first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(ls "$corpus"/*.sdd "$corpus"/*.sda | sort)
mkdir -p "$work/in"
for ((i = 0; i < copies; i++)); do
  f="${files[i % ${#files[@]}]}"
  cp "$f" "$work/in/$(printf '%04d' "$i")-$(basename "$f")"
done

now() { date +%s.%N; }

t0=$(now)
"$conv" json --jobs "$jobs" "$work/in" -o "$work/batch"
t1=$(now)
"$conv" json --jobs 1 -q "$work/in" -o "$work/serial"
t2=$(now)
mkdir -p "$work/each"
for f in "$work"/in/*; do
  "$conv" json -q "$f" -o "$work/each/$(basename "$f").json"
done
t3=$(now)

awk -v n="$copies" -v k="${#files[@]}" -v c="$(nproc)" -v j="$jobs" \
    -v t0="$t0" -v t1="$t1" -v t2="$t2" -v t3="$t3" 'BEGIN {
  b = t1 - t0; s = t2 - t1; e = t3 - t2
  printf "files: %d (copies of %d corpus files), cores: %d\n", n, k, c
  printf "one run, --jobs %-3d %8.2f s  %8.1f files/s\n", j, b, n / b
  printf "one run, --jobs 1   %8.2f s  %8.1f files/s\n", s, n / s
  printf "one process a file  %8.2f s  %8.1f files/s\n", e, n / e
  printf "speed-up of --jobs %d over one process a file: %.1fx\n", j, e / b
}'
cmp -s <(cat "$work"/batch/*.json) <(cat "$work"/each/*.json) && echo "outputs identical" ||
  { echo "outputs differ" >&2; exit 1; }
