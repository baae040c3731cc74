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

}  // namespace sddhost
