// SPDX-License-Identifier: Apache-2.0
// Where the walk over the drawing model stands: the section save block a
// host keeps copies of, and the walk's own place inside master pages and
// pages.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sddfilter.h"

namespace sdd {

/// The section save block: the first 28 bytes of a FilterProc. VwGetData
/// hands a copy to the host and VwSetData takes one back, so its layout is
/// fixed. Written by the section driver, the page setup and the page walker;
/// read by the object reader.
struct SectionSaveBlock {
  uint32_t savedPosition;      // drawing stream position kept by VwStreamTell
  uint32_t modelEnd;           // where the drawing model ends
  uint16_t lastPageValue;      // the stored value of the last page looked at
  uint16_t lastPageValueHigh;  // always zero in blocks the filter hands out
  uint32_t sectionCount;       // sections started; the page number of fields
  uint32_t replayingMasterPages;
  uint32_t resumePosition;  // where the walk goes on after the replay
  uint32_t firstMasterPagePosition;
};

static_assert(sizeof(SectionSaveBlock) == SDD_SAVE_BLOCK_SIZE);
static_assert(offsetof(SectionSaveBlock, savedPosition) == 0);
static_assert(offsetof(SectionSaveBlock, modelEnd) == 4);
static_assert(offsetof(SectionSaveBlock, lastPageValue) == 8);
static_assert(offsetof(SectionSaveBlock, lastPageValueHigh) == 10);
static_assert(offsetof(SectionSaveBlock, sectionCount) == 12);
static_assert(offsetof(SectionSaveBlock, replayingMasterPages) == 16);
static_assert(offsetof(SectionSaveBlock, resumePosition) == 20);
static_assert(offsetof(SectionSaveBlock, firstMasterPagePosition) == 24);

/// The page walker's place: inside a master page or a page, and where that
/// record ends. Not part of the save block.
struct WalkState {
  uint32_t inMasterPage;
  uint32_t inPage;
  uint32_t masterPageEnd;
  uint32_t pageEnd;
};

}  // namespace sdd
