#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a temporary prefix and checks what a user and an
# outside host get from it:
#
#   install_test.sh install  BUILD SOURCE   the installed tree, moved and copied
#   install_test.sh consumer BUILD SOURCE   tests/consumer built with pkg-config
#                                            and with find_package, against it
#
# CONSUMER_CFLAGS (environment) goes to both consumer builds: the sanitizer
# build's libraries need the sanitizer runtime in the program that loads them.
set -euo pipefail
mode=$1 build=$2 source=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
corpus=$source/tests/corpus
mapfile -t files < <(ls "$corpus"/*.sdd "$corpus"/*.sda | sort)
version=$(sed -n 's/^project(sddconv VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

case $mode in
install)
  for f in bin/sddconv include/sddfilter.h include/sddutil.h include/sddconv/document.h \
           include/sddconv/render.h include/sddconv/filter_loader.h include/sddconv/encoding.h \
           lib/libsddfilter.so.1 lib/libsddfilter.so "lib/libsddfilter.so.$version" \
           lib/libsddutil.so.1 lib/libsddutil.so lib/libsddconv.so.1 lib/libsddconv.so \
           lib/pkgconfig/sddfilter.pc lib/pkgconfig/sddutil.pc lib/pkgconfig/sddconv.pc \
           lib/cmake/sddfilter/sddfilterConfig.cmake lib/cmake/sddfilter/sddfilterConfigVersion.cmake \
           lib/cmake/sddfilter/sddfilterTargets.cmake share/man/man1/sddconv.1 \
           share/bash-completion/completions/sddconv share/zsh/site-functions/_sddconv \
           share/doc/sddconv/README.md share/doc/sddconv/json.md; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
  done
  # the installed headers are a facade: each compiles alone, and none of
  # the library's own front ends' headers is among them
  for h in "$prefix"/include/sddconv/*.h; do
    printf '#include <sddconv/%s>\n' "$(basename "$h")" |
      c++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include" -x c++ - ||
      fail "installed $(basename "$h") does not compile alone"
  done
  for h in utf8.h collector.h charset.h render_parts.h html.h fold.h raster.h; do
    [ ! -e "$prefix/include/sddconv/$h" ] || fail "installed: include/sddconv/$h"
  done
  for lib in sddfilter sddutil sddconv; do
    soname=$(readelf -d "$prefix/lib/lib$lib.so.1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
    [ "$soname" = "lib$lib.so.1" ] || fail "lib$lib SONAME is '$soname'"
  done
  runpath=$(readelf -d "$prefix/bin/sddconv" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "sddconv RUNPATH is '$runpath'"
  [ "$(PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config --modversion sddfilter)" = "$version" ] ||
    fail "pkg-config version"
  "$prefix/bin/sddconv" --version >"$work/version" || fail "--version: $(cat "$work/version")"
  gsf=$(pkg-config --modversion libgsf-1)
  [ "$(sed -n 1p "$work/version")" = "sddconv $version" ] &&
    sed -n 2p "$work/version" |
    grep -Eqx "filter: $prefix/lib/libsddfilter\.so\.1, built [A-Z][a-z]{2} [ 1-3]?[0-9] [0-9]{4}" &&
    [ "$(sed -n 3p "$work/version")" = "libgsf $gsf" ] ||
    fail "--version says: $(cat "$work/version")"
  # moved and copied trees find their own filter
  "$prefix/bin/sddconv" text "${files[0]}" >"$work/expected"
  [ -s "$work/expected" ] || fail "installed sddconv printed nothing"
  mv "$prefix" "$work/moved"
  cp -a "$work/moved" "$work/copied"
  for tree in moved copied; do
    "$work/$tree/bin/sddconv" text "${files[0]}" >"$work/got" || fail "$tree tree: exit $?"
    cmp -s "$work/expected" "$work/got" || fail "$tree tree: other text"
  done
  grep -q "filter: $work/copied/lib/libsddfilter.so.1" <("$work/copied/bin/sddconv" --version) ||
    fail "copied tree loads another filter: $("$work/copied/bin/sddconv" --version)"
  # the bash completion completes commands and options
  got=$(bash -c 'source "$1"; COMP_WORDS=(sddconv t); COMP_CWORD=1; _sddconv; echo "${COMPREPLY[*]}"
                 COMP_WORDS=(sddconv json --enc); COMP_CWORD=2; _sddconv; echo "${COMPREPLY[*]}"' \
        _ "$work/copied/share/bash-completion/completions/sddconv")
  [ "$got" = $'text trace\n--encoding' ] || fail "bash completion gave: $got"
  if command -v zsh >/dev/null; then
    zsh -n "$work/copied/share/zsh/site-functions/_sddconv" || fail "zsh completion does not parse"
  fi
  ;;
consumer)
  src=$source/tests/consumer
  pc() { PKG_CONFIG_PATH=$prefix/lib/pkgconfig pkg-config "$@"; }
  # shellcheck disable=SC2086,SC2046
  cc -std=c11 -Wall -Wextra -Werror ${CONSUMER_CFLAGS:-} "$src/consumer.c" -o "$work/by-pkg-config" \
    $(pc --cflags --libs sddfilter libgsf-1)
  # shellcheck disable=SC2086,SC2046
  c++ -std=c++20 -Wall -Wextra -Werror ${CONSUMER_CFLAGS:-} "$src/convert.cpp" \
    -o "$work/convert-by-pkg-config" $(pc --cflags --libs sddconv)
  cmake -S "$src" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="${CONSUMER_CFLAGS:-}" -DCMAKE_CXX_FLAGS="${CONSUMER_CFLAGS:-}" \
    >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
  cmake --build "$work/cmake" >>"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; exit 1; }
  filter=$prefix/lib/libsddfilter.so.1
  for f in "${files[@]}"; do
    # the C host sets no options: it gets the filter's plain calls
    "$prefix/bin/sddconv" text --plain "$f" >"$work/want"
    [ -s "$work/want" ] || fail "no text from $f"
    LD_LIBRARY_PATH=$prefix/lib "$work/by-pkg-config" "$f" >"$work/got" || fail "C, pkg-config, on $f"
    cmp "$work/want" "$work/got" || fail "C, pkg-config: other text for $f"
    "$work/cmake/consumer" "$f" >"$work/got" || fail "C, find_package, on $f"
    cmp "$work/want" "$work/got" || fail "C, find_package: other text for $f"
    "$prefix/bin/sddconv" text "$f" >"$work/want"
    LD_LIBRARY_PATH=$prefix/lib "$work/convert-by-pkg-config" "$filter" "$f" >"$work/got" ||
      fail "C++, pkg-config, on $f"
    cmp "$work/want" "$work/got" || fail "C++, pkg-config: other text for $f"
    "$work/cmake/convert" "$filter" "$f" >"$work/got" || fail "C++, find_package, on $f"
    cmp "$work/want" "$work/got" || fail "C++, find_package: other text for $f"
  done
  echo "four outside hosts gave sddconv's text for ${#files[@]} files"
  ;;
*)
  fail "unknown mode $mode"
  ;;
esac
