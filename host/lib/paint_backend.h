// SPDX-License-Identifier: Apache-2.0
// The short way to a PNG: a module (libsddconv-paint.so) that reads the SVG
// pictures sddconv writes and draws them with cairo alone, its fonts found
// by fontconfig in the font directories and opened by FreeType. It loads a
// handful of libraries and no font configuration, where librsvg brings
// Pango, GIO and some thirty more and fontconfig's whole set of rules, which
// cost a small file's process several times its own work. What it does not
// draw as librsvg would (an element or value it does not know, a picture
// other than PNG, JPEG or GIF, a character its font lacks) it leaves to the
// raster module.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sddhost {

class PaintBackend {
 public:
  virtual ~PaintBackend() = default;
  /// `svg` as a PNG of `width` x `height` pixels on white, into `png`.
  /// False, `png` untouched, when the picture holds something this path
  /// does not draw; throws std::runtime_error when drawing failed.
  virtual bool svgToPng(std::string_view svg, uint32_t width, uint32_t height,
                        std::string &png) const = 0;
};

/// Name of the module's one entry: `const PaintBackend *()`.
inline constexpr const char *kPaintEntry = "sddconv_paint_backend";
/// The module's file name beside libsddconv.
inline constexpr const char *kPaintModule = "libsddconv-paint.so";

}  // namespace sddhost
