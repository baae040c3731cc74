// SPDX-License-Identifier: Apache-2.0
// Drawing objects: which are shown, their frames, and their text.
#include "format/object_reader.h"

#include "format/extended_state.h"
#include "format/item_pool.h"
#include "format/object_attributes.h"
#include "format/pictures.h"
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
constexpr uint16_t kKindLine = 2;
// A group's members begin this far behind its object header's first byte,
// counted on from the header's size.
constexpr uint32_t kGroupMembersAt = 21;
// Documents of a later suite store the group's name there instead: from
// S + 44 (behind the optional block, if its flag at S + 43 is set) a block
// whose u32 is its length, the name as a counted string, 9 bytes, then the
// members.
constexpr uint32_t kGroupOptionalFlagAt = 43;
constexpr uint32_t kGroupBlockAt = 44;
constexpr uint32_t kGroupNameAfterBlockLength = 4;
constexpr uint32_t kGroupNameCountBytes = 2;
constexpr uint32_t kGroupAfterName = 9;

// A line keeps its end points behind its text flag: a byte, then a block of
// 30 bytes (u32 30, u32 26, u16 1 polygon, u16 2 points, two points).
constexpr int32_t kTextFlagToLine = 1;
constexpr uint32_t kLineBlockBytes = 30;
constexpr uint32_t kLineInnerBytes = 26;

// The body of a shown object, behind the rectangle and the layer id: bytes
// not looked at up to the suppress byte, one more up to the optional-block
// flag, and behind the second block up to the text flag. The byte in front
// of the suppress byte is set on an empty presentation placeholder (the
// prompt a page layout puts in: every notes, title and outline object still
// holding "Click to add notes" and the like in the corpus, never one with
// the user's own text).
constexpr int32_t kLayerToSuppress = 13;
constexpr int32_t kLayerToEmpty = kLayerToSuppress - 1;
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

// Extended output: a paragraph's placeholder byte, and the run items that
// explain one (a field run; a tab run, one character long). Runs number
// their items as the text pool's loading version does: the tab and the
// field are 4019 and 4022 up to version 3 (every 3.x to 5.x file but one),
// 4034 and 4037 in version 4; the reader knows them by the newest ids.
constexpr uint8_t kPlaceholder = 255;
constexpr uint16_t kTabItemId = 4019;
constexpr uint16_t kNewestTabId = 4034;
constexpr uint16_t kNewestFieldId = 4037;
// Without a text pool read, runs are taken as version 3 numbers them.
constexpr uint16_t kAssumedTextVersion = 3;
// Placeholder runs a paragraph's text is read with; later ones stay spaces.
constexpr uint32_t kMaxPlaceholderRuns = 256;
// Field kinds are the low 7 bits of a FieldEntry's kind byte, at offset 6.
constexpr int32_t kFieldKindAt = 6;
constexpr uint8_t kFieldKindMask = 0x7F;

bool IsTextMarker(uint32_t m) {
  return m == 0x12345678u || m == 0x22345678u || m == 0x32345678u || m == 0x42345678u;
}

/// Extended output: the placeholder kind of an empty placeholder, from its
/// object kind and the kind of the page it stands on.
uint32_t PlaceholderKind(uint16_t kind, uint32_t pageKind) {
  switch (kind) {
    case 20:
      return SDD_XPLACEHOLDER_TITLE;
    case 21:
      return SDD_XPLACEHOLDER_OUTLINE;
    case 16:
      return pageKind == SDD_XPAGE_NOTES ? SDD_XPLACEHOLDER_NOTES : SDD_XPLACEHOLDER_TEXT;
    case 22:
      return SDD_XPLACEHOLDER_GRAPHIC;
    case 23:
      return SDD_XPLACEHOLDER_OBJECT;
    case 28:
      return SDD_XPLACEHOLDER_PAGE;
    case 3:
      return SDD_XPLACEHOLDER_BACKGROUND;
    default:
      return SDD_XPLACEHOLDER_OTHER;
  }
}

bool IsShownKind(uint16_t k) {
  return (k >= 2 && k <= 11) || k == 16 || k == 20 || k == 21 || k == 24 || k == 25 || k == 29;
}

// Extended output also shows the freehand lines and shapes, the paths that
// were converted from polygons, graphic objects and embedded-object frames,
// which plainly are hidden.
bool IsExtendedShownKind(uint16_t k) {
  return k == 12 || k == 13 || k == 26 || k == 27 || k == kKindGraphic || k == kKindEmbedded;
}

// The geometry in and behind the text record (its u32 length counts
// itself): the text kind byte, the object's own rectangle (four i32, left,
// top, right, bottom: unrotated, the whole ellipse of an arc), the rotation
// and the shear. Then each kind's own records follow, each a u32 length that
// counts itself: ellipses (4 to 7) a rectangle record, then one with the
// start and end angles (kind 4: none); paths their polygons (behind an
// inner length word from version 11 on): a u16 count, and per polygon a u16
// point count, its points (two i32) and then a flag byte per point;
// versions up to 6 store polygons (8) and polylines (9) without flags, a
// polygon as one, a polyline with its count; connectors (24) one polygon
// with flags; captions (25) a rectangle record, then a u16 count and the
// points of their tail.
constexpr int32_t kTextToOwnRect = 1;
constexpr uint32_t kMaxPathPolygons = 1024;
constexpr uint32_t kPointBytes = 8;
constexpr uint32_t kLastVersionWithoutPointFlags = 6;
constexpr uint32_t kFirstVersionWithInnerRecord = 11;

bool IsPathKind(uint16_t k) { return (k >= 8 && k <= 13) || k == 26 || k == 27; }

// Closed polygons: polygon, filled Bezier curve, filled freehand shape and
// the polygon converted from a path.
bool IsClosedPathKind(uint16_t k) { return k == 8 || k == 11 || k == 13 || k == 26; }

/// Extended output: `count` points from `at` (flags, when `flagsAt` is not
/// 0, one byte each from there) as SDD_XITEM_PATH_POINTS items.
void SendPathPoints(StreamReader &draw, uint32_t at, uint32_t count, uint32_t flagsAt,
                    const HostSink &sink, const EndWatch &watch) {
  SddXPathPoint points[SDD_XPATH_POINTS_PER_ITEM];
  for (uint32_t done = 0; done < count && !watch.hit();) {
    const uint32_t n =
        count - done < SDD_XPATH_POINTS_PER_ITEM ? count - done : SDD_XPATH_POINTS_PER_ITEM;
    SeekTo(draw, at + kPointBytes * done);
    for (uint32_t i = 0; i < n; ++i) {
      points[i].x = static_cast<int32_t>(ReadU32(draw));
      points[i].y = static_cast<int32_t>(ReadU32(draw));
      points[i].flags = 0;
    }
    if (flagsAt != 0) {
      SeekTo(draw, flagsAt + done);
      for (uint32_t i = 0; i < n; ++i) points[i].flags = ReadU8(draw);
    }
    if (watch.hit()) return;
    OutVectorItem(sink, SDD_XITEM_PATH_POINTS, static_cast<uint32_t>(sizeof(SddXPathPoint) * n),
                  points);
    done += n;
  }
}

/// Extended output: the polygons of a path record from `at` (its length
/// word) up to `recordEnd`. Returns false when they do not fit in it.
bool SendPathPolygons(StreamReader &draw, uint16_t kind, uint16_t version, uint32_t at,
                      uint32_t recordEnd, const HostSink &sink, const EndWatch &watch) {
  SeekTo(draw, at + kBlockLengthBytes);
  const bool flagged = version > kLastVersionWithoutPointFlags || (kind != 8 && kind != 9);
  uint32_t polygons = 1;
  if (!flagged) {
    if (kind == 9) polygons = ReadU16(draw);
  } else {
    if (version >= kFirstVersionWithInnerRecord) ReadU32(draw);
    polygons = ReadU16(draw);
  }
  if (watch.hit() || polygons > kMaxPathPolygons) return false;
  for (uint32_t p = 0; p < polygons; ++p) {
    const uint32_t count = ReadU16(draw);
    const uint32_t pointsAt = Tell(draw);
    const uint32_t bytes = count * (kPointBytes + (flagged ? 1 : 0));
    if (watch.hit() || pointsAt > recordEnd || bytes > recordEnd - pointsAt) return false;
    SddXPath path{};
    path.kind = kind;
    path.index = p;
    path.count = count;
    path.flags = (IsClosedPathKind(kind) ? SDD_XPATH_FLAG_CLOSED : 0u) |
                 (flagged ? SDD_XPATH_FLAG_POINT_FLAGS : 0u);
    OutVectorItem(sink, SDD_XITEM_PATH, sizeof path, &path);
    SendPathPoints(draw, pointsAt, count, flagged ? pointsAt + kPointBytes * count : 0, sink,
                   watch);
    SeekTo(draw, pointsAt + bytes);
  }
  return !watch.hit();
}

/// Extended output: the record of `length` bytes at `at` that lies wholly
/// inside [at, end), as its end; 0 when it does not.
uint32_t RecordEnd(StreamReader &draw, uint32_t at, uint32_t end) {
  if (at >= end) return 0;
  SeekTo(draw, at);
  const uint32_t length = ReadU32(draw);
  if (length < kBlockLengthBytes || length > end - at) return 0;
  return at + length;
}

// Rectangles and the text objects built on them keep, behind the text
// record, a record of their own that holds (up to record version 5) the
// corner radius as an i32; text, title and outline objects store that
// record from version 3 on only.
constexpr uint16_t kLastVersionWithRadius = 5;
constexpr uint16_t kFirstVersionWithTextRectangle = 3;
constexpr uint32_t kRadiusRecordBytes = kBlockLengthBytes + 4;
// A measure line keeps, behind the text record, a record of its two end
// points (two i32 each), then a byte: 1 when its text is its own.
constexpr uint16_t kKindMeasure = 29;
constexpr uint32_t kMeasureRecordBytes = kBlockLengthBytes + 4 * 4 + 1;

bool IsRectangleKind(uint16_t k) { return k == 3 || k == 16 || k == 17 || k == 20 || k == 21; }

/// Extended output: the corner radius of a rectangle-like object whose text
/// record ends at `textEnd` (0: not one), when its record's version (0: not
/// known yet, peeked in front of `objectAt` only when a radius may stand
/// there) keeps it there.
void SendCornerRadius(StreamReader &draw, uint16_t kind, uint16_t version, uint32_t objectAt,
                      uint32_t textEnd, uint32_t end, const HostSink &sink) {
  if (textEnd == 0 || version > kLastVersionWithRadius) return;
  const EndWatch watch(draw);
  const uint32_t rectEnd = RecordEnd(draw, textEnd, end);
  if (rectEnd == 0 || rectEnd - textEnd < kRadiusRecordBytes) return;
  SddXCornerRadius r{};
  r.radius = static_cast<int32_t>(ReadU32(draw));
  if (watch.hit()) return;
  if (version == 0) {
    uint8_t v[2] = {0xFF, 0xFF};
    if (objectAt >= kHeaderAfterTag)
      PeekAt(draw, objectAt - static_cast<uint32_t>(kHeaderAfterTag), v, 2);
    version = static_cast<uint16_t>(v[0] | v[1] << 8);
  }
  if (version > kLastVersionWithRadius) return;
  if (kind != 3 && version < kFirstVersionWithTextRectangle) return;
  OutVectorItem(sink, SDD_XITEM_CORNER_RADIUS, sizeof r, &r);
}

/// Extended output: a measure line's end points from the record behind its
/// text record (which ends at `textEnd`). False when it does not hold them.
bool SendMeasure(StreamReader &draw, uint32_t textEnd, uint32_t end, const HostSink &sink) {
  const EndWatch watch(draw);
  const uint32_t measureEnd = RecordEnd(draw, textEnd, end);
  if (measureEnd == 0 || measureEnd - textEnd < kMeasureRecordBytes) return false;
  SddXMeasure m{};
  m.x1 = static_cast<int32_t>(ReadU32(draw));
  m.y1 = static_cast<int32_t>(ReadU32(draw));
  m.x2 = static_cast<int32_t>(ReadU32(draw));
  m.y2 = static_cast<int32_t>(ReadU32(draw));
  m.flags = ReadU8(draw) == 1 ? SDD_XMEASURE_OWN_TEXT : 0u;
  if (watch.hit()) return false;
  OutVectorItem(sink, SDD_XITEM_MEASURE, sizeof m, &m);
  return true;
}

/// The text record's head: its length, a byte, the own rectangle, the
/// rotation and the shear; the text flag stands right behind it.
constexpr uint32_t kTextHeadBytes = kBlockLengthBytes + kTextToOwnRect + 6 * 4;
static_assert(kTextHeadBytes == kBlockToTextFlag);

/// The little-endian u32 at p.
uint32_t WordAt(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

/// Extended output: an object's own rectangle (when it is not `frame`), its
/// rotation and shear and its kind's geometry, read from its text record at
/// `textAt`. The reader's position is left
/// unspecified. A kind whose geometry records are not where they belong is
/// told with a warning.
void SendGeometry(StreamReader &draw, uint16_t kind, uint16_t version, uint32_t objectAt,
                  const SddXRect &frame, uint32_t textAt, uint32_t end, const HostSink &sink) {
  const EndWatch watch(draw);
  uint32_t textEnd = 0;
  SddXRect own{};
  SddXTransform t{};
  if (Tell(draw) == textAt && draw.remaining >= static_cast<int32_t>(kTextHeadBytes)) {
    // The text record's length, the own rectangle and the angles are in
    // the buffer (as they nearly always are): read where they lie.
    const uint8_t *p = draw.cursor;
    const uint32_t length = WordAt(p);
    if (textAt < end && length >= kBlockLengthBytes && length <= end - textAt)
      textEnd = textAt + length;
    p += kBlockLengthBytes + kTextToOwnRect;
    own = {static_cast<int32_t>(WordAt(p)), static_cast<int32_t>(WordAt(p + 4)),
           static_cast<int32_t>(WordAt(p + 8)), static_cast<int32_t>(WordAt(p + 12))};
    t.rotation = static_cast<int32_t>(WordAt(p + 16));
    t.shear = static_cast<int32_t>(WordAt(p + 20));
    draw.cursor += kTextHeadBytes;
    draw.remaining -= static_cast<int32_t>(kTextHeadBytes);
  } else {
    textEnd = RecordEnd(draw, textAt, end);
    Skip(draw, kTextToOwnRect);
    own.left = static_cast<int32_t>(ReadU32(draw));
    own.top = static_cast<int32_t>(ReadU32(draw));
    own.right = static_cast<int32_t>(ReadU32(draw));
    own.bottom = static_cast<int32_t>(ReadU32(draw));
    t.rotation = static_cast<int32_t>(ReadU32(draw));
    t.shear = static_cast<int32_t>(ReadU32(draw));
    if (watch.hit()) return;
  }
  const bool ownStored = own.left != 0 || own.top != 0 || own.right != 0 || own.bottom != 0;
  if (ownStored && (own.left != frame.left || own.top != frame.top || own.right != frame.right ||
                    own.bottom != frame.bottom))
    OutVectorItem(sink, SDD_XITEM_OWN_RECT, sizeof own, &own);
  if (t.rotation != 0 || t.shear != 0) OutVectorItem(sink, SDD_XITEM_TRANSFORM, sizeof t, &t);
  // The points' layout follows the "DrOb" header's version, which stands
  // right in front of the object's header; it is peeked only when the
  // attributes did not need it.
  const bool rectangle = IsRectangleKind(kind);
  if (version == 0 && (IsPathKind(kind) || kind == 24) && objectAt >= kHeaderAfterTag) {
    uint8_t v[2] = {0, 0};
    if (PeekAt(draw, objectAt - static_cast<uint32_t>(kHeaderAfterTag), v, 2) == 2)
      version = static_cast<uint16_t>(v[0] | v[1] << 8);
  }
  if (rectangle) {
    SendCornerRadius(draw, kind, version, objectAt, textEnd, end, sink);
    return;
  }
  if (kind == kKindMeasure) {
    if (textEnd == 0 || !SendMeasure(draw, textEnd, end, sink))
      SendWarning(sink, SDD_XWARN_GEOMETRY_UNREAD, objectAt, kind);
    return;
  }
  const bool arc = kind >= SDD_XARC_ELLIPSE && kind <= SDD_XARC_SEGMENT;
  const bool geometric = arc || IsPathKind(kind) || kind == 24 || kind == 25;
  if (!geometric) return;
  bool read = false;
  if (textEnd == 0) {
    // nothing behind a text record that is not one
  } else if (arc) {
    const uint32_t circleAt = RecordEnd(draw, textEnd, end);
    const uint32_t circleEnd = circleAt != 0 ? RecordEnd(draw, circleAt, end) : 0;
    SddXArc a{};
    a.kind = kind;
    if (circleEnd != 0 && kind != SDD_XARC_ELLIPSE && circleEnd - circleAt >= 12) {
      a.start = static_cast<int32_t>(ReadU32(draw));
      a.end = static_cast<int32_t>(ReadU32(draw));
      a.flags = SDD_XARC_FLAG_ANGLES;
    }
    read = circleEnd != 0 && !watch.hit() && (kind == SDD_XARC_ELLIPSE || a.flags != 0);
    if (read) OutVectorItem(sink, SDD_XITEM_ARC, sizeof a, &a);
  } else if (kind == 25) {
    const uint32_t captionAt = RecordEnd(draw, textEnd, end);
    const uint32_t captionEnd = captionAt != 0 ? RecordEnd(draw, captionAt, end) : 0;
    if (captionEnd != 0) {
      const uint32_t count = ReadU16(draw);
      const uint32_t pointsAt = Tell(draw);
      read = !watch.hit() && pointsAt <= captionEnd && kPointBytes * count <= captionEnd - pointsAt;
      if (read) {
        const SddXPath path{kind, 0, count, 0};
        OutVectorItem(sink, SDD_XITEM_PATH, sizeof path, &path);
        SendPathPoints(draw, pointsAt, count, 0, sink, watch);
      }
    }
  } else {
    const uint32_t pathEnd = RecordEnd(draw, textEnd, end);
    if (pathEnd != 0 && kind == 24) {
      // one polygon with flags, behind an inner length word from version 11
      SeekTo(draw, textEnd + kBlockLengthBytes);
      if (version >= kFirstVersionWithInnerRecord) ReadU32(draw);
      const uint32_t count = ReadU16(draw);
      const uint32_t pointsAt = Tell(draw);
      read = !watch.hit() && pointsAt <= pathEnd && (kPointBytes + 1) * count <= pathEnd - pointsAt;
      if (read) {
        const SddXPath path{kind, 0, count, SDD_XPATH_FLAG_POINT_FLAGS};
        OutVectorItem(sink, SDD_XITEM_PATH, sizeof path, &path);
        SendPathPoints(draw, pointsAt, count, pointsAt + kPointBytes * count, sink, watch);
      }
    } else if (pathEnd != 0) {
      read = SendPathPolygons(draw, kind, version, textEnd, pathEnd, sink, watch);
    }
  }
  if (!read) SendWarning(sink, SDD_XWARN_GEOMETRY_UNREAD, objectAt, kind);
}

/// Passes over a block that counts its own length word, the word just read.
void SkipCountedBlock(StreamReader &r, uint32_t length) {
  Skip(r, static_cast<int32_t>(length - kBlockLengthBytes));
}

/// The text of one shown object as it is read.
struct ObjectText {
  const ObjectContext &ctx;
  bool ownPool;
  // Extended output with attributes: the object's own items and style,
  // which its paragraphs fall back on; null without.
  const ObjectLook *look = nullptr;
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

struct PlaceholderRun {
  uint16_t at;     // character position in the paragraph's text
  uint16_t item;   // kFieldItemId or kTabItemId
  uint16_t index;  // field entry, for field runs
};

/// Extended output: a field in place, between its two tags, with no break
/// of its own.
void EmitFieldInPlace(uint16_t index, uint32_t position, ObjectText &t) {
  const ObjectContext &ctx = t.ctx;
  SddXField field{};
  field.index = index;
  const bool found =
      ctx.style != nullptr && SeekStyleField(*ctx.style, index, ctx.styleFields, ctx.styleEntries);
  if (found) {
    const uint32_t at = Tell(*ctx.style);
    Skip(*ctx.style, kFieldKindAt);
    field.kind = ReadU8(*ctx.style) & kFieldKindMask;
    SeekTo(*ctx.style, at);
    field.found = 1;
  }
  OutBeginTag(ctx.sink, SDD_XTAG_FIELD, field.kind, &field);
  if (found) {
    FieldOutput out = t.fieldOutput();
    out.inPlace = true;
    // A page-number field shows the number of the page it stands on, where
    // the walk knows it (a drawing's pages can share one section); on a
    // master page, as plainly, the section's.
    if (!ctx.ext.onMasterPage && ctx.ext.pageNumber != SDD_XNONE &&
        (ctx.ext.pageKind == SDD_XPAGE_STANDARD || ctx.ext.pageKind == SDD_XPAGE_NOTES))
      out.pageNumber = ctx.ext.pageNumber;
    EmitTextField(*ctx.style, out, true);
  }
  OutEndTag(ctx.sink, SDD_XTAG_FIELD, field.kind);
  if (!found) SendWarning(ctx.sink, SDD_XWARN_FIELD_NOT_FOUND, position, index);
}

/// Extended output: one paragraph with its fields and tabs in place and its
/// line breaks told from its end. Reads the same bytes as ReadParagraph and
/// leaves the reader where it does. A field run whose character is no
/// placeholder has its field sent behind the text, before the break. With
/// attributes, the paragraph's style comes first and a text style in front
/// of each stretch of text whose look differs from the one before.
void ReadParagraphInPlace(StreamReader &draw, ObjectText &t, const EndWatch &watch, uint32_t end) {
  const HostSink &sink = t.ctx.sink;
  const uint32_t countAt = Tell(draw);
  const uint32_t stored = ReadU16(draw);
  const uint32_t textAt = Tell(draw);
  const uint32_t room = textAt < end ? end - textAt : 0;
  const uint32_t n = stored < room ? stored : room;
  const AttributeContext ac{sink, t.ctx.attributeTables, t.ctx.attributes, t.ctx.style};
  const bool styled = t.look != nullptr;
  // Text goes out straight from the buffer as it is read, as the plain
  // reader sends it, up to its first placeholder (most text has none); the
  // rest waits for the runs that say what each placeholder is. Styled text
  // waits for its runs too.
  uint32_t done = 0;
  if (!styled && !watch.hit() && draw.remaining >= static_cast<int32_t>(n))
    done = EmitTextInPlace(sink, draw.cursor, n);
  const bool sent = !styled && done == n;
  Skip(draw, static_cast<int32_t>(stored));
  // Only styled paragraphs fill it.
  ParagraphLook look;
  if (styled) {
    ReadParagraphLook(draw, ac, look);
  } else {
    Skip(draw, ReadU16(draw) + kParagraphBlockExtra);
    Skip(draw, kParagraphEntryBytes * ReadU16(draw));
  }
  PlaceholderRun placeholders[kMaxPlaceholderRuns];
  bool placed[kMaxPlaceholderRuns];
  uint32_t count = 0;
  const uint16_t textVersion =
      t.ctx.attributes.textVersion != 0 ? t.ctx.attributes.textVersion : kAssumedTextVersion;
  const uint16_t runs = ReadU16(draw);
  for (uint32_t i = 0; i < runs && !watch.hit(); ++i) {
    const uint16_t item = ReadU16(draw);
    const uint16_t newest = NewestWhich(item, true, textVersion);
    const bool field = newest == kNewestFieldId && !t.ownPool;
    const bool tab = newest == kNewestTabId;
    if (!styled && ((!field && !tab) || count >= kMaxPlaceholderRuns)) {
      Skip(draw, kRunAfterId);
      continue;
    }
    const uint16_t value = ReadU16(draw);
    const uint16_t from = ReadU16(draw);
    const uint16_t to = ReadU16(draw);
    if (styled) AddAttributeRun(ac, look, item, value, from, to);
    if ((field || tab) && count < kMaxPlaceholderRuns && (field || to == from + 1)) {
      placed[count] = false;
      placeholders[count++] = {from, field ? kFieldItemId : kTabItemId, value};
    }
  }
  if (PeekU16(draw) == kParagraphTail) Skip(draw, kParagraphTailBytes);
  if (sent && count == 0) {
    OutBreak(sink, SDD_BREAK_PARAGRAPH);
    if (n < stored) SendWarning(sink, SDD_XWARN_TEXT_CUT, countAt, stored - n);
    return;
  }
  const uint32_t next = Tell(draw);
  TextStyleRecord lastStyle;
  bool styleSent = false;
  if (styled) {
    SendParagraphStyle(ac, look, *t.look);
    SendTextStyleAt(ac, look, 0, lastStyle, styleSent);
    if (look.runsLeft > 0) SendWarning(sink, SDD_XWARN_RUNS_CUT, countAt, look.runsLeft);
  }
  // A run that begins or ends at character i may change the look there.
  auto startsRun = [&](uint32_t i) {
    for (uint32_t k = 0; k < look.runCount; ++k)
      if (look.runs[k].from == i || look.runs[k].to == i) return true;
    return false;
  };
  // The first place behind i where a run begins or ends, else n.
  auto nextEdge = [&](uint32_t i) {
    uint32_t edge = n;
    for (uint32_t k = 0; k < look.runCount; ++k) {
      const uint32_t from = look.runs[k].from, to = look.runs[k].to;
      if (from > i && from < edge) edge = from;
      if (to > i && to < edge) edge = to;
    }
    return edge;
  };

  if (!sent) {
    SeekTo(draw, textAt + done);
    const EndWatch textWatch(draw);
    uint32_t hint = 0;  // runs usually come in text order
    uint32_t i = done;
    while (i < n) {
      if (styled && i > 0 && startsRun(i)) SendTextStyleAt(ac, look, i, lastStyle, styleSent);
      // Up to the next place the look may change, the bytes go out straight
      // from the buffer while it holds them, as far as a placeholder.
      const uint32_t stop = styled ? nextEdge(i) : n;
      if (!textWatch.hit() && draw.remaining >= static_cast<int32_t>(stop - i)) {
        const uint32_t k = EmitTextInPlace(sink, draw.cursor, stop - i);
        draw.cursor += k;
        draw.remaining -= static_cast<int32_t>(k);
        i += k;
        if (i == stop) continue;
      }
      // one byte: a placeholder, or text the buffer does not hold yet
      const uint16_t b = ReadU8(draw);
      if (textWatch.hit()) break;
      const uint32_t at = i++;
      if (b != kPlaceholder) {
        EmitTextByteInPlace(sink, static_cast<uint8_t>(b));
        continue;
      }
      uint32_t k = hint < count && placeholders[hint].at == at ? hint : count;
      for (uint32_t j = 0; j < count && k == count; ++j)
        if (placeholders[j].at == at && !placed[j]) k = j;
      if (k == count) {
        EmitTextByteInPlace(sink, kPlaceholder);  // a placeholder no run explains
        continue;
      }
      placed[k] = true;
      hint = k + 1;
      if (placeholders[k].item == kTabItemId)
        OutSpecialChar(sink, SDD_SPECIAL_TAB);
      else
        EmitFieldInPlace(placeholders[k].index, countAt, t);
    }
  }
  for (uint32_t k = 0; k < count; ++k)
    if (!placed[k] && placeholders[k].item == kFieldItemId)
      EmitFieldInPlace(placeholders[k].index, countAt, t);
  OutBreak(sink, SDD_BREAK_PARAGRAPH);
  if (n < stored) SendWarning(sink, SDD_XWARN_TEXT_CUT, countAt, stored - n);
  SeekTo(draw, next);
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
void ReadText(StreamReader &draw, uint32_t end, const ObjectContext &ctx, const ObjectLook *look) {
  Skip(draw, kTextToMarker);
  if (!IsTextMarker(ReadU32(draw))) return;
  Skip(draw, kMarkerToPoolFlag);
  ObjectText t{ctx, ReadU8(draw) != 0, look};
  if (t.ownPool) ReadOwnPool(draw, t);
  const EndWatch watch(draw);
  ReadU16(draw);
  const uint16_t paragraphs = ReadU16(draw);
  for (uint32_t i = 0; i < paragraphs && !watch.hit() && Tell(draw) < end; ++i) {
    if (ctx.ext.on) {
      ReadParagraphInPlace(draw, t, watch, end);
      continue;
    }
    const uint16_t field = ReadParagraph(draw, t, watch, end);
    if (watch.hit()) break;
    if (ctx.style == nullptr || !t.fieldsOn || t.ownPool || field == kNoFieldIndex) continue;
    if (SeekStyleField(*ctx.style, field, ctx.styleFields, ctx.styleEntries))
      EmitTextField(*ctx.style, t.fieldOutput(), t.fieldsOn);
  }
}

/// Extended output: a line's end points, when they stand behind its text
/// flag as lines keep them; anything else there is left alone. The reader's
/// position is left unspecified.
void SendLinePoints(StreamReader &draw, uint32_t end, const HostSink &sink) {
  const EndWatch watch(draw);
  Skip(draw, kTextFlagToLine);
  const uint32_t block = ReadU32(draw);
  const uint32_t inner = ReadU32(draw);
  const uint16_t polygons = ReadU16(draw);
  const uint16_t points = ReadU16(draw);
  if (block != kLineBlockBytes || inner != kLineInnerBytes || polygons != 1 || points != 2) return;
  SddXLine line{};
  line.x1 = static_cast<int32_t>(ReadU32(draw));
  line.y1 = static_cast<int32_t>(ReadU32(draw));
  line.x2 = static_cast<int32_t>(ReadU32(draw));
  line.y2 = static_cast<int32_t>(ReadU32(draw));
  if (watch.hit() || Tell(draw) > end) return;
  OutVectorItem(sink, SDD_XITEM_LINE, sizeof line, &line);
}

/// Extended output: the frame info of an object whose frame was just begun,
/// from its header's kind, layer and empty-placeholder byte.
void SendObjectFrameInfo(const ObjectContext &ctx, uint16_t kind, uint16_t layer, uint16_t empty,
                         int depth) {
  SddXFrameInfo info{};
  info.kind = kind;
  info.layer = layer;
  info.flags = ctx.ext.onMasterPage ? SDD_XFRAME_FLAG_MASTER : 0u;
  info.groupDepth = static_cast<uint32_t>(depth);
  info.pageKind = ctx.ext.pageKind;
  info.pageNumber = ctx.ext.pageNumber;
  if (empty == 1) {
    info.flags |= SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER;
    info.placeholder = PlaceholderKind(kind, ctx.ext.pageKind);
  }
  SendFrameInfo(ctx.sink, info);
}

/// An object of a shown kind whose header the reader has just passed.
/// Returns the frame's answer, or 0 when the object is hidden.
uint16_t ReadShownObject(StreamReader &draw, uint16_t kind, uint32_t end, const ObjectContext &ctx,
                         int depth, uint16_t version) {
  const uint32_t objectAt = Tell(draw) - kRecordHeaderSize;
  const uint32_t left = ReadU32(draw);
  const uint32_t top = ReadU32(draw);
  const uint32_t right = ReadU32(draw);
  const uint32_t bottom = ReadU32(draw);
  const uint16_t layer = ReadU16(draw);
  const bool layerPasses = layer == ctx.backgroundLayerId || ctx.save.replayingMasterPages == 0;
  // Plainly the empty byte is passed over with the rest, read for read.
  uint16_t empty = 0;
  if (ctx.ext.on) {
    Skip(draw, kLayerToEmpty);
    empty = ReadU8(draw);
  } else {
    Skip(draw, kLayerToSuppress);
  }
  const uint16_t suppress = ReadU8(draw);
  // Extended output shows the objects of notes pages too; their frame
  // info says which page they stand on.
  const bool pageHides = ctx.save.lastPageValue > 1 && !ctx.ext.on;
  if (suppress != 0 || pageHides || !layerPasses) return 0;
  Skip(draw, kSuppressToBlockFlag);
  if (ReadU8(draw) != 0) SkipCountedBlock(draw, ReadU32(draw));
  BeginObjectFrame(ctx.sink, left, top, right, bottom, kind);
  if (ctx.ext.on) {
    SendObjectFrameInfo(ctx, kind, layer, empty, depth);
  }
  // Extended output with the pools read: the attribute record gives the
  // object's look and what its text falls back on.
  ObjectLook look;
  const bool styled = ctx.ext.on && ctx.attributes.usable;
  if (styled) {
    const AttributeContext ac{ctx.sink, ctx.attributeTables, ctx.attributes, ctx.style};
    WarnUnreadAttributes(ac, objectAt);
    ReadObjectAttributes(draw, version, objectAt, ac, look, IsRectangleKind(kind));
  } else {
    if (ctx.ext.on && (ctx.attributes.failed || ctx.attributes.capped != 0))
      WarnUnreadAttributes({ctx.sink, ctx.attributeTables, ctx.attributes, ctx.style}, objectAt);
    SkipCountedBlock(draw, ReadU32(draw));
  }
  if (ctx.ext.on) {
    const uint32_t textAt = Tell(draw);
    // lines keep their points as they always did (SDD_XITEM_LINE)
    if (kind != kKindLine) {
      const SddXRect frame{static_cast<int32_t>(left), static_cast<int32_t>(top),
                           static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
      SendGeometry(draw, kind, version, objectAt, frame, textAt, end, ctx.sink);
    }
    if (kind == kKindGraphic || kind == kKindEmbedded) {
      const AttributeContext ac{ctx.sink, ctx.attributeTables, ctx.attributes, ctx.style};
      SendObjectPicture(draw, kind, version, objectAt, textAt, end, ctx.sink,
                        styled ? &ac : nullptr, styled ? &look : nullptr);
    }
    // mostly where the geometry left the reader already
    if (Tell(draw) != textAt + kBlockToTextFlag) SeekTo(draw, textAt + kBlockToTextFlag);
  } else {
    Skip(draw, kBlockToTextFlag);
  }
  if (ReadU8(draw) != 0)
    ReadText(draw, end, ctx, styled ? &look : nullptr);
  else if (kind == kKindLine && ctx.ext.on)
    SendLinePoints(draw, end, ctx.sink);
  return static_cast<uint16_t>(EndObjectFrame(ctx.sink));
}

// A page object (kind 28: a page's picture, as notes and handout pages
// hold them) keeps no attributes and no text: behind its header only a
// record of the u16 index of the page it shows.
constexpr uint16_t kKindPage = 28;

/// Extended output: an object of a kind no shape is drawn for, whose header
/// the reader has just passed: its frame with its rectangle and frame info
/// and nothing else, and, but for page objects, a warning naming its kind.
/// Returns the frame's answer, or 0 when the object is hidden.
uint16_t ReadUndrawnObject(StreamReader &draw, uint16_t kind, const ObjectContext &ctx, int depth) {
  const uint32_t objectAt = Tell(draw) - kRecordHeaderSize;
  const uint32_t left = ReadU32(draw);
  const uint32_t top = ReadU32(draw);
  const uint32_t right = ReadU32(draw);
  const uint32_t bottom = ReadU32(draw);
  const uint16_t layer = ReadU16(draw);
  Skip(draw, kLayerToEmpty);
  const uint16_t empty = ReadU8(draw);
  const uint16_t suppress = ReadU8(draw);
  const bool layerPasses = layer == ctx.backgroundLayerId || ctx.save.replayingMasterPages == 0;
  if (suppress != 0 || !layerPasses) return 0;
  if (kind != kKindPage) SendWarning(ctx.sink, SDD_XWARN_OBJECT_NOT_DRAWN, objectAt, kind);
  BeginObjectFrame(ctx.sink, left, top, right, bottom, kind);
  SendObjectFrameInfo(ctx, kind, layer, empty, depth);
  return static_cast<uint16_t>(EndObjectFrame(ctx.sink));
}

/// Whether a member record, or the "DrXX" that closes an empty group,
/// begins at `at`; the reader's position is left unspecified.
bool MembersBeginAt(StreamReader &draw, uint32_t at) {
  SeekTo(draw, at);
  const uint32_t tag = ReadU32(draw);
  return tag == kTagObject || tag == kTagEnd;
}

/// Where the members of the group whose header `h` was just read begin: at
/// S + size + 21 when a member record stands there (or when none stands
/// where the group's name puts them either: the plain place then, as the
/// plain reader has it), else behind the group's name.
uint32_t GroupMembersAt(StreamReader &draw, const RecordHeader &h, uint32_t end,
                        const ObjectContext &ctx) {
  const uint32_t plain = h.start + h.size + kGroupMembersAt;
  if (MembersBeginAt(draw, plain)) return plain;
  SeekTo(draw, h.start + kGroupOptionalFlagAt);
  uint32_t block = h.start + kGroupBlockAt;
  if (ReadU8(draw) != 0) block += ReadU32(draw);
  SeekTo(draw, block + kGroupNameAfterBlockLength);
  const uint32_t named =
      block + kGroupNameAfterBlockLength + kGroupNameCountBytes + ReadU16(draw) + kGroupAfterName;
  // Only a place inside the record and behind the header counts.
  const bool inside = named > h.start + kRecordHeaderSize && named < end && block > h.start;
  if (inside && MembersBeginAt(draw, named)) return named;
  if (ctx.ext.on) SendWarning(ctx.sink, SDD_XWARN_GROUP_MEMBERS_NOT_FOUND, h.start, 0);
  return plain;
}

uint16_t ReadObjectRecord(StreamReader &draw, uint32_t end, const ObjectContext &ctx, int depth,
                          uint16_t version) {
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
        SeekTo(draw, GroupMembersAt(draw, h, end, ctx));
        continue;
      }
      goOn = false;
      if (IsShownKind(h.version) || (ctx.ext.on && IsExtendedShownKind(h.version)))
        result = ReadShownObject(draw, h.version, end, ctx, depth, version);
      else if (ctx.ext.on)
        result = ReadUndrawnObject(draw, h.version, ctx, depth);
    } else if (h.tag == kTagObject) {
      if (h.undersized()) break;
      if (depth < kMaxGroupDepth)
        ReadObjectRecord(draw, h.end, ctx, depth + 1, h.version);
      else
        SeekTo(draw, h.end);
    } else {
      // another program's object (form controls, 3D scenes): its layout is
      // not known, so it is told, not shown
      if (ctx.ext.on && h.tag != kTagEndOfData && h.tag != kTagEnd && h.end <= end &&
          !h.undersized())
        SendWarning(ctx.sink, SDD_XWARN_OBJECT_OTHER_INVENTOR, h.start, h.tag);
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
  // The record's version (its header's u16, 6 bytes back) says how its
  // attribute record is laid out.
  uint8_t v[2] = {0, 0};
  const uint16_t version =
      ctx.ext.on && ctx.attributes.usable && at >= static_cast<uint32_t>(kHeaderAfterTag) &&
              PeekAt(draw, at - static_cast<uint32_t>(kHeaderAfterTag), v, 2) == 2
          ? static_cast<uint16_t>(v[0] | v[1] << 8)
          : 0;
  return ReadObjectRecord(draw, end, ctx, 0, version);
}

}  // namespace sdd
