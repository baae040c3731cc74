#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Writes host/lib/text_metrics.h: the advance widths of the faces the SVG
pictures name, so that sddconv breaks lines where the renderer will.

The faces are Debian's fonts-dejavu-core and fonts-liberation (Liberation is
metric-compatible with the faces most old documents name: Times New Roman,
Arial, Courier New). Widths are read with PIL's FreeType at 2048 pixels to
the em (the faces' own units), for U+0020..U+007E and U+00A0..U+00FF.

  tools/font_metrics.py > host/lib/text_metrics.h && clang-format -i host/lib/text_metrics.h
"""
import os
import sys

from PIL import ImageFont

FONTS = "/usr/share/fonts/truetype"
EM = 2048
# (C++ name, family shown in comments, file per style: regular, bold, italic, bold italic)
FACES = [
    ("kDejaVuSans", "DejaVu Sans", ["dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf",
                                    "dejavu/DejaVuSans-Oblique.ttf",
                                    "dejavu/DejaVuSans-BoldOblique.ttf"]),
    ("kLiberationSans", "Liberation Sans", ["liberation/LiberationSans-Regular.ttf",
                                            "liberation/LiberationSans-Bold.ttf",
                                            "liberation/LiberationSans-Italic.ttf",
                                            "liberation/LiberationSans-BoldItalic.ttf"]),
    ("kLiberationSerif", "Liberation Serif", ["liberation/LiberationSerif-Regular.ttf",
                                              "liberation/LiberationSerif-Bold.ttf",
                                              "liberation/LiberationSerif-Italic.ttf",
                                              "liberation/LiberationSerif-BoldItalic.ttf"]),
    ("kLiberationMono", "Liberation Mono", ["liberation/LiberationMono-Regular.ttf",
                                            "liberation/LiberationMono-Bold.ttf",
                                            "liberation/LiberationMono-Italic.ttf",
                                            "liberation/LiberationMono-BoldItalic.ttf"]),
    ("kLiberationSansNarrow", "Liberation Sans Narrow",
     ["liberation/LiberationSansNarrow-Regular.ttf", "liberation/LiberationSansNarrow-Bold.ttf",
      "liberation/LiberationSansNarrow-Italic.ttf",
      "liberation/LiberationSansNarrow-BoldItalic.ttf"]),
    ("kDejaVuSerif", "DejaVu Serif", ["dejavu/DejaVuSerif.ttf", "dejavu/DejaVuSerif-Bold.ttf",
                                      "dejavu/DejaVuSerif-Italic.ttf",
                                      "dejavu/DejaVuSerif-BoldItalic.ttf"]),
]
CODES = list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))


def table(path):
    f = ImageFont.truetype(os.path.join(FONTS, path), EM)
    ascent, descent = f.getmetrics()
    return ascent, descent, [round(f.getlength(chr(c))) for c in CODES]


def main():
    out = sys.stdout
    out.write("// SPDX-License-Identifier: Apache-2.0\n"
              "// Advance widths, in 1/2048 em, of the faces the SVG pictures name, for\n"
              "// U+0020 to U+007E, then U+00A0 to U+00FF; with each face's ascent and\n"
              "// descent. Made by tools/font_metrics.py from Debian's fonts-dejavu-core\n"
              "// and fonts-liberation; do not edit.\n"
              "#pragma once\n\n#include <cstdint>\n\nnamespace sddhost::metrics {\n\n"
              "inline constexpr int kGlyphs = %d;\n\n"
              "struct Face {\n"
              "  uint16_t ascent, descent;  // 1/2048 em\n"
              "  uint16_t widths[kGlyphs];\n"
              "};\n\n"
              "// Each family in four styles: regular, bold, italic, bold italic.\n" % len(CODES))
    for name, family, files in FACES:
        out.write("// %s\ninline constexpr Face %s[4] = {\n" % (family, name))
        for path in files:
            ascent, descent, widths = table(path)
            out.write("    {%d, %d, {\n" % (ascent, descent))
            for i in range(0, len(widths), 16):
                out.write("         " + " ".join("%d," % w for w in widths[i:i + 16]) + "\n")
            out.write("     }},\n")
        out.write("};\n\n")
    out.write("}  // namespace sddhost::metrics\n")


if __name__ == "__main__":
    main()
