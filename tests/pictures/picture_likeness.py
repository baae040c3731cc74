#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Slide 1 of every corpus file as sddconv draws it, against the reference
picture a full office suite drew of it (reference/, made by
tools/render_reference.sh), by the two figures of likeness.py.

Each file has a floor in floors.tsv: its SSIM must not fall below it, its
delta E not rise above it. The floors are the figures measured when they
were last raised, less a small allowance for the renderer's rounding; raise
them as the pictures improve (--floors prints the line each file would get).

  picture_likeness.py SDDCONV [--out DIR] [--floors]

Exit status 0 when every file holds its floor, 1 otherwise.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import likeness  # noqa: E402

CORPUS = os.path.join(os.path.dirname(HERE), "corpus")
REFERENCE = os.path.join(HERE, "reference")
FLOORS = os.path.join(HERE, "floors.tsv")
WIDTH = 400
# What a floor leaves for rounding in the renderer (font hinting, anti-aliasing).
SSIM_ALLOWANCE = 0.005
DELTA_E_ALLOWANCE = 0.25
# The aim: every file at least / at most these, the median SSIM at least.
AIM_SSIM, AIM_DELTA_E, AIM_MEDIAN_SSIM = 0.85, 6.0, 0.92


def read_floors():
    floors = {}
    with open(FLOORS, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            name, s, e = line.rstrip("\n").split("\t")
            floors[name] = (float(s), float(e))
    return floors


def render(sddconv, document, out_dir):
    """sddconv's PNG of slide 1 of `document`, WIDTH pixels across."""
    name = os.path.basename(document)
    subprocess.run([sddconv, "png", "--width", str(WIDTH), "--slides", "1", "-q", document,
                    "-o", out_dir + "/"], check=True, timeout=60)
    return os.path.join(out_dir, name + "-1.png")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("sddconv")
    ap.add_argument("--out", help="keep sddconv's pictures here")
    ap.add_argument("--floors", action="store_true", help="print the floors the figures give")
    args = ap.parse_args()
    floors = read_floors()
    names = sorted(f for f in os.listdir(REFERENCE) if f.endswith(".png"))
    failures = []
    figures = {}
    with tempfile.TemporaryDirectory() as tmp:
        out = args.out or tmp
        os.makedirs(out, exist_ok=True)
        for png in names:
            name = png[:-len(".png")]
            candidate = render(args.sddconv, os.path.join(CORPUS, name), out)
            s, e = likeness.compare(os.path.join(REFERENCE, png), candidate)
            figures[name] = (s, e)
            floor = floors.get(name)
            mark = ""
            if floor is None:
                failures.append("%s: no floor in floors.tsv" % name)
            else:
                if s < floor[0]:
                    failures.append("%s: SSIM %.4f below its floor %.4f" % (name, s, floor[0]))
                if e > floor[1]:
                    failures.append("%s: delta E %.2f above its floor %.2f" % (name, e, floor[1]))
            if s < AIM_SSIM or e > AIM_DELTA_E:
                mark = "  (short of the aim)"
            print("%-55s SSIM %.4f  delta E %6.2f%s" % (name, s, e, mark))
    median = statistics.median(s for s, _ in figures.values())
    print("median SSIM %.4f (aim %.2f)" % (median, AIM_MEDIAN_SSIM))
    for name in floors:
        if name not in figures:
            failures.append("%s: a floor but no reference picture" % name)
    if args.floors:
        for name, (s, e) in figures.items():
            print("%s\t%.4f\t%.2f" % (name, max(0.0, s - SSIM_ALLOWANCE), e + DELTA_E_ALLOWANCE))
    for f in failures:
        print("FAIL " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
