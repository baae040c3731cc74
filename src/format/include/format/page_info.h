// SPDX-License-Identifier: Apache-2.0
// Extended output: what a master page or page record says about itself,
// sent as SDD_XITEM_PAGE when the walk enters it.
#pragma once

#include <cstdint>

#include "format/records.h"

struct StreamReader;

namespace sdd {

struct HostSink;
struct ExtendedState;
struct PageNumberTable;

/// Record version from which a page record stores its orientation.
inline constexpr uint16_t kOrientationStoredSince = 16;

/// Reads the size, borders and kind of the master page or page whose header
/// `h` the walk has read, sends them with `masterIndex` (the descriptor's
/// value, SDD_XNONE when it stores none) as SDD_XITEM_PAGE, and keeps the
/// page's kind and number in `ext` for the frames on it. The reader is put
/// back where it stood. A kind that cannot be read is sent as
/// SDD_XPAGE_UNKNOWN with a warning. Returns where the page's own
/// background object's record begins, 0 when it stores none.
uint32_t SendPageInfo(StreamReader &draw, const RecordHeader &h, uint32_t masterIndex,
                      const HostSink &sink, ExtendedState &ext, PageNumberTable &numbers);

}  // namespace sdd
