#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes variants of the corpus files with bytes of their attribute items
patched (another font name, size, alignment...), to see how a full office
suite sets text that the corpus alone does not show. Each variant is a copy
of one corpus file with its streams rewritten in place: a patch never
changes a stream's length, so the compound file's layout stays as stored.

  tools/make_variants.py [--corpus DIR] OUT_DIR [NAME...]

Writes OUT_DIR/NAME.sdd (or .sda) for each variant (all when none is named);
render them with tools/render_reference.sh OUT_DIR REF_DIR and with
`sddconv png --width 400`, and compare with tests/pictures/likeness.py.
"""
import argparse
import os
import shutil
import struct
import sys

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(os.path.dirname(HERE), "tests", "corpus")
POOL = "SfxStyleSheets"
DRAWING = "StarDrawDocument3"

ELTERN = "fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd"
FIELD = "fosnola__libstaroffice__Draw5__testField.sda"
BEVOELKERUNG = "fosnola__libstaroffice__Draw4__Bevoelkerung.sdd"
OOX = "fosnola__libstaroffice__Pres5__go-oox-5.sdd"
TIKA = "apache__tika__testStarOffice-5.2-impress.sdd"


def font(old, new, family=None, pitch=None):
    """Every font item naming `old` names `new` (no longer than `old`): its
    length word says the new length, the bytes it leaves are zeros (an item
    is read from where its array says it starts, so what follows it is not
    read as part of it). `family` also sets the family class byte, `pitch`
    the pitch byte (1 fixed, 2 variable)."""
    old_b, new_b = old.encode("latin-1"), new.encode("latin-1")
    assert len(new_b) <= len(old_b)

    def patch(data):
        key = struct.pack("<H", len(old_b)) + old_b
        at, hits = 0, 0
        while True:
            at = data.find(key, at)
            if at < 0:
                break
            # u8 family, u8 pitch, u8 charset before the length
            data[at:at + 2 + len(old_b)] = struct.pack("<H", len(new_b)) + new_b + bytes(
                len(old_b) - len(new_b))
            if family is not None:
                data[at - 3] = family
            if pitch is not None:
                data[at - 2] = pitch
            at += 2 + len(old_b)
            hits += 1
        return hits
    return patch


def at(offset, old, new):
    """The bytes `old` (hex) at `offset` become `new`, as long."""
    old_b, new_b = bytes.fromhex(old), bytes.fromhex(new)
    assert len(old_b) == len(new_b)

    def patch(data):
        if data[offset:offset + len(old_b)] != old_b:
            return 0
        data[offset:offset + len(old_b)] = new_b
        return 1
    return patch


def drawing(patch):
    """A patch of the drawing stream instead of the item pool."""
    return (DRAWING, patch)


def replace(old, new):
    """Every occurrence of the bytes `old` (hex) becomes `new`, as long."""
    old_b, new_b = bytes.fromhex(old), bytes.fromhex(new)
    assert len(old_b) == len(new_b)

    def patch(data):
        hits = 0
        at = data.find(old_b)
        while at >= 0:
            data[at:at + len(old_b)] = new_b
            hits += 1
            at = data.find(old_b, at + len(new_b))
        return hits
    return patch


# name: (corpus file, [patches of its item pool, or (stream, patch)])
VARIANTS = {
    "eltern-times": (ELTERN, []),
    "eltern-arial": (ELTERN, [font("times", "Arial", 5)]),
    "eltern-tnr": (ELTERN, [font("times", "Tms", 3)]),
    "field-helvetica": (FIELD, [font("Times New Roman", "Helvetica", 5)]),
    "field-courier": (FIELD, [font("Times New Roman", "Courier", 2)]),
    "field-palatino": (FIELD, [font("Times New Roman", "Palatino")]),
    "field-bookman": (FIELD, [font("Times New Roman", "Bookman")]),
    "field-schoolbook": (FIELD, [font("Times New Roman", "Century Schoolbook"[:15])]),
    "field-garamond": (FIELD, [font("Times New Roman", "Garamond")]),
    "field-georgia": (FIELD, [font("Times New Roman", "Georgia")]),
    "field-tahoma": (FIELD, [font("Times New Roman", "Tahoma", 5)]),
    "field-verdana": (FIELD, [font("Times New Roman", "Verdana", 5)]),
    "field-univers": (FIELD, [font("Times New Roman", "Univers", 5)]),
    "field-antiqua": (FIELD, [font("Times New Roman", "Book Antiqua")]),
    "field-thorndale": (FIELD, [font("Times New Roman", "Thorndale")]),
    "field-albany": (FIELD, [font("Times New Roman", "Albany", 5)]),
    "field-unknown-roman": (FIELD, [font("Times New Roman", "Qwerty Roman")]),
    "field-unknown-swiss": (FIELD, [font("Times New Roman", "Qwerty Sans", 5)]),
    "field-lucida": (FIELD, [font("Times New Roman", "Lucida Console", 2)]),
    "field-mono-courier-new": (FIELD, [font("Times New Roman", "Courier New", 2)]),
    "tika-helvetica": (TIKA, [font("Times New Roman", "Helvetica", 5)]),
    "tika-times": (TIKA, [font("Times New Roman", "Times")]),
    "field-comic": (FIELD, [font("Times New Roman", "Comic Sans MS", 4)]),
    "field-impact": (FIELD, [font("Times New Roman", "Impact", 5)]),
    "field-arial-black": (FIELD, [font("Times New Roman", "Arial Black", 5)]),
    "field-century-gothic": (FIELD, [font("Times New Roman", "Century Gothic", 5)]),
    "field-trebuchet": (FIELD, [font("Times New Roman", "Trebuchet MS", 5)]),
    "field-calibri": (FIELD, [font("Times New Roman", "Calibri", 5)]),
    "field-cambria": (FIELD, [font("Times New Roman", "Cambria", 3)]),
    "field-ms-sans": (FIELD, [font("Times New Roman", "MS Sans Serif", 5)]),
    "field-arial-narrow": (FIELD, [font("Times New Roman", "Arial Narrow", 5)]),
    "field-lucida-sans": (FIELD, [font("Times New Roman", "Lucida Sans", 5)]),
    "field-gill-sans": (FIELD, [font("Times New Roman", "Gill Sans", 5)]),
    "field-unknown-script": (FIELD, [font("Times New Roman", "Qwerty Script", 4)]),
    "field-unknown-decorative": (FIELD, [font("Times New Roman", "Qwerty Deco", 1)]),
    "field-unknown-fixed": (FIELD, [font("Times New Roman", "Qwerty Mono", 2, pitch=1)]),
    "oox-inset-1000": (OOX, [at(0xAF7, "fa000000", "e8030000"), at(0xB25, "fa000000", "e8030000")]),
    # the adjust item of Bevoelkerung.sdd's centred paragraphs (0 left, 1 right, 2 block, 3 centre)
    "bev-right": (BEVOELKERUNG, [at(0x23B6, "03", "01")]),
    "bev-block": (BEVOELKERUNG, [at(0x23B6, "03", "02")]),
    "bev-left": (BEVOELKERUNG, [at(0x23B6, "03", "00")]),
    # the model's default tab distance (its lead block's i32 at 0x7a): 1250 as stored, 2500
    "field-tab-2500": (FIELD, [drawing(at(0x7A, "e2040000", "c4090000"))]),
}


def make(name, corpus, out):
    source, patches = VARIANTS[name]
    ext = os.path.splitext(source)[1]
    path = os.path.join(out, name + ext)
    shutil.copyfile(os.path.join(corpus, source), path)
    ole = olefile.OleFileIO(path, write_mode=True)
    streams = {}
    for i, p in enumerate(patches):
        stream, p = p if isinstance(p, tuple) else (POOL, p)
        if stream not in streams:
            streams[stream] = bytearray(ole.openstream(stream).read())
        if p(streams[stream]) == 0:
            ole.close()
            os.unlink(path)
            raise SystemExit("make_variants: %s: patch %d matches nothing in %s" % (name, i + 1, source))
    for stream, data in streams.items():
        ole.write_stream(stream, bytes(data))
    ole.close()
    return path


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--corpus", default=CORPUS)
    ap.add_argument("out")
    ap.add_argument("names", nargs="*")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name in args.names or VARIANTS:
        if name not in VARIANTS:
            raise SystemExit("make_variants: no variant %s" % name)
        print(make(name, args.corpus, args.out))


if __name__ == "__main__":
    sys.exit(main())
