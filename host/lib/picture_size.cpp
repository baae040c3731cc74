// SPDX-License-Identifier: Apache-2.0
#include "picture_size.h"

#include <sddfilter.h>

#include <algorithm>

namespace sddhost {
namespace {

uint32_t Byte(std::string_view b, size_t at) { return static_cast<uint8_t>(b[at]); }
uint32_t Be16(std::string_view b, size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
uint32_t Be32(std::string_view b, size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }
uint32_t Le16(std::string_view b, size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }

// PNG: the signature, then the IHDR chunk's length and type, width and
// height big-endian.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr size_t kPngWidthAt = 16, kPngHeightAt = 20;

std::optional<StatedSize> PngSize(std::string_view b) {
  if (b.size() < kPngHeightAt + 4 || !b.starts_with(kPngSignature) || b.substr(12, 4) != "IHDR")
    return std::nullopt;
  return StatedSize{Be32(b, kPngWidthAt), Be32(b, kPngHeightAt)};
}

// JPEG: markers FF xx (any number of FF before one as fill), the ones
// standing alone (TEM, RST0-7, SOI) without a length, the others followed by
// a big-endian length that counts itself; a frame header holds precision,
// height and width. The frame header comes before the first scan.
constexpr uint32_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;
constexpr uint32_t kDht = 0xC4, kJpg = 0xC8, kDac = 0xCC;

bool FrameMarker(uint32_t m) {
  return m >= 0xC0 && m <= 0xCF && m != kDht && m != kJpg && m != kDac;
}

std::optional<StatedSize> JpegSize(std::string_view b) {
  if (b.size() < 2 || Byte(b, 0) != 0xFF || Byte(b, 1) != kSoi) return std::nullopt;
  // each turn moves on by two bytes at least, so the bytes bound the walk
  size_t at = 2;
  while (b.size() - at >= 2) {
    if (Byte(b, at) != 0xFF) return std::nullopt;
    const uint32_t m = Byte(b, at + 1);
    if (m == 0xFF) {  // fill
      ++at;
      continue;
    }
    at += 2;
    if (m == kTem || m == kSoi || (m >= 0xD0 && m <= 0xD7)) continue;
    if (m == kSos || m == kEoi || b.size() - at < 2) return std::nullopt;
    const size_t length = Be16(b, at);
    if (length < 2 || length > b.size() - at) return std::nullopt;
    if (FrameMarker(m)) {
      if (length < 7) return std::nullopt;
      return StatedSize{Be16(b, at + 5), Be16(b, at + 3)};
    }
    at += length;
  }
  return std::nullopt;
}

// GIF: the signature, the logical screen's width and height little-endian
// and its flags (a global colour table of 3 x 2^(n+1) bytes follows when the
// top bit is set); then blocks: an image descriptor (2C: left, top, width,
// height, flags with its own table, a code size, data sub-blocks), an
// extension (21: a label, sub-blocks), the trailer (3B).
constexpr size_t kGifScreenBytes = 13, kGifDescriptorBytes = 10;
constexpr uint32_t kGifImage = 0x2C, kGifExtension = 0x21, kGifTrailer = 0x3B;

size_t ColourTable(uint32_t flags) { return flags & 0x80 ? 3 * (size_t{2} << (flags & 7)) : 0; }

// Past the sub-blocks from `at` (a length byte, that many bytes; an empty
// one ends them); npos when they run past the bytes.
size_t PastSubBlocks(std::string_view b, size_t at) {
  while (at < b.size()) {
    const size_t n = Byte(b, at);
    if (n == 0) return at + 1;
    if (n > b.size() - at - 1) return std::string_view::npos;
    at += 1 + n;
  }
  return std::string_view::npos;
}

std::optional<StatedSize> GifSize(std::string_view b) {
  if (b.size() < kGifScreenBytes || (!b.starts_with("GIF87a") && !b.starts_with("GIF89a")))
    return std::nullopt;
  uint32_t w = Le16(b, 6), h = Le16(b, 8);
  size_t at = kGifScreenBytes;
  const size_t table = ColourTable(Byte(b, 10));
  if (table > b.size() - at) return std::nullopt;
  at += table;
  // every block moves on by a byte at least
  while (at < b.size()) {
    const uint32_t kind = Byte(b, at);
    if (kind == kGifTrailer) break;
    if (kind == kGifExtension) {
      if (b.size() - at < 2) break;
      at = PastSubBlocks(b, at + 2);
    } else if (kind == kGifImage) {
      if (b.size() - at < kGifDescriptorBytes) break;
      w = std::max(w, Le16(b, at + 1) + Le16(b, at + 5));
      h = std::max(h, Le16(b, at + 3) + Le16(b, at + 7));
      const size_t local = ColourTable(Byte(b, at + 9));
      at += kGifDescriptorBytes;
      if (local > b.size() - at || b.size() - at - local < 1) break;
      at = PastSubBlocks(b, at + local + 1);  // past the code size and the data
    } else {
      break;  // not a block: what came before stands
    }
    if (at == std::string_view::npos) break;
  }
  return StatedSize{w, h};
}

// The largest share one byte of a PNG's deflated data inflates to, and
// where IHDR keeps the bit depth and the colour type.
constexpr uint64_t kMaxInflation = 1032;
constexpr size_t kPngDepthAt = 24, kPngColourAt = 25, kPngFirstChunk = 8;

bool PngTooShort(std::string_view b, const StatedSize &s) {
  if (b.size() <= kPngColourAt) return false;
  const uint64_t depth = Byte(b, kPngDepthAt);
  const uint32_t colour = Byte(b, kPngColourAt);
  const uint64_t channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  // the pixels' bytes without the rows' filter bytes (an interlaced picture
  // has more)
  const uint64_t raw = uint64_t{s.height} * ((uint64_t{s.width} * depth * channels + 7) / 8);
  uint64_t data = 0;
  // each chunk moves on by its twelve bytes at least
  for (size_t at = kPngFirstChunk; b.size() - at >= 12;) {
    const uint64_t length = Be32(b, at);
    if (b.substr(at + 4, 4) == "IDAT") data += std::min<uint64_t>(length, b.size() - at - 8);
    if (length > b.size() - at - 12) break;
    at += 12 + static_cast<size_t>(length);
  }
  return raw > data * kMaxInflation;
}

bool JpegTooShort(std::string_view b, const StatedSize &s) {
  if (b.size() < 4) return false;
  // the frame's marker: arithmetic coding (C9 to CB, CD to CF) has no such bound
  size_t at = 2;
  uint32_t frame = 0;
  while (b.size() - at >= 4 && frame == 0) {
    const uint32_t m = Byte(b, at + 1);
    if (Byte(b, at) != 0xFF) return false;
    if (m == 0xFF) {
      ++at;
      continue;
    }
    if (m == kTem || m == kSoi || (m >= 0xD0 && m <= 0xD7)) {
      at += 2;
      continue;
    }
    if (FrameMarker(m)) frame = m;
    const size_t length = Be16(b, at + 2);
    if (length > b.size() - at - 2) break;
    at += 2 + length;
  }
  if (frame == 0 || frame >= 0xC9) return false;
  const uint64_t blocks = (uint64_t{s.width} + 7) / 8 * ((uint64_t{s.height} + 7) / 8);
  return blocks > uint64_t{b.size()} * 8;
}

}  // namespace

bool HoldsTooFewBytes(uint32_t format, std::string_view bytes, const StatedSize &stated) {
  if (format == SDD_XPICTURE_PNG) return PngTooShort(bytes, stated);
  if (format == SDD_XPICTURE_JPEG) return JpegTooShort(bytes, stated);
  return false;
}

std::optional<StatedSize> StatedPictureSize(uint32_t format, std::string_view bytes) {
  switch (format) {
    case SDD_XPICTURE_PNG:
      return PngSize(bytes);
    case SDD_XPICTURE_JPEG:
      return JpegSize(bytes);
    case SDD_XPICTURE_GIF:
      return GifSize(bytes);
    default:
      return std::nullopt;
  }
}

}  // namespace sddhost
