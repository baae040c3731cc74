#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cost of the manifest: `sddconv json -r --jobs J` over N copies of the corpus
# files into -o DIR (which always writes DIR/manifest.jsonl, hashing every
# input) against an sddconv without a manifest, e.g. one built from an older
# commit; and within one sddconv, standard output with and without
# --manifest. Runs alternate, R rounds; the median of each is printed.
#
#   tools/bench_manifest.sh BASE_SDDCONV [BUILD_DIR] [COPIES] [JOBS] [ROUNDS]
#   (defaults: build 1000 nproc 7)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base="${1:?usage: bench_manifest.sh BASE_SDDCONV [BUILD_DIR] [COPIES] [JOBS] [ROUNDS]}"
build="${2:-$root/build}"
copies="${3:-1000}"
jobs="${4:-$(nproc)}"
rounds="${5:-7}"
conv="$build/sddconv"
[ -x "$conv" ] || { echo "no $conv; build first" >&2; exit 2; }
[ -x "$base" ] || { echo "no $base" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(ls "$root"/tests/corpus/*.sdd "$root"/tests/corpus/*.sda | sort)
mkdir -p "$work/in/a" "$work/in/b"
for ((i = 0; i < copies; i++)); do
  f="${files[i % ${#files[@]}]}"
  cp "$f" "$work/in/$([ $((i % 2)) = 0 ] && echo a || echo b)/$(printf '%04d' "$i")-$(basename "$f")"
done

now() { date +%s.%N; }
time_of() {  # command...: seconds
  local t0 t1
  t0=$(now)
  "$@" >/dev/null
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/base" ; : >"$work/new" ; : >"$work/plain" ; : >"$work/listed"
for ((r = 0; r < rounds; r++)); do
  rm -rf "$work/o1" "$work/o2"
  time_of "$base" json -q -r --jobs "$jobs" "$work/in" -o "$work/o1" >>"$work/base"
  time_of "$conv" json -q -r --jobs "$jobs" "$work/in" -o "$work/o2" >>"$work/new"
  time_of "$conv" json -q -r --jobs "$jobs" "$work/in" >>"$work/plain"
  time_of "$conv" json -q -r --jobs "$jobs" "$work/in" --manifest "$work/m.jsonl" >>"$work/listed"
done
[ "$(wc -l <"$work/o2/manifest.jsonl")" = "$copies" ] || { echo "manifest incomplete" >&2; exit 1; }

b=$(median <"$work/base"); n=$(median <"$work/new")
p=$(median <"$work/plain"); l=$(median <"$work/listed")
awk -v n="$copies" -v j="$jobs" -v c="$(nproc)" -v r="$rounds" \
    -v b="$b" -v w="$n" -v p="$p" -v l="$l" 'BEGIN {
  printf "files: %d, jobs: %d, cores: %d, median of %d rounds\n", n, j, c, r
  printf "-o DIR, without manifest (base) %7.3f s  %8.1f files/s\n", b, n / b
  printf "-o DIR, with manifest           %7.3f s  %8.1f files/s  (%+.1f%%)\n", w, n / w, (w / b - 1) * 100
  printf "stdout, without --manifest      %7.3f s  %8.1f files/s\n", p, n / p
  printf "stdout, with --manifest         %7.3f s  %8.1f files/s  (%+.1f%%)\n", l, n / l, (l / p - 1) * 100
}'
