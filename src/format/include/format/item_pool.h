// SPDX-License-Identifier: Apache-2.0
// The item pools of a text and of the style sheets: their arrays of stored
// attribute items (ItemArray), one behind the other.
#pragma once

#include <cstdint>

#include "io/stream_reader.h"

namespace sdd {

/// An ItemArray: a u16 not looked at, the u16 item id, 12 bytes, the u16
/// entry count, the u32 position the entries are counted from, then the
/// entries.
inline constexpr int32_t kArrayIdToCount = 12;
inline constexpr int32_t kArrayIdToEntries = 18;
/// Bytes of the table in front of the next array, per entry.
inline constexpr uint32_t kArrayEntrySlotBytes = 4;
/// Item id that reads like the end of the data; no array carries it.
inline constexpr uint16_t kNoItemId = 0xFFFF;

/// Reads the rest of an ItemArray header whose item id was just read and
/// returns where the next array starts (unchecked: callers make sure it
/// moves forward).
inline uint32_t NextArrayPosition(StreamReader &r) {
  Skip(r, kArrayIdToCount);
  const uint16_t entries = ReadU16(r);
  return ReadU32(r) + kArrayEntrySlotBytes * entries;
}

}  // namespace sdd
