#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the reference pictures the picture test compares sddconv's against:
# slide 1 of every corpus file as a full office suite draws it, 400 pixels
# wide on white, into tests/pictures/reference/NAME.png, and the command and
# version used into tests/pictures/reference/SOURCE. Run it by hand, once,
# where the suite is installed (apt-get install libreoffice-impress
# libreoffice-draw poppler-utils); the test itself needs no office suite.
#
#   tools/render_reference.sh [CORPUS_DIR [OUT_DIR]]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$here/tests/corpus}
out=${2:-$here/tests/pictures/reference}
width=400
office=$(command -v soffice || command -v libreoffice) || {
  echo "render_reference: no soffice on PATH (apt-get install libreoffice-impress libreoffice-draw)" >&2
  exit 1
}
command -v pdftoppm >/dev/null || { echo "render_reference: no pdftoppm (poppler-utils)" >&2; exit 1; }
mkdir -p "$out"
# A fixed place: the file-name field of a page shows the path it was opened from.
work=/tmp/sddconv-reference
rm -rf "$work" && mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
# A profile of its own, so that a user's settings do not change the pictures.
profile="file://$work/profile"
version=$("$office" -env:UserInstallation="$profile" --version 2>/dev/null | head -n 1)
# The suite's PDF export keeps the page at its stored size; poppler then
# rasterises page 1 at exactly $width pixels across. PDF pages are opaque
# white, so nothing needs flattening.
for f in "$corpus"/*.sd[da]; do
  name=$(basename "$f")
  cp "$f" "$work/$name"
  "$office" -env:UserInstallation="$profile" --headless --convert-to pdf --outdir "$work" \
    "$work/$name" >/dev/null 2>&1
  pdf="$work/${name%.*}.pdf"
  [ -s "$pdf" ] || { echo "render_reference: $name: no PDF made" >&2; exit 1; }
  pdftoppm -f 1 -l 1 -singlefile -png -scale-to-x "$width" -scale-to-y -1 -aa yes -aaVector yes \
    "$pdf" "$work/page"
  mv "$work/page.png" "$out/$name.png"
  rm -f "$pdf" "$work/$name"
  echo "$name: $(python3 -c 'import sys;from PIL import Image;print("%dx%d" % Image.open(sys.argv[1]).size)' "$out/$name.png" 2>/dev/null || echo made)"
done
{
  echo "Made by tools/render_reference.sh on $(date -u +%Y-%m-%d):"
  echo "  $office --headless --convert-to pdf FILE   ($version)"
  echo "  pdftoppm -f 1 -l 1 -singlefile -png -scale-to-x $width -scale-to-y -1   ($(pdftoppm -v 2>&1 | head -n 1))"
} >"$out/SOURCE"
cat "$out/SOURCE"
