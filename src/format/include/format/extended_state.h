// SPDX-License-Identifier: Apache-2.0
// Extended output's part of the document state: whether the host asked for
// it, and the page the walk is on as its SDD_XITEM_PAGE said.
#pragma once

#include <cstdint>

#include "sddfilter.h"

namespace sdd {

/// Pages and master pages that get their own number in extended output;
/// further ones are sent with SDD_XNONE.
inline constexpr uint32_t kMaxNumberedPages = 65536;
inline constexpr uint32_t kMaxNumberedMasterPages = 1024;

/// Part of the document state: zero (extended output off) when a document
/// opens, until VwStreamOpen reads the host's option.
struct ExtendedState {
  bool on;
  bool onMasterPage;    // the page being walked is a master page
  uint32_t pageKind;    // SDD_XPAGE_* of the page being walked
  uint32_t pageNumber;  // its SddXPage.number
  // Standard pages and master pages numbered so far
  // (PageNumberTable::standardPages[0 .. numberedPages), ...).
  uint32_t numberedPages;
  uint32_t numberedMasterPages;
  // The background fill last resolved for a master page, which the pages
  // drawn on it share: that master page's number + 1 (0: none kept).
  uint32_t backgroundFillOf;
  SddXFillStyle backgroundFill;
};

/// Stream positions of the pages and master pages numbered so far, in
/// ascending order (the walk meets them in stream order), so that a page
/// met again, when the host goes back to an earlier section or the master
/// pages are replayed, keeps its number. Valid below the counts in
/// ExtendedState only, so it needs no clearing when a document opens.
struct PageNumberTable {
  uint32_t standardPages[kMaxNumberedPages];
  uint32_t masterPages[kMaxNumberedMasterPages];
  // Per master page, where its background object's record begins:
  // kBackgroundNotLooked until a page drawn on it asks, kNoBackground when
  // it has none.
  uint32_t masterBackgrounds[kMaxNumberedMasterPages];
};
inline constexpr uint32_t kBackgroundNotLooked = 0;
inline constexpr uint32_t kNoBackground = 1;

}  // namespace sdd
