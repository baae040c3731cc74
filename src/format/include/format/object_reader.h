// SPDX-License-Identifier: Apache-2.0
// The reader of one "DrOb" record: groups, the shown kinds, the tests that
// hide an object, and the object's text with its stored text fields.
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

struct HostSink;
struct SectionSaveBlock;
struct FieldTextAllowance;
struct StyleFieldState;
struct StyleEntryTable;
struct ExtendedState;
struct AttributeTables;
struct AttributeState;

/// Deepest nesting of group members that is read; deeper member records are
/// passed over by their size. Bounds the reader's recursion.
inline constexpr int kMaxGroupDepth = 32;

/// What the object reader reads besides the drawing stream, and what it
/// writes to.
struct ObjectContext {
  const HostSink &sink;
  // The walk's place: the last page value and the replay flag decide what
  // is shown; the section count is the text of page-number fields.
  const SectionSaveBlock &save;
  uint8_t backgroundLayerId;
  FieldTextAllowance &fieldText;
  StreamReader *style;  // the style sheets, searched for text fields; may be null
  StyleFieldState &styleFields;
  StyleEntryTable &styleEntries;
  // Extended output: whether it is on, and the page the frames stand on.
  const ExtendedState &ext;
  // Extended output: the pools and style sheets, when they were read.
  const AttributeTables &attributeTables;
  AttributeState &attributes;
};

/// Reads the object record whose header `draw` has just passed; `end` is
/// the record's end position. Shown objects become frames. Returns the low
/// 16 bits of the host's answer to the frame's closing break when an object
/// was shown directly in this record, else 0. Never fails: unknown tags and
/// kinds are passed over, and `draw` always ends at `end`.
uint16_t ReadDrawObject(StreamReader &draw, uint32_t end, const ObjectContext &ctx);

}  // namespace sdd
