// SPDX-License-Identifier: Apache-2.0
#include "png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace sddhost {
namespace {

// The PNG as libpng writes it with rows unfiltered and deflate at level 3:
// a slide's flat colours and runs of white compress as well as with the
// per-row filter search and level 6 cairo uses, in about a quarter of the
// time (that search and deflate were four tenths of a small PNG's
// instructions). The pixels are the same either way.
constexpr int kPngLevel = 3;

struct PngWrite {
  std::string *out;
  bool noMemory = false;
  char why[200] = "";
};

void PngWriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto *w = static_cast<PngWrite *>(png_get_io_ptr(png));
  try {
    w->out->append(reinterpret_cast<const char *>(data), length);
  } catch (...) {
    w->noMemory = true;
    png_error(png, "no memory for the PNG");
  }
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message) {
  auto *w = static_cast<PngWrite *>(png_get_error_ptr(png));
  std::snprintf(w->why, sizeof w->why, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Rows of cairo's RGB24 (a native-endian 32-bit word per pixel, the top
// byte unused) as 8-bit RGB into `out`. libpng leaves by longjmp on an
// error, so nothing here has a destructor: `row` is the caller's. Returns
// false with w.why set.
bool EncodePng(const unsigned char *pixels, int width, int height, int stride, unsigned char *row,
               PngWrite &w) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &w, PngError, PngWarning);
  if (png == nullptr) {
    std::snprintf(w.why, sizeof w.why, "no memory for the PNG");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (w.why[0] == 0) std::snprintf(w.why, sizeof w.why, "no memory for the PNG");
    return false;
  }
  png_set_write_fn(png, &w, PngWriteBytes, PngFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, kPngLevel);
  // white as the background a viewer may show behind it, as cairo's writer
  // stated it
  png_color_16 white{};
  white.red = white.green = white.blue = 0xff;
  png_set_bKGD(png, info, &white);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const unsigned char *from = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    for (int x = 0; x < width; ++x) {
      uint32_t px;
      std::memcpy(&px, from + 4 * static_cast<size_t>(x), 4);
      row[3 * x] = static_cast<unsigned char>(px >> 16);
      row[3 * x + 1] = static_cast<unsigned char>(px >> 8);
      row[3 * x + 2] = static_cast<unsigned char>(px);
    }
    png_write_row(png, row);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string WritePng(const unsigned char *pixels, int width, int height, int stride) {
  std::string png;
  std::vector<unsigned char> row(3 * static_cast<size_t>(width));
  PngWrite w{&png};
  if (!EncodePng(pixels, width, height, stride, row.data(), w)) {
    if (w.noMemory) throw std::bad_alloc();
    throw std::runtime_error(std::string("the PNG cannot be written: ") + w.why);
  }
  return png;
}

}  // namespace sddhost
