// SPDX-License-Identifier: Apache-2.0
// The style sheets' item pool: where it starts, and the stored text fields
// of its field array, which paragraphs refer to by index.
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

/// Reads the style-sheet stream's header from the reader's position and
/// returns where its item pool's first array starts (the reader is left
/// there).
uint32_t FindStylePoolStart(StreamReader &style);

/// What a document has learnt about the style sheets' field array. Part of
/// the document state: zero when a document opens.
struct StyleFieldState {
  uint32_t poolStart;      // the first array of the pool (FindStylePoolStart)
  uint32_t arrayPosition;  // the field array's first entry, once found
  // Entries whose positions are known (StyleEntryTable::positions[0 ..
  // entriesKnown)). A field run names its entry by index, so without the
  // table every lookup would step over all entries in front of it again.
  uint32_t entriesKnown;
  bool arrayFound;
  // Set once the scan for the array came up empty, so a damaged document is
  // never scanned twice.
  bool arrayMissing;
  bool entriesEnded;  // stepping further failed
};

/// Positions of the field array's entries, one slot per possible u16 index.
/// Valid below StyleFieldState::entriesKnown only, so it needs no clearing
/// when a document opens.
struct StyleEntryTable {
  uint32_t positions[65536];
};

/// Positions `style` on field entry `index` of the style sheets' field array
/// (scanning for the array once per document). Returns false, leaving the
/// position unspecified, when the array is missing (remembered in
/// state.arrayMissing) or the entries run out at the end of the stream or
/// stop advancing.
bool SeekStyleField(StreamReader &style, uint16_t index, StyleFieldState &state,
                    StyleEntryTable &entries);

}  // namespace sdd
