#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# sddconv png against the office suite's PDF export, side by side: each
# corpus file converted in a process of its own by both, the two runs
# alternated so that both meet the same load, ROUNDS times; the median
# wall time per file and the ratio. A benchmark, not a test; figures in
# docs/performance.md.
#
#   tools/bench_png_suite.sh [BUILD_DIR] [ROUNDS] [SDDCONV_ARGS...]
#   (default: build, 5, --width 400)
#   BEFORE=OTHER_BUILD_DIR tools/bench_png_suite.sh ...   also times another
#   build's sddconv in the same alternation (a change measured under the same load)
set -euo pipefail
build=${1:-build}
rounds=${2:-5}
shift $(($# < 2 ? $# : 2))
args=("$@")
[ ${#args[@]} -gt 0 ] || args=(--width 400)
sddconv=$(realpath "$build/sddconv")
before=${BEFORE:+$(realpath "$BEFORE/sddconv")}
corpus=$(realpath "$(dirname "$0")/../tests/corpus")
suite=$(command -v libreoffice || command -v soffice) || {
  echo "bench_png_suite: no office suite (libreoffice) on PATH" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
profile="file://$work/profile"
mapfile -t files < <(ls "$corpus"/*.sd[da])

# seconds of wall time of one command, its output thrown away
timed() {
  local s e
  s=$(date +%s%N)
  "$@" >/dev/null 2>&1 || {
    echo "bench_png_suite: failed: $*" >&2
    exit 1
  }
  e=$(date +%s%N)
  echo $(((e - s) / 1000))
}
median() { sort -n | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# the suite's first start makes its profile: not counted
"$suite" -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work/pdf" \
  "${files[0]}" >/dev/null 2>&1
for ((r = 0; r < rounds; r++)); do
  for f in "${files[@]}"; do
    b=$(basename "$f")
    rm -rf "$work/png" && mkdir "$work/png"
    timed "$sddconv" png "${args[@]}" "$f" -o "$work/png/" >>"$work/$b.sdd"
    if [ -n "$before" ]; then
      rm -rf "$work/png" && mkdir "$work/png"
      timed "$before" png "${args[@]}" "$f" -o "$work/png/" >>"$work/$b.before"
    fi
    timed "$suite" -env:UserInstallation="$profile" --headless --convert-to pdf \
      --outdir "$work/pdf" "$f" >>"$work/$b.suite"
  done
done

echo "sddconv png ${args[*]} against $("$suite" --version | head -1 | cut -d' ' -f1-2)" \
  "--convert-to pdf, median of $rounds, one process per file"
if [ -n "$before" ]; then
  printf '| %s | %s | %s | %s | %s |\n|---|---|---|---|---|\n' file "before" "sddconv png" suite ratio
else
  printf '| %s | %s | %s | %s |\n|---|---|---|---|\n' file "sddconv png" suite ratio
fi
for f in "${files[@]}"; do
  b=$(basename "$f")
  s=$(median <"$work/$b.sdd")
  o=$(median <"$work/$b.suite")
  p=-1
  [ -n "$before" ] && p=$(median <"$work/$b.before")
  awk -v b="$b" -v s="$s" -v o="$o" -v p="$p" 'BEGIN {
    printf "| %s |", b
    if (p >= 0) printf " %.1f ms |", p / 1000
    printf " %.1f ms | %.0f ms | %.0fx |\n", s / 1000, o / 1000, o / s
  }'
done
