// SPDX-License-Identifier: Apache-2.0
// The pixel size a PNG, JPEG or GIF picture states, read from its header
// before any decoder sees it: a decoder takes the header at its word and
// allocates every pixel it promises, however few bytes follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sddhost {

/// Pixels a picture drawn into a PNG or PDF may state at most: 64 M, an
/// 8192 x 8192 square or a 61-megapixel camera's 9504 x 6336 photo with
/// room to spare. Its decoders hold it three or four bytes a pixel (a
/// quarter to half a gigabyte at the cap), so a picture past it, truthful
/// or not, is drawn as its frame.
inline constexpr uint64_t kMaxDrawnPixels = uint64_t{1} << 26;

struct StatedSize {
  uint32_t width = 0, height = 0;
  uint64_t pixels() const { return uint64_t{width} * height; }
};

/// The width and height `format`'s (SDD_XPICTURE_PNG, _JPEG or _GIF) header
/// in `bytes` states: a PNG's IHDR; a JPEG's first frame header (SOFn),
/// looked for among the segments before its first scan; a GIF's logical
/// screen, widened to every image descriptor that reaches past it (a
/// decoder makes room for the largest). nullopt when the header is not
/// there whole, or for another format.
std::optional<StatedSize> StatedPictureSize(uint32_t format, std::string_view bytes);

/// Whether a PNG or JPEG's bytes are too few to give the pixels `stated`
/// (StatedPictureSize's), whatever they code: a PNG's image data inflates
/// at most 1,032-fold (one 258-byte match in two bits), and a JPEG coded by
/// Huffman tables (not arithmetic) spends a bit at least on each block of
/// 8 x 8 pixels of its largest component. False where no such bound is
/// known (a GIF, whose screen may be larger than anything it codes).
bool HoldsTooFewBytes(uint32_t format, std::string_view bytes, const StatedSize &stated);

}  // namespace sddhost
