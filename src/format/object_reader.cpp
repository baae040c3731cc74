// Drawing objects: which are shown, their frames, and their text.
#include "format/object_reader.h"

#include "format/records.h"
#include "io/stream_reader.h"
#include "sink/filter_proc.h"
#include "sink/frames.h"
#include "sink/text.h"

namespace sdd {
namespace {

constexpr uint16_t kKindGroup = 1;

// Bytes between an ItemArray's item id and its entry count, and between the
// item id and its first entry.
constexpr int32_t kArrayToCount = 12;
constexpr int32_t kArrayToEntries = 18;
// Bytes of a FieldEntry in front of its length word.
constexpr int32_t kEntryToLength = 7;
// A paragraph's optional tail opens with this u16 and spans 8 bytes.
constexpr uint16_t kParagraphTail = 4007;
constexpr int32_t kParagraphTailBytes = 8;
constexpr int32_t kRunBytes = 8;
// Item id that reads like the end of the data; no array carries it.
constexpr uint16_t kNoItemId = 0xFFFF;
// Run index meaning "no field run in this paragraph".
constexpr uint16_t kNoFieldIndex = 0xFFFF;

/// Reads the rest of an ItemArray header whose item id was just read and
/// returns where the next array starts (unchecked: callers make sure it
/// moves forward).
uint32_t NextArrayPosition(StreamReader &r) {
  Skip(r, kArrayToCount);
  const uint16_t entries = ReadU16(r);
  return ReadU32(r) + 4u * entries;
}

bool IsTextMarker(uint32_t m) {
  return m == 0x12345678u || m == 0x22345678u || m == 0x32345678u || m == 0x42345678u;
}

bool IsShownKind(uint16_t k) {
  return (k >= 2 && k <= 11) || k == 16 || k == 20 || k == 21 || k == 24 || k == 25 || k == 29;
}

/// The own item pool of a text: sends the first stored field of its field
/// array (if it has one) and leaves the reader at the pool end.
void ReadOwnPool(StreamReader &draw, FilterProc &proc) {
  Skip(draw, 10);
  const uint32_t q = Tell(draw);
  const uint32_t poolEnd = q + (ReadU32(draw) >> 8);
  Skip(draw, 6);
  const uint16_t n = ReadU16(draw);
  Skip(draw, n + 8);
  const uint16_t c = ReadU16(draw);
  const uint32_t p = ReadU32(draw);
  SeekTo(draw, p + 4u * c + 8u);
  const EndWatch watch(draw);
  const uint16_t arrays = ReadU16(draw);
  ReadU32(draw);
  for (uint32_t i = 0; i < arrays && !watch.hit(); ++i) {
    const uint32_t start = Tell(draw);
    ReadU16(draw);
    const uint16_t id = ReadU16(draw);
    if (watch.hit()) break;
    if (id == kFieldItemId) {
      proc.fieldItemId = kFieldItemId;
      Skip(draw, kArrayToEntries);
      break;
    }
    const uint32_t next = NextArrayPosition(draw);
    // Arrays follow one another; one that points back or at itself would
    // make the host re-read the same bytes up to 65535 times.
    if (next <= start) break;
    SeekTo(draw, next);
  }
  EmitTextField(draw, proc);
  SeekTo(draw, poolEnd);
}

/// Finds the field array of the style sheets (once per document) and
/// stands on its first entry. False when the array is missing.
bool SeekStyleFieldArray(StreamReader &style, FilterProc &proc) {
  if (proc.styleFieldItemId == kFieldItemId) {
    SeekTo(style, proc.styleFieldPosition);
    return true;
  }
  if (proc.styleFieldMissing != 0) return false;
  SeekTo(style, proc.stylePoolStart);
  const EndWatch watch(style);
  for (;;) {
    const uint32_t start = Tell(style);
    ReadU16(style);
    const uint16_t id = ReadU16(style);
    if (watch.hit() || id == kNoItemId) break;
    if (id == kFieldItemId) {
      proc.styleFieldItemId = id;
      Skip(style, kArrayToEntries);
      proc.styleFieldPosition = Tell(style);
      return true;
    }
    const uint32_t next = NextArrayPosition(style);
    // The scan has no count of its own: only arrays that move strictly
    // forward keep it going.
    if (watch.hit() || next <= start) break;
    SeekTo(style, next);
  }
  proc.styleFieldMissing = 1;
  return false;
}

struct TextState {
  bool ownPool;
};

/// One paragraph: its text, the skipped parts and its runs. Returns the
/// index of its field run, or kNoFieldIndex.
uint16_t ReadParagraph(StreamReader &draw, FilterProc &proc, const TextState &t,
                       const EndWatch &watch, uint32_t end) {
  EmitCountedStringWithin(draw, proc, 1, end);
  Skip(draw, ReadU16(draw) + 2);
  Skip(draw, 6 * ReadU16(draw));
  uint16_t field = kNoFieldIndex;
  const uint16_t runs = ReadU16(draw);
  if (t.ownPool) {
    Skip(draw, kRunBytes * runs);
  } else {
    for (uint32_t i = 0; i < runs && !watch.hit(); ++i) {
      if (ReadU16(draw) == kFieldItemId) {
        proc.fieldItemId = kFieldItemId;
        field = ReadU16(draw);
        Skip(draw, 4);
        // The runs behind the field run are not looked at, but stepped
        // over so the tail check and the next paragraph stay in step.
        Skip(draw, static_cast<int32_t>(kRunBytes * (runs - i - 1)));
        break;
      }
      Skip(draw, 6);
    }
  }
  if (PeekU16(draw) == kParagraphTail) Skip(draw, kParagraphTailBytes);
  return field;
}

/// The text payload of a shown object, from its first byte; `end` is the
/// end of the object's record. Paragraphs are read only while they start
/// inside the record: a damaged paragraph count would otherwise send the
/// records behind it again as text, once per object.
void ReadText(StreamReader &draw, StreamReader *style, uint32_t end, FilterProc &proc) {
  Skip(draw, 8);
  if (!IsTextMarker(ReadU32(draw))) return;
  Skip(draw, 8);
  const TextState t{ReadU8(draw) != 0};
  if (t.ownPool) ReadOwnPool(draw, proc);
  const EndWatch watch(draw);
  ReadU16(draw);
  const uint16_t paragraphs = ReadU16(draw);
  for (uint32_t i = 0; i < paragraphs && !watch.hit() && Tell(draw) < end; ++i) {
    const uint16_t field = ReadParagraph(draw, proc, t, watch, end);
    if (watch.hit()) break;
    if (style == nullptr || proc.fieldItemId != kFieldItemId || t.ownPool || field == kNoFieldIndex)
      continue;
    if (SeekStyleField(*style, field, proc)) EmitTextField(*style, proc);
  }
}

/// An object of a shown kind whose header the reader has just passed.
/// Returns the frame's answer, or 0 when the object is hidden.
uint16_t ReadShownObject(StreamReader &draw, StreamReader *style, uint16_t kind, uint32_t end,
                         FilterProc &proc) {
  const uint32_t left = ReadU32(draw);
  const uint32_t top = ReadU32(draw);
  const uint32_t right = ReadU32(draw);
  const uint32_t bottom = ReadU32(draw);
  const uint16_t layer = ReadU16(draw);
  const bool layerPasses = layer == proc.backgroundLayerId || proc.replayingMasterPages == 0;
  Skip(draw, 13);
  const uint16_t suppress = ReadU8(draw);
  if (suppress != 0 || proc.lastPageValue > 1 || !layerPasses) return 0;
  Skip(draw, 1);
  if (ReadU8(draw) != 0) Skip(draw, static_cast<int32_t>(ReadU32(draw) - 4));
  BeginObjectFrame(proc, left, top, right, bottom, kind);
  proc.fieldItemId = 0;
  Skip(draw, static_cast<int32_t>(ReadU32(draw) - 4));
  Skip(draw, 29);
  if (ReadU8(draw) != 0) ReadText(draw, style, end, proc);
  return static_cast<uint16_t>(EndObjectFrame(proc));
}

uint16_t ReadObjectRecord(StreamReader &draw, StreamReader *style, uint32_t end, FilterProc &proc,
                          int depth) {
  uint16_t result = 0;
  bool goOn = true;
  bool first = true;
  uint32_t previous = 0;
  do {
    const uint32_t start = Tell(draw);
    // Every header lies strictly behind the one before; anything else is a
    // size that points backwards.
    if (!first && start <= previous) break;
    first = false;
    previous = start;
    const RecordHeader h = ReadRecordHeader(draw);
    if (h.tag == kTagObjectHeader) {
      if (h.version == kKindGroup) {
        Skip(draw, static_cast<int32_t>(h.size + 11));
        continue;
      }
      goOn = false;
      if (IsShownKind(h.version)) result = ReadShownObject(draw, style, h.version, end, proc);
    } else if (h.tag == kTagObject) {
      if (h.undersized()) break;
      if (depth < kMaxGroupDepth)
        ReadObjectRecord(draw, style, h.end, proc, depth + 1);
      else
        SeekTo(draw, h.end);
    } else {
      goOn = false;
    }
  } while (goOn && Tell(draw) < end);
  SeekTo(draw, end);
  return result;
}

}  // namespace

bool SeekStyleField(StreamReader &style, uint16_t index, FilterProc &proc) {
  if (!SeekStyleFieldArray(style, proc)) return false;
  uint32_t *const positions = proc.styleEntryPositions;
  if (proc.styleEntriesKnown == 0) {
    positions[0] = proc.styleFieldPosition;
    proc.styleEntriesKnown = 1;
  }
  if (index < proc.styleEntriesKnown) {
    SeekTo(style, positions[index]);
    return true;
  }
  if (proc.styleEntriesEnded != 0) return false;
  // Step on from the last known entry, learning each position once, so the
  // entries are stepped over at most once per document.
  SeekTo(style, positions[proc.styleEntriesKnown - 1]);
  const EndWatch watch(style);
  for (uint32_t i = proc.styleEntriesKnown - 1; i < index; ++i) {
    const uint32_t start = Tell(style);
    Skip(style, kEntryToLength);
    const uint32_t length = ReadU32(style);
    // Entries follow one another; a length that wraps would step back and
    // could bounce between two far positions for every one of 65535 steps.
    const uint32_t next = Tell(style) + length;
    if (watch.hit() || next <= start) {
      proc.styleEntriesEnded = 1;
      return false;
    }
    SeekTo(style, next);
    positions[i + 1] = next;
    proc.styleEntriesKnown = i + 2;
  }
  return true;
}

uint16_t ReadDrawObject(StreamReader &draw, StreamReader *style, uint32_t end, FilterProc &proc) {
  // The record's bytes grant field text: it may refer to stored fields.
  const uint32_t at = Tell(draw);
  if (end > at) proc.fieldTextGranted += kFieldTextPerRecordByte * (end - at + kRecordHeaderSize);
  return ReadObjectRecord(draw, style, end, proc, 0);
}

}  // namespace sdd
