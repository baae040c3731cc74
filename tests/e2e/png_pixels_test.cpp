// SPDX-License-Identifier: Apache-2.0
// The PNG the renderer writes, read back by libpng: colour type, size, the
// background it states and the pixels themselves (each channel where it belongs, rows in order,
// every row whole at widths whose rows do not fill a 32-bit word of cairo's).
#include <gtest/gtest.h>
#include <sddconv/raster.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_read.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb &) const = default;
};

struct Decoded : PngPixels {
  Rgb at(uint32_t x, uint32_t y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
  }
};

Decoded Decode(const std::string &png) { return {ReadPng(png, PNG_FORMAT_RGB)}; }

// The top half in red, green and blue thirds, then a grey band, then
// nothing: white shows through.
std::string Stripes(uint32_t w, uint32_t h) {
  const std::string W = std::to_string(w), H = std::to_string(h);
  const double third = w / 3.0, half = h / 2.0, quarter = h / 4.0;
  auto rect = [](double x, double y, double rw, double rh, const char *fill) {
    return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(rw) + "\" height=\"" + std::to_string(rh) + "\" fill=\"" + fill + "\"/>";
  };
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + W + "\" height=\"" + H +
         "\" viewBox=\"0 0 " + W + " " + H + "\" shape-rendering=\"crispEdges\">" +
         rect(0, 0, third, half, "#e01020") + rect(third, 0, third, half, "#20c040") +
         rect(2 * third, 0, w - 2 * third, half, "#3050f0") + rect(0, half, w, quarter, "#808080") +
         "</svg>";
}

struct Size {
  uint32_t width, height;
};

// 37 and 2,001: rows of 111 and 6,003 bytes; 400 x 300 as the thumbnails.
const Size kSizes[] = {{37, 8}, {400, 300}, {2001, 12}, {6, 400}};

TEST(PngPixels, EachChannelAndRowWhereTheDrawingPutIt) {
  for (const Size &s : kSizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    const Decoded d = Decode(sddhost::SvgToPng(Stripes(s.width, s.height), s.width, s.height));
    ASSERT_EQ(d.width, s.width);
    ASSERT_EQ(d.height, s.height);
    EXPECT_TRUE(d.storedRgb8);
    const uint32_t w = s.width, h = s.height;
    const struct {
      uint32_t x, y;
      Rgb want;
    } samples[] = {
        {w / 6, h / 4, {0xe0, 0x10, 0x20}},
        {w / 2, h / 4, {0x20, 0xc0, 0x40}},
        {w - 1 - w / 6, h / 4, {0x30, 0x50, 0xf0}},
        {0, h / 2 + h / 8, {0x80, 0x80, 0x80}},
        {w - 1, h / 2 + h / 8, {0x80, 0x80, 0x80}},
        {w / 2, h - 1, {0xff, 0xff, 0xff}},
        {0, 0, {0xe0, 0x10, 0x20}},
        {w - 1, 0, {0x30, 0x50, 0xf0}},
    };
    for (const auto &p : samples) {
      const Rgb got = d.at(p.x, p.y);
      EXPECT_EQ(got, p.want) << "at " << p.x << "," << p.y << ": " << int(got.r) << " "
                             << int(got.g) << " " << int(got.b);
    }
  }
}

TEST(PngPixels, AnEmptyPictureIsWhiteThroughout) {
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50\" height=\"30\" viewBox=\"0 0 50 "
      "30\"/>";
  const std::string png = sddhost::SvgToPng(svg, 50, 30);
  const Decoded d = Decode(png);
  ASSERT_EQ(d.pixels.size(), 50u * 30 * 3);
  for (size_t i = 0; i < d.pixels.size(); ++i) ASSERT_EQ(d.pixels[i], 0xff) << "byte " << i;
  // and says so: a background chunk of white (16 bits a channel) before the data
  const size_t background = png.find("bKGD"), data = png.find("IDAT");
  ASSERT_NE(background, std::string::npos);
  EXPECT_LT(background, data);
  EXPECT_EQ(png.substr(background - 4, 14), std::string("\0\0\0\6bKGD\0\xff\0\xff\0\xff", 14));
}

}  // namespace
