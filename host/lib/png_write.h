// SPDX-License-Identifier: Apache-2.0
// cairo's RGB24 pixels as a PNG, written by libpng: shared by the two
// modules that draw pictures.
#pragma once

#include <cstdint>
#include <string>

namespace sddhost {

/// The `width` x `height` pixels at `pixels` (`stride` bytes a row, cairo's
/// RGB24: a native-endian 32-bit word per pixel) as 8-bit RGB PNG on white.
/// Throws std::bad_alloc, or std::runtime_error when libpng failed.
std::string WritePng(const unsigned char *pixels, int width, int height, int stride);

}  // namespace sddhost
