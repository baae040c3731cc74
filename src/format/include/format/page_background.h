// SPDX-License-Identifier: Apache-2.0
// Extended output: what a page is drawn over, sent behind its SDD_XITEM_PAGE:
// the master pages its descriptor list names, with the layers of each it
// shows, and its background fill.
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

struct PageWalk;

/// Sends SDD_XITEM_PAGE_MASTERS from the descriptor list whose record
/// begins at `descriptorAt` inside the page that ends at `pageEnd`, then
/// SDD_XITEM_PAGE_BACKGROUND: the page's own background object at
/// `ownBackgroundAt` (0: none stored), else the background object of master
/// page `masterIndex` (SDD_XNONE: none named). The reader is put back where
/// it stood.
void SendPageSurroundings(StreamReader &draw, uint32_t descriptorAt, uint32_t pageEnd,
                          uint32_t ownBackgroundAt, uint32_t masterIndex, const PageWalk &w);

}  // namespace sdd
