// SPDX-License-Identifier: Apache-2.0
// Page frame and background layer, read ahead from the top-level records
// in front of the first master page.
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

/// The layer whose objects count as background objects of master pages.
inline constexpr char kBackgroundLayerName[] = "LAYER_BACKGRNDOBJ";

/// Scans from the first top-level record: stores the id of the first layer
/// whose name matches kBackgroundLayerName (a leading part matches, a longer
/// name never does) in `backgroundLayerId`, the first "DrMP" position in
/// `firstMasterPagePosition` (when it is still 0), and returns its page
/// size as the frame (0, 0, width, height). Without a master page the frame
/// is all zero. The reader ends where it stood on entry. Never fails.
void ReadPageSetup(StreamReader &reader, int32_t &left, int32_t &top, int32_t &right,
                   int32_t &bottom, uint32_t &firstMasterPagePosition, uint8_t &backgroundLayerId);

}  // namespace sdd
