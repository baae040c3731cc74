#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Copies of corpus files with an object's geometry patched in place (the
kind of a part of an ellipse, its angles, rotation and shear), to see how
sddconv draws a geometry the corpus does not hold against the office
suite's drawing of it.

  tools/geom_variants.py make DIR             # writes DIR/NAME.sdd, one per variant
  tools/render_reference.sh DIR REFDIR        # the suite's pictures of them (once)
  tools/shape_variants.py compare SDDCONV DIR REFDIR [--out PNGDIR]

As in shape_variants.py, each patch names the bytes it expects, so a changed
corpus file is refused rather than patched in the wrong place. A patched
object's frame (its bounding rectangle) is patched with it to the box of
what it then draws, as the suite stores it, so the copy is one the suite
could have written.
"""
import math
import struct
import sys

from shape_variants import write_variants


ELTERN = "fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd"
# Elternabend1998.sdd, slide 1: the arc over the title. Its kind (u16 after
# the object header's tag: 5 sector, 6 arc, 7 segment), its frame (4 i32),
# its own rectangle, the whole ellipse (4 i32), rotation and shear (i32,
# hundredths of a degree), and its angles (2 i32, hundredths of a degree).
ARC_KIND = 0x49CD
ARC_FRAME = 0x49D3
ARC_OWN = (600, 6500, 20400, 26979)
ARC_TURN = 0x4A26
ARC_ANGLES = 0x4AF6


OOX = "fosnola__libstaroffice__Pres5__go-oox-5.sdd"
# go-oox-5.sdd, slide 1: an object's frame (4 i32 behind its kind) and its
# own rectangle in its text record, followed by its rotation and shear. The
# first text box ("dlopen time") and the rectangle under it are the members
# of a group.
OOX_OBJECTS = {
    "title": (0x94C9, 0x9577, (1398, 961, 26594, 4214)),
    "object": (0x96B0, 0x9755, (798, 5838, 13744, 16760)),
    "group": (0x9791, None, (987, 4740, 11314, 5700)),
    "rect": (0x97E0, 0x9885, (987, 4740, 11314, 5700)),
    "text": (0x98B7, 0x98F9, (987, 4740, 11314, 5700)),
}


def i32s(*v):
    return struct.pack("<%di" % len(v), *v)


EXPECT = {
    ARC_KIND: struct.pack("<H", 6),
    ARC_FRAME: i32s(3276, 6275, 17724, 9724),
    ARC_TURN: i32s(0, 0),
    ARC_ANGLES: i32s(4500, 13500),
}
for _frame, _own, _rect in OOX_OBJECTS.values():
    EXPECT[_frame] = struct.pack("<4i", *_rect)
    if _own is not None:
        EXPECT[_own] = struct.pack("<4i", *_rect) + bytes(8)


def arc_bounds(kind, start, end, rotation=0):
    """The frame of a part of ARC_OWN's ellipse from `start` to `end`
    (counter-clockwise, hundredths of a degree) turned by `rotation` about
    the own rectangle's top left corner: the box of its points."""
    l, t, r, b = ARC_OWN
    cx, cy, rx, ry = (l + r) / 2, (t + b) / 2, (r - l) / 2, (b - t) / 2
    a0 = math.radians(start / 100)
    sweep = ((end - start) % 36000) / 100 or 360
    pts = [(cx + rx * math.cos(a0 + math.radians(sweep) * i / 360),
            cy - ry * math.sin(a0 + math.radians(sweep) * i / 360)) for i in range(361)]
    if kind == 5:
        pts.append((cx, cy))
    a = math.radians(rotation / 100)
    turned = [(l + (x - l) * math.cos(a) + (y - t) * math.sin(a),
               t - (x - l) * math.sin(a) + (y - t) * math.cos(a)) for x, y in pts]
    xs, ys = [p[0] for p in turned], [p[1] for p in turned]
    return i32s(round(min(xs)), round(min(ys)), round(max(xs)), round(max(ys)))


def part(kind, start, end, rotation=0, shear=0):
    out = [(ARC_KIND, struct.pack("<H", kind)), (ARC_ANGLES, i32s(start, end)),
           (ARC_FRAME, arc_bounds(kind, start, end, rotation))]
    if rotation or shear:
        out.append((ARC_TURN, i32s(rotation, shear)))
    return out


def turned_box(rect, rotation, shear, dx=0, dy=0):
    """The box of `rect` moved by dx, dy, sheared by `shear` (the lower edge
    to the left for a positive angle) and turned counter-clockwise by
    `rotation` about its top left corner (hundredths of a degree)."""
    l, t, r, b = rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy
    a, k = math.radians(rotation / 100), math.tan(math.radians(shear / 100))
    pts = []
    for x, y in ((l, t), (r, t), (r, b), (l, b)):
        x -= k * (y - t)
        pts.append((l + (x - l) * math.cos(a) + (y - t) * math.sin(a),
                    t - (x - l) * math.sin(a) + (y - t) * math.cos(a)))
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return (round(min(xs)), round(min(ys)), round(max(xs)), round(max(ys)))


def turn(name, rotation=0, shear=0, dx=0, dy=0):
    """go-oox-5.sdd's object `name` moved by dx, dy and turned; its frame the
    box of what it then draws."""
    frame, own, rect = OOX_OBJECTS[name]
    moved = (rect[0] + dx, rect[1] + dy, rect[2] + dx, rect[3] + dy)
    out = [(frame, i32s(*turned_box(rect, rotation, shear, dx, dy)))]
    if own is not None:
        out.append((own, i32s(*moved, rotation, shear)))
    return out


def turn_group(rotation=0, shear=0, dx=0, dy=0):
    """The group's two members turned alike, the group's frame with them."""
    return (turn("rect", rotation, shear, dx, dy) + turn("text", rotation, shear, dx, dy) +
            turn("group", rotation, shear, dx, dy))


# The line style of the rectangles, title and text frames (u16: 1 solid),
# as in shape_variants.py: it shows where the rectangles are.
OOX_TEXT_LINE_STYLE = 0x116F
EXPECT[OOX_TEXT_LINE_STYLE] = struct.pack("<H", 0)
LINED = [(OOX_TEXT_LINE_STYLE, struct.pack("<H", 1))]


VARIANTS = {
    "eltern-arc-0-270": (ELTERN, part(6, 0, 27000)),
    "eltern-arc-300-60": (ELTERN, part(6, 30000, 6000)),
    "eltern-arc-200-340": (ELTERN, part(6, 20000, 34000)),
    "eltern-sector": (ELTERN, part(5, 4500, 13500)),
    "eltern-sector-0-270": (ELTERN, part(5, 0, 27000)),
    "eltern-sector-200-340": (ELTERN, part(5, 20000, 34000)),
    "eltern-segment": (ELTERN, part(7, 4500, 13500)),
    "eltern-segment-300-60": (ELTERN, part(7, 30000, 6000)),
    "eltern-sector-turned-90": (ELTERN, part(5, 4500, 13500, rotation=9000)),
    "eltern-segment-turned-330": (ELTERN, part(7, 4500, 13500, rotation=33000)),
    "oox-object-turned-30": (OOX, turn("object", 3000)),
    "oox-object-turned-90": (OOX, turn("object", 9000, dx=3000, dy=3000)),
    "oox-object-turned-180": (OOX, turn("object", 18000, dx=12000, dy=10000)),
    "oox-object-sheared-20": (OOX, turn("object", 0, 2000)),
    "oox-object-sheared-turned": (OOX, turn("object", 4500, 3000, dx=2000, dy=3000)),
    "oox-object-off-page": (OOX, turn("object", 0, 0, dx=-5000, dy=8000)),
    "oox-title-turned-10": (OOX, LINED + turn("title", 1000, dy=1000)),
    "oox-title-turned-180": (OOX, LINED + turn("title", 18000, dx=25000, dy=4000)),
    "oox-title-sheared-20": (OOX, LINED + turn("title", 0, 2000, dx=300)),
    "oox-group-turned-30": (OOX, LINED + turn_group(3000, dy=2000)),
    "oox-group-turned-270": (OOX, LINED + turn_group(27000, dx=1000, dy=1000)),
    "oox-group-moved": (OOX, LINED + turn_group(0, dx=4000, dy=11500)),
    "oox-text-turned-45-alone": (OOX, LINED + turn("text", 4500, dy=3000)),
    "oox-rect-sheared-alone": (OOX, LINED + turn("rect", 0, -2500, dx=1500, dy=13000)),
}


def make(out):
    write_variants("geom_variants", VARIANTS, EXPECT, out)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
