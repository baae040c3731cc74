// SPDX-License-Identifier: Apache-2.0
// A PNG read back into 8-bit pixels through libpng, for the tests that look
// at what the picture modules drew.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngPixels {
  uint32_t width = 0, height = 0;
  bool storedRgb8 = false;  // stored as 8-bit RGB, no alpha, no palette
  std::vector<uint8_t> pixels;
};

/// Reads `png` into pixels of `format` (PNG_FORMAT_RGB or PNG_FORMAT_RGBA);
/// all empty when libpng refuses the bytes.
inline PngPixels ReadPng(const std::string &png, uint32_t format) {
  PngPixels d;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return d;
  d.storedRgb8 = image.format == PNG_FORMAT_RGB;
  image.format = format;
  d.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, d.pixels.data(), 0, nullptr)) return PngPixels{};
  d.width = image.width;
  d.height = image.height;
  return d;
}
