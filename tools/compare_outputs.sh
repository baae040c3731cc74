#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Runs two sddconv builds over the corpus and the benchmark decks in every
# command, plain and extended, and reports every output that differs by a
# byte (standard output, standard error, exit status and written files).
#
#   tools/compare_outputs.sh [--quick] [--decks DIR] [--make-deck PROG] BASE_SDDCONV NEW_SDDCONV
#
# --quick leaves out the 10,000-slide deck. The decks are made once with
# make_deck (default: the one beside NEW_SDDCONV) into DIR (default:
# a temporary directory, removed at the end). Exit 0 when every output is
# the same, 1 when any differs, 2 on a usage error.
set -u

quick=0
decks=""
make_deck=""
while [ $# -gt 2 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --decks) decks="$2"; shift 2 ;;
    --make-deck) make_deck="$2"; shift 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: $0 [--quick] [--decks DIR] [--make-deck PROG] BASE_SDDCONV NEW_SDDCONV" >&2
  exit 2
fi
base=$(readlink -f "$1")
new=$(readlink -f "$2")
for b in "$base" "$new"; do
  [ -x "$b" ] || { echo "$0: $b: not an executable" >&2; exit 2; }
done
# A program copied out of its build tree still finds that tree's libraries
# through its run path: two runs of one library would compare nothing.
host_lib() { ldd "$1" 2>/dev/null | awk '/libsddconv\.so/ { print $3; exit }'; }
base_lib=$(host_lib "$base")
if [ -n "$base_lib" ] && [ "$base_lib" = "$(host_lib "$new")" ]; then
  echo "$0: both programs load $base_lib; compare two builds, each in its own tree" >&2
  exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
[ -n "$make_deck" ] || make_deck="$(dirname "$new")/make_deck"

work=$(mktemp -d "${TMPDIR:-/tmp}/compare_outputs.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
if [ -z "$decks" ]; then decks="$work/decks"; fi
mkdir -p "$decks"

sizes="100 1000"
[ "$quick" = 1 ] || sizes="$sizes 10000"
for n in $sizes; do
  if [ ! -s "$decks/deck-$n.sdd" ]; then
    [ -x "$make_deck" ] || { echo "$0: no make_deck at $make_deck (--make-deck)" >&2; exit 2; }
    "$make_deck" "$n" "$decks/deck-$n.sdd" || exit 2
  fi
done

inputs=""
for f in "$root"/tests/corpus/*.sd? "$root"/tests/corpus/*.vor; do
  [ -f "$f" ] && inputs="$inputs $f"
done
for n in $sizes; do inputs="$inputs $decks/deck-$n.sdd"; done

compared=0
differ=0

# run LABEL ARGS...: both builds with the same arguments, in the same
# directory layout, "@OUT@" standing for a fresh output path of each.
run() {
  label="$1"
  shift
  for side in base new; do
    exe=$base
    [ "$side" = new ] && exe=$new
    d="$work/$side"
    rm -rf "$d"
    mkdir -p "$d"
    args=""
    for a in "$@"; do
      case "$a" in
        @OUT@*) a="out${a#@OUT@}" ;;
      esac
      args="$args '$(printf %s "$a" | sed "s/'/'\\\\''/g")'"
    done
    (cd "$d" && eval "\"$exe\" $args" >"$d/stdout" 2>"$d/stderr" </dev/null; echo $? >"$d/status")
    # error messages name the program by its path; a batch's summary says
    # how long it took
    sed -i -e "s|$exe|SDDCONV|g" -e 's/ in [0-9.]* s / in TIME s /' "$d/stderr"
  done
  compared=$((compared + 1))
  if ! diff -r -q "$work/base" "$work/new" >/dev/null 2>&1; then
    differ=$((differ + 1))
    echo "DIFFERS: $label"
    diff -r -q "$work/base" "$work/new" | sed 's/^/  /' | head -n 20
  fi
}

for f in $inputs; do
  name=$(basename "$f")
  for mode in "" --plain; do
    m=${mode:-extended}
    for cmd in text json info trace; do
      run "$cmd $m $name" "$cmd" $mode "$f"
    done
    run "text --no-notes $m $name" text --no-notes $mode "$f"
    run "json --placeholders $m $name" json --placeholders $mode "$f"
    run "json --keys=tika $m $name" json --keys=tika $mode "$f"
    run "json -o FILE $m $name" json $mode "$f" -o @OUT@.json
    run "text -o FILE $m $name" text $mode "$f" -o @OUT@.txt
    run "svg $m $name" svg $mode "$f" -o @OUT@/
  done
done

# Character sets: the document's own, then iconv's names given with
# --encoding, single-byte, combining, multi-byte, stateful and unknown.
for f in "$root"/tests/corpus/*.sd? "$decks/deck-100.sdd"; do
  [ -f "$f" ] || continue
  name=$(basename "$f")
  for enc in WINDOWS-1252 MACINTOSH ISO-8859-1 ISO-8859-2 ISO-8859-7 KOI8-R CP437 CP850 \
    CP1250 CP1251 CP1253 CP1255 CP1258 TCVN5712-1 ASCII UTF-8 UTF-7 UTF-16 SHIFT_JIS \
    EUC-JP GB18030 BIG5 BIG5-HKSCS EUC-JISX0213 ISO-2022-JP ISO-2022-KR IBM037 IBM930 TSCII \
    utf8 NOT-A-CHARSET; do
    run "text --encoding $enc $name" text --encoding "$enc" "$f"
    run "json --encoding $enc $name" json --encoding "$enc" "$f"
  done
done

# Several inputs at once, from a directory, and from standard input.
run "json -r corpus" json -r --jobs 4 "$root/tests/corpus"
run "text -r corpus -o DIR" text -r --jobs 4 "$root/tests/corpus" -o @OUT@/
run "info many" info $inputs
for f in "$root"/tests/corpus/*.sd?; do
  name=$(basename "$f")
  for cmd in text json; do
    compared=$((compared + 1))
    a=$("$base" "$cmd" - <"$f" 2>&1; echo "status $?")
    b=$("$new" "$cmd" - <"$f" 2>&1; echo "status $?")
    if [ "$a" != "$b" ]; then
      differ=$((differ + 1))
      echo "DIFFERS: $cmd - <$name"
    fi
  done
done

echo "compare_outputs: $compared runs compared, $differ differ"
[ "$differ" = 0 ]
