// SPDX-License-Identifier: Apache-2.0
// The style sheets' pool start and the lookup of their stored text fields.
#include "format/style_sheets.h"

#include "format/item_pool.h"
#include "io/stream_reader.h"
#include "sink/text.h"

namespace sdd {
namespace {

// Style-sheet stream header: the fixed spans passed over on the way to the
// item pool's position words.
constexpr int32_t kStyleLeadBytes = 10;
constexpr int32_t kStyleGapBytes = 10;
constexpr int32_t kStyleAfterNameBytes = 8;
// H's low 8 bits are not part of the block length.
constexpr uint32_t kStyleLengthShift = 8;
// The pool begins this far behind d + 4 * c.
constexpr uint32_t kStylePoolOffset = 14;
// Bytes of a FieldEntry in front of its length word.
constexpr int32_t kEntryToLength = 7;

/// Finds the field array (once per document) and stands on its first entry.
/// False when the array is missing.
bool SeekFieldArray(StreamReader &style, StyleFieldState &state) {
  if (state.arrayFound) {
    SeekTo(style, state.arrayPosition);
    return true;
  }
  if (state.arrayMissing) return false;
  SeekTo(style, state.poolStart);
  const EndWatch watch(style);
  for (;;) {
    const uint32_t start = Tell(style);
    ReadU16(style);
    const uint16_t id = ReadU16(style);
    if (watch.hit() || id == kNoItemId) break;
    if (id == kFieldItemId) {
      state.arrayFound = true;
      Skip(style, kArrayIdToEntries);
      state.arrayPosition = Tell(style);
      return true;
    }
    const uint32_t next = NextArrayPosition(style);
    // The scan has no count of its own: only arrays that move strictly
    // forward keep it going.
    if (watch.hit() || next <= start) break;
    SeekTo(style, next);
  }
  state.arrayMissing = true;
  return false;
}

}  // namespace

uint32_t FindStylePoolStart(StreamReader &style) {
  Skip(style, kStyleLeadBytes);
  const uint32_t h = ReadU32(style);
  Skip(style, static_cast<int32_t>(h >> kStyleLengthShift));
  Skip(style, kStyleGapBytes);
  const uint16_t n = ReadU16(style);
  Skip(style, static_cast<int32_t>(n) + kStyleAfterNameBytes);
  const uint16_t c = ReadU16(style);
  const uint32_t d = ReadU32(style);
  SeekTo(style, d + kArrayEntrySlotBytes * c + kStylePoolOffset);
  return Tell(style);
}

bool SeekStyleField(StreamReader &style, uint16_t index, StyleFieldState &state,
                    StyleEntryTable &entries) {
  if (!SeekFieldArray(style, state)) return false;
  uint32_t *const positions = entries.positions;
  if (state.entriesKnown == 0) {
    positions[0] = state.arrayPosition;
    state.entriesKnown = 1;
  }
  if (index < state.entriesKnown) {
    SeekTo(style, positions[index]);
    return true;
  }
  if (state.entriesEnded) return false;
  // Step on from the last known entry, learning each position once, so the
  // entries are stepped over at most once per document.
  SeekTo(style, positions[state.entriesKnown - 1]);
  const EndWatch watch(style);
  for (uint32_t i = state.entriesKnown - 1; i < index; ++i) {
    const uint32_t start = Tell(style);
    Skip(style, kEntryToLength);
    const uint32_t length = ReadU32(style);
    // Entries follow one another; a length that wraps would step back and
    // could bounce between two far positions for every one of 65535 steps.
    const uint32_t next = Tell(style) + length;
    if (watch.hit() || next <= start) {
      state.entriesEnded = true;
      return false;
    }
    SeekTo(style, next);
    positions[i + 1] = next;
    state.entriesKnown = i + 2;
  }
  return true;
}

}  // namespace sdd
