// The reader of one "DrOb" record: groups, the shown kinds, the tests that
// hide an object, and the object's text with its stored text fields.
#pragma once

#include <cstdint>

struct FilterProc;
struct StreamReader;

namespace sdd {

/// Deepest nesting of group members that is read; deeper member records are
/// passed over by their size. Bounds the reader's recursion.
inline constexpr int kMaxGroupDepth = 32;

/// Reads the object record whose header `draw` has just passed; `end` is
/// the record's end position. Shown objects become frames. `style` (may be
/// null) is searched for stored text fields. Returns the low 16 bits of the
/// host's answer to the frame's closing break when an object was shown
/// directly in this record, else 0. Never fails: unknown tags and kinds are
/// passed over, and `draw` always ends at `end`.
uint16_t ReadDrawObject(StreamReader &draw, StreamReader *style, uint32_t end, FilterProc &proc);

/// Positions `style` on field entry `index` of the style sheets' field array
/// (scanning for the array once per document). Returns false, leaving the
/// position unspecified, when the array is missing (remembered in
/// proc.styleFieldMissing) or the entries run out at the end of the stream
/// or stop advancing.
bool SeekStyleField(StreamReader &style, uint16_t index, FilterProc &proc);

}  // namespace sdd
