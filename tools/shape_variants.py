#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Copies of corpus files with the items of their looks patched in place
(fill style, gradient, hatch, shadow, line...), to see how sddconv draws a
look the corpus does not hold against the office suite's drawing of it.

  tools/shape_variants.py make DIR            # writes DIR/NAME.sdd, one per variant
  tools/render_reference.sh DIR REFDIR        # the suite's pictures of them (once)
  tools/shape_variants.py compare SDDCONV DIR REFDIR [--out PNGDIR]

Each patch names the stored bytes it expects, so a changed corpus file is
refused rather than patched in the wrong place. The offsets are of the file
(the items lie in the drawing stream's item pool and style sheets; they
were found by patching a value and reading `sddconv json` back).
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CORPUS = os.path.join(ROOT, "tests", "corpus")
sys.path.insert(0, os.path.join(ROOT, "tests", "pictures"))

OOX = "fosnola__libstaroffice__Pres5__go-oox-5.sdd"
# go-oox-5.sdd, slide 1: the master page's background rectangle and the three
# embedded objects share one fill style item (solid); the objects' style
# sheet holds the pool's one gradient and one hatch item.
OOX_FILL_STYLE = 0x1492            # u16: 0 none, 1 solid, 2 gradient, 3 hatch, 4 bitmap
OOX_GRADIENT = 0x1530              # u16 kind, 2 x 3 u16 colours, u32 angle, u16 border,
                                   # u16 x, u16 y, u16 from intensity, u16 to, u16 steps
OOX_HATCH = 0x1572                 # u16 kind, 3 u16 colour, i32 distance, i32 angle


# The title's, the three text frames' and the three rectangles' fill style
# (u16, none); the white of the page's background, the title's and the text
# frames' fill colour (u16 words).
OOX_TEXT_FILL_STYLE = 0x1498
OOX_WHITE = 0x14E8
# The line style of the master page's background, the title, the text
# frames and the rectangles (u16, none).
OOX_TEXT_LINE_STYLE = 0x116F
# The three objects' line: style (u16 0 none, 1 solid, 2 dashed), width
# (u32), colour (u16 words of red, green, blue); the pool's one dash (u32
# style, u16 dots, u32 dot length, u16 dashes, u32 dash length, u32 distance).
OOX_LINE_STYLE = 0x1169
OOX_LINE_WIDTH = 0x11CB
OOX_LINE_COLOUR = 0x1219
OOX_DASH = 0x1199
# Their shadow: on (u8), colour (u16 words), x and y offset (u32 each).
OOX_SHADOW_ON = 0x17AA
OOX_SHADOW_COLOUR = 0x17DA
OOX_SHADOW_DX = 0x17FE
OOX_SHADOW_DY = 0x182C


def u16(v):
    return struct.pack("<H", v)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def rgb(c):
    return b"".join(u16(((c >> s) & 0xFF) * 0x101) for s in (16, 8, 0))


def gradient(kind=0, start=0x000000, end=0xFFFFFF, angle=0, border=0, x=50, y=50, fi=100, ti=100,
             steps=0):
    return (OOX_GRADIENT, u16(kind) + rgb(start) + rgb(end) + u32(angle) + u16(border) + u16(x) +
            u16(y) + u16(fi) + u16(ti) + u16(steps))


def hatch(kind=0, color=0x000000, distance=20, angle=0):
    return (OOX_HATCH, u16(kind) + rgb(color) + u32(distance) + u32(angle))


def fill(style):
    return (OOX_FILL_STYLE, u16(style))


def line(style=None, width=None, colour=None):
    out = []
    if style is not None:
        out.append((OOX_LINE_STYLE, u16(style)))
    if width is not None:
        out.append((OOX_LINE_WIDTH, u32(width)))
    if colour is not None:
        out.append((OOX_LINE_COLOUR, rgb(colour)))
    return out


def dash(style=0, dots=1, dot=20, dashes=1, length=20, distance=20):
    return (OOX_DASH, u32(style) + u16(dots) + u32(dot) + u16(dashes) + u32(length) + u32(distance))


def shadow(colour=None, dx=None, dy=None):
    out = [(OOX_SHADOW_ON, b"\x01")]
    if colour is not None:
        out.append((OOX_SHADOW_COLOUR, rgb(colour)))
    if dx is not None:
        out.append((OOX_SHADOW_DX, u32(dx)))
    if dy is not None:
        out.append((OOX_SHADOW_DY, u32(dy)))
    return out


# What each patched place holds in the corpus file.
EXPECT = {
    OOX_FILL_STYLE: u16(1),
    OOX_GRADIENT: gradient()[1],
    OOX_HATCH: hatch()[1],
    OOX_TEXT_FILL_STYLE: u16(0),
    OOX_WHITE: rgb(0xFFFFFF),
    OOX_TEXT_LINE_STYLE: u16(0),
    OOX_LINE_STYLE: u16(1),
    OOX_LINE_WIDTH: u32(0),
    OOX_LINE_COLOUR: rgb(0),
    OOX_DASH: dash()[1],
    OOX_SHADOW_ON: b"\x00",
    OOX_SHADOW_COLOUR: rgb(0x808080),
    OOX_SHADOW_DX: u32(300),
    OOX_SHADOW_DY: u32(300),
}

VARIANTS = {
    "oox-grad-linear": (OOX, [fill(2)]),
    "oox-grad-linear-45": (OOX, [fill(2), gradient(angle=450)]),
    "oox-grad-linear-90-colours": (OOX, [fill(2), gradient(angle=900, start=0xFF0000,
                                                            end=0xFFFF00)]),
    "oox-grad-linear-border": (OOX, [fill(2), gradient(border=40, start=0x0000FF)]),
    "oox-grad-linear-intensity": (OOX, [fill(2), gradient(start=0xFF0000, end=0x00FF00, fi=50,
                                                          ti=80)]),
    "oox-grad-linear-steps": (OOX, [fill(2), gradient(start=0x000080, steps=6)]),
    "oox-grad-axial": (OOX, [fill(2), gradient(kind=1, start=0x800000)]),
    "oox-grad-axial-30": (OOX, [fill(2), gradient(kind=1, angle=300, border=20)]),
    "oox-grad-radial": (OOX, [fill(2), gradient(kind=2)]),
    "oox-grad-radial-off": (OOX, [fill(2), gradient(kind=2, x=20, y=80, start=0x008000)]),
    "oox-grad-elliptical": (OOX, [fill(2), gradient(kind=3, start=0x000080, end=0xFFFF80)]),
    "oox-grad-elliptical-45": (OOX, [fill(2), gradient(kind=3, angle=450, x=30, y=30)]),
    "oox-grad-square": (OOX, [fill(2), gradient(kind=4, start=0x800080)]),
    "oox-grad-square-30": (OOX, [fill(2), gradient(kind=4, angle=300, border=25)]),
    "oox-grad-rectangular": (OOX, [fill(2), gradient(kind=5, start=0x008080)]),
    "oox-grad-rectangular-off": (OOX, [fill(2), gradient(kind=5, x=70, y=30, end=0xFF8000)]),
    "oox-hatch-single": (OOX, [fill(3)]),
    "oox-hatch-double-45": (OOX, [fill(3), hatch(kind=1, angle=450, distance=300, color=0xFF0000)]),
    "oox-hatch-triple": (OOX, [fill(3), hatch(kind=2, distance=150, color=0x0000FF)]),
    "oox-hatch-single-30": (OOX, [fill(3), hatch(kind=0, angle=300, distance=400,
                                                color=0x008000)]),
    "oox-hatch-double-100": (OOX, [fill(3), hatch(kind=1, angle=0, distance=100,
                                                 color=0x000000)]),
    "oox-bitmap": (OOX, [fill(4)]),
    "oox-fill-none": (OOX, [fill(0)]),
    "oox-bitmap-on-yellow": (OOX, [(OOX_TEXT_FILL_STYLE, u16(4)), (OOX_WHITE, rgb(0xFFFF00))]),
    "oox-text-frames-solid-yellow": (OOX, [(OOX_TEXT_FILL_STYLE, u16(1)),
                                           (OOX_WHITE, rgb(0xFFFF00))]),
    "oox-shadow-text-frames-filled": (OOX, [(OOX_TEXT_FILL_STYLE, u16(1)),
                                            (OOX_WHITE, rgb(0xFFFF00))] + shadow()),
    "oox-text-frames-lined": (OOX, [(OOX_TEXT_LINE_STYLE, u16(1))]),
    "oox-text-frames-lined-filled": (OOX, [(OOX_TEXT_LINE_STYLE, u16(1)),
                                           (OOX_TEXT_FILL_STYLE, u16(1)),
                                           (OOX_WHITE, rgb(0xFFFF00)), fill(0)]),
    "oox-line-200": (OOX, line(width=200)),
    "oox-line-60-red": (OOX, line(width=60, colour=0xC00000)),
    "oox-line-none": (OOX, line(style=0)),
    "oox-dash-hairline": (OOX, line(style=2)),
    "oox-dash-100": (OOX, line(style=2, width=100) + [dash(dots=0, dashes=1, length=600,
                                                          distance=300)]),
    "oox-dash-dots-relative": (OOX, line(style=2, width=80) + [dash(style=2, dots=2, dot=100,
                                                                    dashes=1, length=400,
                                                                    distance=200)]),
    "oox-dash-dots-absolute": (OOX, line(style=2, width=50) + [dash(style=0, dots=3, dot=50,
                                                                    dashes=2, length=500,
                                                                    distance=150)]),
    "oox-shadow": (OOX, shadow()),
    "oox-shadow-red-far": (OOX, shadow(colour=0xC00000, dx=800, dy=500)),
    "oox-shadow-up-left": (OOX, shadow(colour=0x000080, dx=-400, dy=-300)),
    "oox-shadow-gradient": (OOX, [fill(2), gradient(angle=900)] + shadow(colour=0x404040)),
    "oox-shadow-no-fill-line": (OOX, [fill(0)] + line(width=100) + shadow()),
}


def write_variants(tool, variants, expect, out):
    """Writes each of `variants` (name: (corpus file, [(offset, bytes)])) into
    `out`, each patch made only where the file holds `expect[offset]`."""
    os.makedirs(out, exist_ok=True)
    for name, (base, patches) in variants.items():
        with open(os.path.join(CORPUS, base), "rb") as f:
            data = bytearray(f.read())
        for at, new in patches:
            old = expect[at]
            if data[at:at + len(old)] != old:
                sys.exit("%s: %s: %#x does not hold the expected bytes" % (tool, base, at))
            data[at:at + len(new)] = new
        with open(os.path.join(out, name + os.path.splitext(base)[1]), "wb") as f:
            f.write(data)
    print("%d variants in %s" % (len(variants), out))


def make(out):
    write_variants("shape_variants", VARIANTS, EXPECT, out)


def compare(sddconv, vdir, rdir, out):
    import likeness
    rows = []
    for name in sorted(os.listdir(vdir)):
        ref = os.path.join(rdir, name + ".png")
        if not os.path.exists(ref):
            continue
        subprocess.run([sddconv, "png", "--width", "400", "--slides", "1", "-q",
                        os.path.join(vdir, name), "-o", out + "/"], check=True, timeout=60)
        s, e = likeness.compare(ref, os.path.join(out, name + "-1.png"))
        rows.append((name, s, e))
        print("%-40s SSIM %.4f  delta E %6.2f" % (name, s, e))
    return rows


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 5 and sys.argv[1] == "compare":
        out = sys.argv[sys.argv.index("--out") + 1] if "--out" in sys.argv else None
        with tempfile.TemporaryDirectory() as tmp:
            compare(sys.argv[2], sys.argv[3], sys.argv[4], out or tmp)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
