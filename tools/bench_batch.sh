#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Batch speed of sddconv: N copies of the corpus files in a temporary
# directory, converted to JSON by one sddconv run with --jobs J, against one
# sddconv process per file.
#
#   tools/bench_batch.sh [BUILD_DIR] [COPIES] [JOBS]   (defaults: build 1000 nproc)
#
# With --cpu, the CPU a batch costs instead: COPIES hard links to the corpus
# files, `sddconv text -q --jobs 1` and `--jobs JOBS` over them (text to
# /dev/null) in ROUNDS alternated rounds, each run's user + system time as
# the kernel counts it for the child (bash's `time`), the ratio per round,
# the medians, and the load average before and after.
#
#   tools/bench_batch.sh --cpu [BUILD_DIR] [COPIES] [JOBS] [ROUNDS]   (defaults: build 10000 8 5)
#
# With --floor, what the machine itself adds when JOBS things run at once,
# to tell it from what sddconv's threads add: the links are dealt into JOBS
# directories, and each round runs, one after another, one `--jobs 1`
# process over all of them, one `--jobs JOBS` process over all of them,
# JOBS `--jobs 1` processes at once (one a directory), and a loop of pure
# arithmetic (perl, no memory to speak of) alone and JOBS copies of it at
# once. Each figure is user + system time; the ratios are to the one-job
# run (for the loop, JOBS copies against JOBS times one). The processes'
# figure has JOBS - 1 more process starts in it than the one-job run's;
# "starts" is what JOBS - 1 processes of one file each cost one after
# another, and "processes - starts" takes it out. When JOBS processes grow
# as much as JOBS threads, the growth is the machine's.
#
#   tools/bench_batch.sh --floor [BUILD_DIR] [COPIES] [JOBS] [ROUNDS]   (defaults: build 10000 8 5)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

median() { sort -n | awk '{ a[NR] = $1 } END { print NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# The --floor and --cpu runs' arguments, build and corpus files.
cpu_setup() {
  build="${1:-$root/build}"
  copies="${2:-10000}"
  jobs="${3:-8}"
  rounds="${4:-5}"
  conv="$build/sddconv"
  [ -x "$conv" ] || { echo "no $conv; build first" >&2; exit 2; }
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  mapfile -t files < <(ls "$root"/tests/corpus/*.sdd "$root"/tests/corpus/*.sda | sort)
}

if [ "${1:-}" = "--floor" ]; then
  shift
  cpu_setup "$@"
  perl -e 'use File::Basename; use File::Copy; use File::Path qw(make_path);
    my ($dir, $n, $j, @f) = @ARGV;
    make_path(map { "$dir/$_" } 0 .. $j - 1);
    for my $i (0 .. $n - 1) {
      my $src = $f[$i % @f];
      my $dst = sprintf("%s/%d/%05d-%s", $dir, $i % $j, $i, basename($src));
      link($src, $dst) or copy($src, $dst) or die "$dst: $!\n";
    }' "$work/in" "$copies" "$jobs" "${files[@]}"
  mkdir "$work/one" && ln "$(ls -d "$work"/in/0/* | head -1)" "$work/one/"
  mapfile -t parts < <(for ((k = 0; k < jobs; k++)); do echo "$work/in/$k"; done)
  # user + system seconds of the command given, its children counted
  cpu() {
    local TIMEFORMAT='%U %S' t
    t=$({ time "$@" >/dev/null; } 2>&1)
    awk '{ printf "%.3f\n", $1 + $2 }' <<<"$t"
  }
  processes() { printf '%s\n' "${parts[@]}" | xargs -P "$jobs" -n 1 "$conv" text -q --jobs 1; }
  starts() { for ((k = 1; k < jobs; k++)); do "$conv" text -q --jobs 1 "$work/one"; done; }
  spin() { perl -e 'my $s = 0; $s = ($s * 31 + $_) % 1000003 for 1 .. 8_000_000; print "$s\n"'; }
  spins() { for ((k = 0; k < jobs; k++)); do spin & done; wait; }
  "$conv" text -q --jobs "$jobs" "${parts[@]}" >/dev/null  # caches warm
  echo "files: $copies (links to ${#files[@]} corpus files, $jobs directories), cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-5s %8s %8s %8s %8s %8s %8s  %s\n' round "1 job" "$jobs thr" "$jobs proc" starts loop "$jobs loops" \
    "threads/1 (processes-starts)/1 loops/(${jobs}x loop)"
  : >"$work/rounds"
  for ((r = 1; r <= rounds; r++)); do
    one=$(cpu "$conv" text -q --jobs 1 "${parts[@]}")
    thr=$(cpu "$conv" text -q --jobs "$jobs" "${parts[@]}")
    proc=$(cpu processes)
    st=$(cpu starts)
    loop=$(cpu spin)
    loops=$(cpu spins)
    echo "$one $thr $proc $loop $loops $st" >>"$work/rounds"
    awk -v r="$r" -v a="$one" -v t="$thr" -v p="$proc" -v s="$st" -v l="$loop" -v ls="$loops" -v j="$jobs" \
      'BEGIN { printf "%-5d %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f  %8.3fx %17.3fx %14.3fx\n", r, a, t, p, s, l, ls, t / a, (p - s) / a, ls / (j * l) }'
  done
  # medians of the per-round ratios
  awk -v j="$jobs" '{ print $2 / $1 }' "$work/rounds" | median >"$work/rt"
  awk -v j="$jobs" '{ print ($3 - $6) / $1 }' "$work/rounds" | median >"$work/rp"
  awk -v j="$jobs" '{ print $5 / (j * $4) }' "$work/rounds" | median >"$work/rl"
  echo "median of the rounds' ratios: threads $(cat "$work/rt")x, processes - starts $(cat "$work/rp")x, loops $(cat "$work/rl")x"
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi

if [ "${1:-}" = "--cpu" ]; then
  shift
  cpu_setup "$@"
  mkdir -p "$work/in"
  # in one process (a fork per link takes longer than the runs); a copy
  # where the temporary directory is on another file system
  perl -e 'use File::Basename; use File::Copy;
    my ($dir, $n, @f) = @ARGV;
    for my $i (0 .. $n - 1) {
      my $src = $f[$i % @f];
      my $dst = sprintf("%s/%05d-%s", $dir, $i, basename($src));
      link($src, $dst) or copy($src, $dst) or die "$dst: $!\n";
    }' "$work/in" "$copies" "${files[@]}"
  # user + system seconds of one run, its wall time beside
  cpu_of() {
    local TIMEFORMAT='%U %S %R' t
    t=$({ time "$conv" text -q --jobs "$1" "$work/in" >/dev/null; } 2>&1)
    awk '{ printf "%.3f %.3f\n", $1 + $2, $3 }' <<<"$t"
  }
  "$conv" text -q --jobs "$jobs" "$work/in" >/dev/null  # caches warm
  echo "files: $copies (links to ${#files[@]} corpus files), cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-6s %14s %14s %10s\n' round "jobs 1 cpu (s)" "jobs $jobs cpu (s)" ratio
  : >"$work/rounds"
  for ((r = 1; r <= rounds; r++)); do
    read -r one onewall < <(cpu_of 1)
    read -r many manywall < <(cpu_of "$jobs")
    echo "$one $many $onewall $manywall" >>"$work/rounds"
    awk -v r="$r" -v a="$one" -v b="$many" -v aw="$onewall" -v bw="$manywall" \
      'BEGIN { printf "%-6d %8.3f (%5.2f s) %8.3f (%5.2f s) %8.3fx\n", r, a, aw, b, bw, b / a }'
  done
  sort -n -k1,1 "$work/rounds" | awk '{ a[NR] = $1 } END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m }' >"$work/m1"
  sort -n -k2,2 "$work/rounds" | awk '{ a[NR] = $2 } END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m }' >"$work/mj"
  awk -v a="$(cat "$work/m1")" -v b="$(cat "$work/mj")" -v j="$jobs" \
    'BEGIN { printf "median cpu: jobs 1 %.3f s, jobs %d %.3f s: %.3fx\n", a, j, b, b / a }'
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
  exit 0
fi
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
