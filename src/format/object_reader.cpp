// Drawing objects: which are shown, their frames, and their text.
#include "format/object_reader.h"

#include "format/item_pool.h"
#include "format/records.h"
#include "format/section_state.h"
#include "format/style_sheets.h"
#include "io/stream_reader.h"
#include "sink/frames.h"
#include "sink/host_sink.h"
#include "sink/text.h"

namespace sdd {
namespace {

constexpr uint16_t kKindGroup = 1;
// A group's members begin this far behind its object header's first byte,
// counted on from the header's size.
constexpr uint32_t kGroupMembersAt = 21;
constexpr uint32_t kGroupMembersBehindHeader = kGroupMembersAt - kRecordHeaderSize;

// The body of a shown object, behind the rectangle and the layer id: bytes
// not looked at up to the suppress byte, one more up to the optional-block
// flag, and behind the second block up to the text flag.
constexpr int32_t kLayerToSuppress = 13;
constexpr int32_t kSuppressToBlockFlag = 1;
constexpr int32_t kBlockToTextFlag = 29;

// The text payload: bytes before its marker, and from the marker's end to
// the own-pool flag.
constexpr int32_t kTextToMarker = 8;
constexpr int32_t kMarkerToPoolFlag = 8;

// A text's own item pool: 10 bytes to the length word H (the pool ends H >> 8
// bytes from H's first byte), 6 more to the name's count, 8 behind the name
// to the count c and the position P; the array list begins at
// P + 4 * c + kPoolListOffset.
constexpr int32_t kPoolToLength = 10;
constexpr uint32_t kPoolLengthShift = 8;
constexpr int32_t kPoolLengthToName = 6;
constexpr int32_t kPoolAfterName = 8;
constexpr uint32_t kPoolListOffset = 8;

// A paragraph, behind its text: a block of a + 2 bytes, 6-byte entries,
// then 8-byte attribute runs (u16 item id, u16 field index, 4 bytes).
constexpr int32_t kParagraphBlockExtra = 2;
constexpr int32_t kParagraphEntryBytes = 6;
constexpr int32_t kRunBytes = 8;
constexpr int32_t kRunIdBytes = 2;
constexpr int32_t kRunIndexBytes = 2;
constexpr int32_t kRunAfterId = kRunBytes - kRunIdBytes;
constexpr int32_t kRunAfterIndex = kRunAfterId - kRunIndexBytes;
// A paragraph's optional tail opens with this u16 and spans 8 bytes.
constexpr uint16_t kParagraphTail = 4007;
constexpr int32_t kParagraphTailBytes = 8;
// Run index meaning "no field run in this paragraph".
constexpr uint16_t kNoFieldIndex = 0xFFFF;

bool IsTextMarker(uint32_t m) {
  return m == 0x12345678u || m == 0x22345678u || m == 0x32345678u || m == 0x42345678u;
}

bool IsShownKind(uint16_t k) {
  return (k >= 2 && k <= 11) || k == 16 || k == 20 || k == 21 || k == 24 || k == 25 || k == 29;
}

/// Passes over a block that counts its own length word, the word just read.
void SkipCountedBlock(StreamReader &r, uint32_t length) {
  Skip(r, static_cast<int32_t>(length - kBlockLengthBytes));
}

/// The text of one shown object as it is read.
struct ObjectText {
  const ObjectContext &ctx;
  bool ownPool;
  // The object met the field item (its own pool's field array or a field
  // run); only then do stored fields send text. Stays set for the object.
  bool fieldsOn = false;

  FieldOutput fieldOutput() const { return {ctx.sink, ctx.fieldText, ctx.save.sectionCount}; }
};

/// The own item pool of a text: sends the first stored field of its field
/// array (if it has one) and leaves the reader at the pool end.
void ReadOwnPool(StreamReader &draw, ObjectText &t) {
  Skip(draw, kPoolToLength);
  const uint32_t q = Tell(draw);
  const uint32_t poolEnd = q + (ReadU32(draw) >> kPoolLengthShift);
  Skip(draw, kPoolLengthToName);
  const uint16_t n = ReadU16(draw);
  Skip(draw, n + kPoolAfterName);
  const uint16_t c = ReadU16(draw);
  const uint32_t p = ReadU32(draw);
  SeekTo(draw, p + kArrayEntrySlotBytes * c + kPoolListOffset);
  const EndWatch watch(draw);
  const uint16_t arrays = ReadU16(draw);
  ReadU32(draw);
  for (uint32_t i = 0; i < arrays && !watch.hit(); ++i) {
    const uint32_t start = Tell(draw);
    ReadU16(draw);
    const uint16_t id = ReadU16(draw);
    if (watch.hit()) break;
    if (id == kFieldItemId) {
      t.fieldsOn = true;
      Skip(draw, kArrayIdToEntries);
      break;
    }
    const uint32_t next = NextArrayPosition(draw);
    // Arrays follow one another; one that points back or at itself would
    // make the host re-read the same bytes up to 65535 times.
    if (next <= start) break;
    SeekTo(draw, next);
  }
  EmitTextField(draw, t.fieldOutput(), t.fieldsOn);
  SeekTo(draw, poolEnd);
}

/// One paragraph: its text, the skipped parts and its runs. Returns the
/// index of its field run, or kNoFieldIndex.
uint16_t ReadParagraph(StreamReader &draw, ObjectText &t, const EndWatch &watch, uint32_t end) {
  EmitCountedStringWithin(draw, t.ctx.sink, 1, end);
  Skip(draw, ReadU16(draw) + kParagraphBlockExtra);
  Skip(draw, kParagraphEntryBytes * ReadU16(draw));
  uint16_t field = kNoFieldIndex;
  const uint16_t runs = ReadU16(draw);
  if (t.ownPool) {
    Skip(draw, kRunBytes * runs);
  } else {
    for (uint32_t i = 0; i < runs && !watch.hit(); ++i) {
      if (ReadU16(draw) == kFieldItemId) {
        t.fieldsOn = true;
        field = ReadU16(draw);
        Skip(draw, kRunAfterIndex);
        // The runs behind the field run are not looked at, but stepped
        // over so the tail check and the next paragraph stay in step.
        Skip(draw, static_cast<int32_t>(kRunBytes * (runs - i - 1)));
        break;
      }
      Skip(draw, kRunAfterId);
    }
  }
  if (PeekU16(draw) == kParagraphTail) Skip(draw, kParagraphTailBytes);
  return field;
}

/// The text payload of a shown object, from its first byte; `end` is the
/// end of the object's record. Paragraphs are read only while they start
/// inside the record: a damaged paragraph count would otherwise send the
/// records behind it again as text, once per object.
void ReadText(StreamReader &draw, uint32_t end, const ObjectContext &ctx) {
  Skip(draw, kTextToMarker);
  if (!IsTextMarker(ReadU32(draw))) return;
  Skip(draw, kMarkerToPoolFlag);
  ObjectText t{ctx, ReadU8(draw) != 0};
  if (t.ownPool) ReadOwnPool(draw, t);
  const EndWatch watch(draw);
  ReadU16(draw);
  const uint16_t paragraphs = ReadU16(draw);
  for (uint32_t i = 0; i < paragraphs && !watch.hit() && Tell(draw) < end; ++i) {
    const uint16_t field = ReadParagraph(draw, t, watch, end);
    if (watch.hit()) break;
    if (ctx.style == nullptr || !t.fieldsOn || t.ownPool || field == kNoFieldIndex) continue;
    if (SeekStyleField(*ctx.style, field, ctx.styleFields, ctx.styleEntries))
      EmitTextField(*ctx.style, t.fieldOutput(), t.fieldsOn);
  }
}

/// An object of a shown kind whose header the reader has just passed.
/// Returns the frame's answer, or 0 when the object is hidden.
uint16_t ReadShownObject(StreamReader &draw, uint16_t kind, uint32_t end,
                         const ObjectContext &ctx) {
  const uint32_t left = ReadU32(draw);
  const uint32_t top = ReadU32(draw);
  const uint32_t right = ReadU32(draw);
  const uint32_t bottom = ReadU32(draw);
  const uint16_t layer = ReadU16(draw);
  const bool layerPasses = layer == ctx.backgroundLayerId || ctx.save.replayingMasterPages == 0;
  Skip(draw, kLayerToSuppress);
  const uint16_t suppress = ReadU8(draw);
  if (suppress != 0 || ctx.save.lastPageValue > 1 || !layerPasses) return 0;
  Skip(draw, kSuppressToBlockFlag);
  if (ReadU8(draw) != 0) SkipCountedBlock(draw, ReadU32(draw));
  BeginObjectFrame(ctx.sink, left, top, right, bottom, kind);
  SkipCountedBlock(draw, ReadU32(draw));
  Skip(draw, kBlockToTextFlag);
  if (ReadU8(draw) != 0) ReadText(draw, end, ctx);
  return static_cast<uint16_t>(EndObjectFrame(ctx.sink));
}

uint16_t ReadObjectRecord(StreamReader &draw, uint32_t end, const ObjectContext &ctx, int depth) {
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
        Skip(draw, static_cast<int32_t>(h.size + kGroupMembersBehindHeader));
        continue;
      }
      goOn = false;
      if (IsShownKind(h.version)) result = ReadShownObject(draw, h.version, end, ctx);
    } else if (h.tag == kTagObject) {
      if (h.undersized()) break;
      if (depth < kMaxGroupDepth)
        ReadObjectRecord(draw, h.end, ctx, depth + 1);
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

uint16_t ReadDrawObject(StreamReader &draw, uint32_t end, const ObjectContext &ctx) {
  // The record's bytes grant field text: it may refer to stored fields.
  const uint32_t at = Tell(draw);
  if (end > at) ctx.fieldText.grantRecord(end - at + kRecordHeaderSize);
  return ReadObjectRecord(draw, end, ctx, 0);
}

}  // namespace sdd
