// SPDX-License-Identifier: Apache-2.0
#include "png_write.h"

#include <libdeflate.h>
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

namespace sddhost {
namespace {

// The PNG row by row as libpng writes it, rows unfiltered and deflate at
// level 3: a slide's flat colours and runs of white compress as well as with
// the per-row filter search and level 6 cairo uses, in about a quarter of
// the time. The pixels are the same either way.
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

// Pictures of at most this many pixels are deflated whole by libdeflate;
// larger ones go row by row through libpng, so that memory holds the surface
// and one row, not a second copy of the picture.
constexpr uint64_t kWholePixels = uint64_t{1} << 24;
// Pixels converted a stretch at a time (read whole before written over).
constexpr size_t kRowStretch = 16;
// libdeflate's fastest level: about half the instructions of zlib's level 3
// on a slide, the file some tenth larger.
constexpr int kDeflateLevel = 1;

void AppendBig(std::string &out, uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(b, 4);
}

// A chunk: its length, type, data and the CRC of type and data.
void AppendChunk(std::string &out, const char (&type)[5], const unsigned char *data, size_t size) {
  AppendBig(out, static_cast<uint32_t>(size));
  out.append(type, 4);
  if (size) out.append(reinterpret_cast<const char *>(data), size);
  uint32_t crc = libdeflate_crc32(0, type, 4);
  if (size) crc = libdeflate_crc32(crc, data, size);
  AppendBig(out, crc);
}

}  // namespace

std::string WritePngWhole(unsigned char *pixels, int width, int height, int stride) {
  if (width < 1 || height < 1 || stride < 4 * width)
    throw std::runtime_error("the PNG cannot be written: no pixels");
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  const size_t rowBytes = 1 + 3 * w;  // the filter type (none), then RGB
  // The rows are made in place over the picture: a row of the PNG (1 + 3w
  // bytes) never starts past the row of words it is made from (4w and up),
  // and each stretch of pixels is read before anything is written over it,
  // so no second copy of the picture is touched into memory.
  unsigned char *to = pixels;
  for (size_t y = 0; y < h; ++y) {
    const unsigned char *from = pixels + y * static_cast<size_t>(stride);
    uint32_t first;
    std::memcpy(&first, from, 4);
    *to++ = 0;  // the filter byte, where the first pixel was once read
    size_t x = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // a stretch of words read whole, then written as R, G, B each: a word
      // stored a pixel, its fourth byte overwritten by the next
      for (; x + kRowStretch <= w; x += kRowStretch) {
        uint32_t px[kRowStretch];
        std::memcpy(px, from + 4 * x, sizeof px);
        if (x == 0) px[0] = first;
        unsigned char out[3 * kRowStretch + 1];
        for (size_t i = 0; i < kRowStretch; ++i) {
          const uint32_t v = __builtin_bswap32(px[i]) >> 8;  // R, G, B, 0 in memory
          std::memcpy(out + 3 * i, &v, 4);
        }
        std::memcpy(to, out, 3 * kRowStretch);
        to += 3 * kRowStretch;
      }
    }
    for (; x < w; ++x, to += 3) {
      uint32_t px = first;
      if (x > 0) std::memcpy(&px, from + 4 * x, 4);
      to[0] = static_cast<unsigned char>(px >> 16);
      to[1] = static_cast<unsigned char>(px >> 8);
      to[2] = static_cast<unsigned char>(px);
    }
  }
  const size_t rawSize = rowBytes * h;
  // one compressor a thread: its tables are set up again by every call, and
  // a page after the first finds them in memory
  thread_local std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
      nullptr, libdeflate_free_compressor);
  if (!c) c.reset(libdeflate_alloc_compressor(kDeflateLevel));
  if (!c) throw std::bad_alloc();
  // room for the worst case, of which a slide fills a few pages: left
  // uninitialised, so the rest is never touched
  const size_t bound = libdeflate_zlib_compress_bound(c.get(), rawSize);
  std::unique_ptr<unsigned char[]> data(new unsigned char[bound]);
  const size_t size = libdeflate_zlib_compress(c.get(), pixels, rawSize, data.get(), bound);
  if (size == 0 || size > 0x7FFFFFFF) throw std::runtime_error("the PNG cannot be written");
  std::string png("\x89PNG\r\n\x1a\n", 8);
  png.reserve(8 + 25 + 18 + 12 + size + 12);
  unsigned char header[13] = {};
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(static_cast<uint32_t>(width) >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(static_cast<uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;  // bits a channel; colour type 2 (RGB), deflate, no interlace
  header[9] = 2;
  AppendChunk(png, "IHDR", header, sizeof header);
  // white as the background a viewer may show behind it, 16 bits a channel
  const unsigned char white[6] = {0, 0xff, 0, 0xff, 0, 0xff};
  AppendChunk(png, "bKGD", white, sizeof white);
  AppendChunk(png, "IDAT", data.get(), size);
  AppendChunk(png, "IEND", nullptr, 0);
  return png;
}

std::string WritePngRows(const unsigned char *pixels, int width, int height, int stride) {
  std::string png;
  std::vector<unsigned char> row(3 * static_cast<size_t>(width));
  PngWrite w{&png};
  if (!EncodePng(pixels, width, height, stride, row.data(), w)) {
    if (w.noMemory) throw std::bad_alloc();
    throw std::runtime_error(std::string("the PNG cannot be written: ") + w.why);
  }
  return png;
}

std::string WritePng(unsigned char *pixels, int width, int height, int stride) {
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kWholePixels)
    return WritePngWhole(pixels, width, height, stride);
  return WritePngRows(pixels, width, height, stride);
}

}  // namespace sddhost
