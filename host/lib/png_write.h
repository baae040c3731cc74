// SPDX-License-Identifier: Apache-2.0
// cairo's RGB24 pixels as a PNG: shared by the two modules that draw
// pictures.
#pragma once

#include <cstdint>
#include <string>

namespace sddhost {

/// The `width` x `height` pixels at `pixels` (`stride` bytes a row, cairo's
/// RGB24: a native-endian 32-bit word per pixel) as 8-bit RGB PNG on white,
/// rows unfiltered, a white background stated. The pixels are used up: the
/// PNG's rows may be made over them. Throws std::bad_alloc, or
/// std::runtime_error when it cannot be written.
std::string WritePng(unsigned char *pixels, int width, int height, int stride);

/// The two ways WritePng takes by the picture's size: deflated whole by
/// libdeflate (a copy of the picture's rows in memory), or row by row
/// through libpng (one row). WritePngWhole makes the rows over `pixels`
/// (left holding them); WritePngRows leaves them as they were.
std::string WritePngWhole(unsigned char *pixels, int width, int height, int stride);
std::string WritePngRows(const unsigned char *pixels, int width, int height, int stride);

}  // namespace sddhost
