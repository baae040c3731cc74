#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the Debian package of the build (cpack -G DEB), checks its name and
# dependencies, unpacks it into a temporary root with dpkg-deb -x and
# converts the real files with the sddconv from there.
#
#   package_test.sh BUILD SOURCE
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

version=$(sed -n 's/^project(sddconv VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
deb=$work/sddconv_${version}_$(dpkg --print-architecture).deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libgsf-1-114 libstdc++6 libc6 libnettle8; do
  grep -q "\b$dep\b" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
dpkg-deb -c "$deb" >"$work/contents"
for f in ./usr/bin/sddconv ./usr/lib/libsddfilter.so.1 ./usr/include/sddfilter.h \
         ./usr/share/man/man1/sddconv.1 ./usr/share/zsh/vendor-completions/_sddconv \
         ./usr/share/bash-completion/completions/sddconv ./usr/lib/pkgconfig/sddfilter.pc \
         ./usr/share/doc/sddconv/copyright ./usr/share/doc/sddconv/LICENSE \
         ./usr/lib/libsddconv-raster.so ./usr/lib/libsddconv-paint.so; do
  grep -q " $f\( ->.*\)\?\$" "$work/contents" || fail "the package lacks $f"
done

dpkg-deb -x "$deb" "$work/root"
# Debian's machine-readable copyright: the project's licence and the test
# documents' licences, each with its text.
copyright=$work/root/usr/share/doc/sddconv/copyright
head -n 1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "the copyright file is not in Debian's format"
for lic in Apache-2.0 MPL-2.0 LGPL-2.1+; do
  grep -q "^License: $lic\$" "$copyright" || fail "the copyright file has no text for $lic"
done
for pc in sddfilter sddutil sddconv; do
  grep -q '^License: Apache-2.0$' "$work/root/usr/lib/pkgconfig/$pc.pc" || fail "$pc.pc names no licence"
done
conv=$work/root/usr/bin/sddconv
"$conv" --version | grep -q "^filter: $work/root/usr/lib/libsddfilter.so.1, built " ||
  fail "unpacked sddconv loads another filter: $("$conv" --version)"
n=0
for f in "$source"/tests/corpus/*.sd[da]; do
  "$conv" text --plain "$f" >"$work/got" || fail "unpacked sddconv failed on $f"
  cmp "$work/got" "$source/tests/e2e/expected/$(basename "${f%.*}").txt" || fail "other text for $f"
  n=$((n + 1))
done
[ "$n" -gt 0 ] || fail "no corpus files"
# PNG through the renderer module that libsddconv loads from beside itself.
mkdir "$work/png"
"$conv" png -q --width 40 "$f" -o "$work/png/" || fail "unpacked sddconv draws no PNG of $f"
[ "$(head -c 4 "$work/png/$(basename "$f")-1.png" | od -An -tx1 | tr -d ' ')" = 89504e47 ] ||
  fail "no PNG from the unpacked sddconv: $(ls "$work/png")"
echo "$(basename "$deb") ($depends) converts $n files from a dpkg-deb -x root"
