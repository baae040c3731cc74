// SPDX-License-Identifier: Apache-2.0
// The item pools and style sheets of "SfxStyleSheets", and lookups in them.
//
// The stream opens with the graphic pool's header (u16 tag 0x1111 or
// 0xBBBB, u8 major version 2, u8 minor, u16 0xFFFF, 4 bytes), then each pool
// as one record (u32: type 1 in the low byte, length in the upper 24 bits,
// counted from behind the word), the text pool behind the graphic one, then
// the style sheets as a record of type 3. Inside a pool: a record (type
// 0x10) with the loading version (i16) and the pool's name, then three
// "multi records" tagged 0x20 (version maps), 0x30 (the item arrays) and
// 0x50 (the defaults).
#include "format/attributes.h"

#include <algorithm>
#include <cstring>

#include "io/stream_reader.h"

namespace sdd {
namespace {

constexpr uint16_t kPoolTagOld = 0x1111;
constexpr uint16_t kPoolTagNew = 0xBBBB;
constexpr uint8_t kPoolMajor = 2;
constexpr uint16_t kPoolSecondTag = 0xFFFF;
constexpr uint32_t kPoolHeaderBytes = 10;
constexpr uint8_t kPoolRecordType = 1;
constexpr uint8_t kStylesRecordType = 3;
constexpr uint16_t kTagVersionMaps = 0x20;
constexpr uint16_t kTagArrays = 0x30;
constexpr uint16_t kTagDefaults = 0x50;
constexpr uint16_t kTagStyles = 0x20;
// A record's word: type in the low 8 bits, length behind the word above.
constexpr uint32_t kRecordLengthShift = 8;
constexpr uint32_t kRecordTypeMask = 0xFF;
// A multi record's content offsets count from 14 bytes before its first
// content; the low 8 bits of each are not part of it.
constexpr uint32_t kContentOffsetBias = 14;
// Content layouts of a multi record.
constexpr uint8_t kFixedSize = 2;
constexpr uint8_t kRelativeTable = 3;
constexpr uint8_t kMixedTags = 7;
constexpr uint8_t kRelocated = 8;
// An array's head: u16 which, u16 version, u16 count; a default's: which,
// version.
constexpr uint32_t kArrayHeadBytes = 6;
constexpr uint32_t kDefaultHeadBytes = 4;
// Each stored item opens with its reference count.
constexpr uint32_t kRefCountBytes = 2;
// Palette colours a colour may name instead of its own values.
constexpr uint32_t kPalette[] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    0xFFFFFF, 0x000000, 0xFFFFFF, 0x000000, 0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF,
    0x000000, 0xC0C0C0, 0xFFFFFF, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000};
constexpr uint16_t kOwnColour = 0x8000;
// A font size's relative form and a margin's negative form.
constexpr uint32_t kFirstLineMarker = 0x599401FEu;
constexpr uint8_t kNegativeMargins = 0x80;
// A bullet whose picture is a bitmap.
constexpr int32_t kBitmapBullet = 128;
// Points of an arrowhead looked at.
constexpr uint32_t kMaxArrowPoints = 4096;
constexpr uint32_t kArrowPointBytes = 12;

/// A run of ids a version map shifts by one amount: ids [first, last] of
/// the version before become id + shift.
struct MapRun {
  uint8_t version;
  bool text;
  uint16_t first, last;
  int16_t shift;
};

// The version maps both pools store (every document keeps the maps up to
// its own version; these are the ones the newest documents hold).
constexpr MapRun kMaps[] = {
    {1, false, 1000, 1021, 0},  {1, false, 1022, 1039, 13}, {2, false, 1000, 1009, 0},
    {2, false, 1010, 1015, 7},  {2, false, 1016, 1039, 14}, {2, false, 1040, 1050, 22},
    {2, false, 1051, 1056, 27}, {2, false, 1057, 1065, 52}, {3, false, 1000, 1029, 0},
    {3, false, 1030, 1123, 17}, {4, false, 1000, 1126, 0},  {4, false, 1127, 1140, 45},
    {1, true, 3999, 3999, 0},   {1, true, 4000, 4012, 1},   {1, true, 4013, 4015, 4},
    {2, true, 3999, 4016, 0},   {2, true, 4017, 4019, 1},   {3, true, 3997, 4007, 0},
    {3, true, 4008, 4020, 1},   {4, true, 3994, 4018, 0},   {4, true, 4019, 4022, 15},
};
constexpr uint8_t kNewestVersion = 4;

/// One multi record, open.
struct Multi {
  uint32_t end = 0;
  uint8_t layout = 0;
  uint16_t tag = 0;
  uint16_t count = 0;
  uint32_t start = 0;
  uint32_t table = 0;  // the content offsets (or, fixed size, each content's size)
};

/// The record whose word the reader stands on: its type and end. False
/// when its end lies outside [its start, limit].
bool OpenRecord(StreamReader &r, uint32_t limit, uint8_t &type, uint32_t &end) {
  const uint32_t at = Tell(r);
  const uint32_t word = ReadU32(r);
  type = static_cast<uint8_t>(word & kRecordTypeMask);
  const uint64_t e = static_cast<uint64_t>(at) + 4 + (word >> kRecordLengthShift);
  if (e > limit || at >= limit) return false;
  end = static_cast<uint32_t>(e);
  return true;
}

bool OpenMulti(StreamReader &r, uint32_t limit, Multi &m) {
  uint8_t type = 0;
  if (!OpenRecord(r, limit, type, m.end)) return false;
  if (type != 0) {
    m.count = 0;  // an empty record (type 0xFF) or one of another kind: no content
    return type == kRecordTypeMask;
  }
  const EndWatch watch(r);
  m.layout = static_cast<uint8_t>(ReadU8(r));
  ReadU8(r);
  m.tag = ReadU16(r);
  m.count = ReadU16(r);
  const uint32_t size = ReadU32(r);
  m.start = Tell(r);
  if (watch.hit() || m.start > m.end) return false;
  if (m.layout == kFixedSize) {
    m.table = size;
    return static_cast<uint64_t>(m.start) + static_cast<uint64_t>(size) * m.count <= m.end;
  }
  const uint64_t table =
      static_cast<uint64_t>(m.layout == kRelativeTable || m.layout == kMixedTags ? m.start : 0) +
      size;
  if (table < m.start || table + 4ull * m.count > m.end) return false;
  m.table = static_cast<uint32_t>(table);
  return true;
}

/// Content i of an open multi record: [at, end) and its id (its index, or
/// the id a relocated record stores in front of it).
bool Content(StreamReader &r, const Multi &m, uint32_t i, uint32_t &at, uint32_t &end,
             uint16_t &id) {
  id = static_cast<uint16_t>(i);
  if (m.layout == kFixedSize) {
    at = m.start + i * m.table;
    end = at + m.table;
    return true;
  }
  auto place = [&](uint32_t k, uint32_t &out) {
    SeekTo(r, m.table + 4 * k);
    const uint32_t offset = ReadU32(r) >> kRecordLengthShift;
    if (offset < kContentOffsetBias) return false;
    const uint64_t p = static_cast<uint64_t>(m.start) + offset - kContentOffsetBias;
    if (p > m.table) return false;
    out = static_cast<uint32_t>(p);
    return true;
  };
  if (!place(i, at)) return false;
  end = m.table;
  if (i + 1 < m.count && !place(i + 1, end)) return false;
  if (end < at) return false;
  SeekTo(r, at);
  if (m.layout == kMixedTags || m.layout == kRelocated) {
    if (end - at < 2) return false;
    const uint16_t stored = ReadU16(r);
    if (m.layout == kRelocated) id = stored;
    at += 2;
  }
  return true;
}

/// Builds the tables; one per document.
class TableReader {
 public:
  TableReader(StreamReader &r, AttributeState &s, AttributeTables &t) : r_(r), s_(s), t_(t) {}

  void read() {
    SeekTo(r_, 0);
    const EndWatch watch(r_);
    const uint16_t tag = ReadU16(r_);
    const uint16_t major = ReadU8(r_);
    ReadU8(r_);
    const uint16_t second = ReadU16(r_);
    // Not a pool at all (a stream made without one): nothing to read and
    // nothing to warn about.
    if (watch.hit() || (tag != kPoolTagOld && tag != kPoolTagNew) || major != kPoolMajor ||
        second != kPoolSecondTag)
      return;
    uint32_t at = kPoolHeaderBytes;
    for (int pool = 0; pool < 2; ++pool) {
      SeekTo(r_, at);
      uint32_t end = 0;
      if (!readPool(end)) return fail(at);
      at = end;
    }
    std::sort(t_.items, t_.items + s_.items, [](const PoolItem &a, const PoolItem &b) {
      return a.which != b.which ? a.which < b.which : a.id < b.id;
    });
    s_.sortedItems = s_.items;
    s_.usable = true;
    // Set items name other items: their entries wait until every item is in.
    for (uint32_t i = 0; i < s_.sortedItems; ++i) {
      PoolItem &item = t_.items[i];
      if (!item.isSet) continue;
      const uint32_t first = s_.entries;
      SeekTo(r_, static_cast<uint32_t>(item.v[0]));
      const uint32_t count = readItemSet(static_cast<uint32_t>(item.v[1]));
      item.v[0] = static_cast<int32_t>(first);
      item.v[1] = static_cast<int32_t>(count);
      item.decoded = 1;
    }
    SeekTo(r_, at);
    if (!readStyles()) fail(at);
  }

 private:
  void fail(uint32_t at) {
    s_.failed = true;
    s_.failedAt = at;
  }
  void cap(uint8_t which) {
    if (s_.capped == 0) s_.capped = which;
  }

  /// A counted string into the names; returns its offset (length in `n`).
  uint32_t readName(uint32_t end, uint16_t &n) {
    const uint16_t stored = ReadU16(r_);
    const uint32_t at = Tell(r_);
    n = 0;
    if (stored == kEndU16 || at > end || stored > end - at) {
      SeekTo(r_, end);
      return 0;
    }
    const uint32_t kept = stored < 255 ? stored : 255;
    if (kMaxNameBytes - s_.nameBytes < kept) {
      cap(4);
      Skip(r_, stored);
      return 0;
    }
    const uint32_t offset = s_.nameBytes;
    for (uint32_t i = 0; i < kept; ++i) t_.names[offset + i] = static_cast<char>(ReadU8(r_));
    Skip(r_, static_cast<int32_t>(stored - kept));
    s_.nameBytes += kept;
    n = static_cast<uint16_t>(kept);
    return offset;
  }

  bool readPool(uint32_t &poolEnd) {
    uint8_t type = 0;
    const uint32_t streamEnd = 0xFFFFFFFFu;
    if (!OpenRecord(r_, streamEnd, type, poolEnd) || type != kPoolRecordType) return false;
    // the pool's name and loading version
    uint32_t nameEnd = 0;
    if (!OpenRecord(r_, poolEnd, type, nameEnd)) return false;
    const uint16_t version = ReadU16(r_);
    const uint16_t nameLength = ReadU16(r_);
    constexpr char kTextPoolName[] = "EditEngineItemPool";
    char name[sizeof kTextPoolName] = {};
    for (uint32_t i = 0; i < nameLength && i + 1 < sizeof name; ++i)
      name[i] = static_cast<char>(ReadU8(r_));
    text_ = std::memcmp(name, kTextPoolName, sizeof kTextPoolName) == 0;
    version_ = version;
    (text_ ? s_.textVersion : s_.graphicVersion) = version;
    SeekTo(r_, nameEnd);
    Multi maps;
    if (!OpenMulti(r_, poolEnd, maps) || maps.tag != kTagVersionMaps) return false;
    SeekTo(r_, maps.end);
    Multi arrays;
    if (!OpenMulti(r_, poolEnd, arrays) || arrays.tag != kTagArrays) return false;
    for (uint32_t i = 0; i < arrays.count && i < kMaxArrays; ++i) {
      uint32_t at = 0, end = 0;
      uint16_t id = 0;
      if (!Content(r_, arrays, i, at, end, id) || end - at < kArrayHeadBytes) return false;
      const uint16_t stored = ReadU16(r_);
      const uint16_t itemVersion = ReadU16(r_);
      ReadU16(r_);
      Multi items;
      if (!OpenMulti(r_, end, items)) return false;
      const uint16_t w = NewestWhich(stored, text_, version_);
      for (uint32_t k = 0; k < items.count && k < kMaxArrayItems; ++k) {
        uint32_t itemAt = 0, itemEnd = 0;
        uint16_t itemId = 0;
        if (!Content(r_, items, k, itemAt, itemEnd, itemId)) return false;
        if (itemEnd - itemAt < kRefCountBytes) continue;  // a free slot
        addItem(w, itemId, itemVersion, itemAt + kRefCountBytes, itemEnd);
      }
    }
    SeekTo(r_, arrays.end);
    Multi defaults;
    if (!OpenMulti(r_, poolEnd, defaults) || defaults.tag != kTagDefaults) return false;
    for (uint32_t i = 0; i < defaults.count && i < kMaxArrays; ++i) {
      uint32_t at = 0, end = 0;
      uint16_t id = 0;
      if (!Content(r_, defaults, i, at, end, id) || end - at < kDefaultHeadBytes) return false;
      const uint16_t stored = ReadU16(r_);
      const uint16_t itemVersion = ReadU16(r_);
      addItem(NewestWhich(stored, text_, version_), kDefaultSurrogate, itemVersion,
              at + kDefaultHeadBytes, end);
    }
    return true;
  }

  /// Appends an item, reading its values from [at, end); returns its index
  /// or kNoItem.
  uint32_t addItem(uint16_t w, uint16_t id, uint16_t version, uint32_t at, uint32_t end) {
    if (s_.items >= kMaxPoolItems) {
      cap(1);
      return kNoItem;
    }
    PoolItem &item = t_.items[s_.items];
    item = PoolItem{};
    item.which = w;
    item.id = id;
    SeekTo(r_, at);
    decode(item, version, end);
    return s_.items++;
  }

  uint32_t colour() {
    const uint16_t id = ReadU16(r_);
    if ((id & kOwnColour) != 0) {
      const uint32_t red = ReadU16(r_) >> 8;
      const uint32_t green = ReadU16(r_) >> 8;
      const uint32_t blue = ReadU16(r_) >> 8;
      return red << 16 | green << 8 | blue;
    }
    return id < sizeof kPalette / sizeof kPalette[0] ? kPalette[id] : kNoItem;
  }

  /// Three u16 whose high bytes are red, green and blue.
  uint32_t rgb() {
    const uint32_t red = ReadU16(r_) >> 8;
    const uint32_t green = ReadU16(r_) >> 8;
    const uint32_t blue = ReadU16(r_) >> 8;
    return red << 16 | green << 8 | blue;
  }

  /// A named item's name and table index; true when its own values follow
  /// (index -1), false when it names an entry of a table not read.
  bool named(PoolItem &item, uint32_t end) {
    item.name = readName(end, item.nameLength);
    return static_cast<int32_t>(ReadU32(r_)) < 0;
  }

  /// Reads the values of `item` (its which set) from the reader's place.
  void decode(PoolItem &item, uint16_t version, uint32_t end) {
    using namespace which;
    const EndWatch watch(r_);
    int32_t *v = item.v;
    bool ok = true;
    switch (item.which) {
      case kSetLine:
      case kSetFill:
      case kSetText:
      case kSetShadow:
      case kSetOutliner:
      case kSetMisc:
      case kSetGraphic:
        item.isSet = 1;
        v[0] = static_cast<int32_t>(Tell(r_));
        v[1] = static_cast<int32_t>(end);
        return;
      case kColor: {
        const uint32_t c = colour();
        ok = c != kNoItem;
        v[0] = static_cast<int32_t>(c);
        break;
      }
      case kLineColor:
      case kFillColor:
      case kShadowColor:
        if ((ok = named(item, end))) {
          const uint32_t c = colour();
          ok = c != kNoItem;
          v[0] = static_cast<int32_t>(c);
        }
        break;
      case kWeight:
      case kUnderline:
      case kStrikeout:
      case kPosture:
      case kAlign:
      case kContour:
      case kShadowed:
      case kLineStartCenter:
      case kLineEndCenter:
      case kShadow:
      case kAutoGrowHeight:
      case kAutoGrowWidth:
        v[0] = ReadU8(r_);
        break;
      case kLineStyle:
      case kLineTransparency:
      case kFillStyle:
      case kFillTransparency:
      case kShadowTransparency:
      case kFitToSize:
      case kVerticalAnchor:
      case kHorizontalAnchor:
      case kBulletState:
      case kOutlineLevel:
        v[0] = ReadU16(r_);
        break;
      case kCornerRadius:
      case kLineWidth:
      case kLineStartWidth:
      case kLineEndWidth:
      case kShadowDx:
      case kShadowDy:
      case kMinFrameHeight:
      case kInsetLeft:
      case kInsetRight:
      case kInsetTop:
      case kInsetBottom:
        v[0] = static_cast<int32_t>(ReadU32(r_));
        break;
      case kFont:
        v[0] = ReadU8(r_);  // family class
        v[1] = ReadU8(r_);  // pitch
        v[2] = ReadU8(r_);  // character set
        item.name = readName(end, item.nameLength);
        break;
      case kFontHeight:
        v[0] = ReadU16(r_);
        v[1] = version >= 1 ? ReadU16(r_) : ReadU8(r_);
        break;
      case kIndents:
      case kOutlineIndents: {
        // left, right (u16) and first line (i16), each with its percentage
        const auto margin = [&](bool sign) {
          const uint16_t m = ReadU16(r_);
          if (version >= 1)
            ReadU16(r_);
          else
            ReadU8(r_);
          return sign ? static_cast<int32_t>(static_cast<int16_t>(m)) : static_cast<int32_t>(m);
        };
        v[0] = margin(false);
        v[1] = margin(false);
        v[2] = margin(true);
        // the text's left edge, where stored; else the left margin
        v[3] = version >= 2 ? static_cast<int16_t>(ReadU16(r_)) : v[0];
        if (version >= 3) {
          const uint8_t flags = static_cast<uint8_t>(ReadU8(r_));
          if (ReadU32(r_) == kFirstLineMarker)
            v[2] = static_cast<int16_t>(ReadU16(r_));
          else
            Skip(r_, -4);
          if (version >= 4 && (flags & kNegativeMargins) != 0) {
            v[0] = static_cast<int32_t>(ReadU32(r_));
            v[1] = static_cast<int32_t>(ReadU32(r_));
          }
        }
        break;
      }
      case kSpacing:
        v[0] = ReadU16(r_);
        if (version >= 1)
          ReadU16(r_);
        else
          ReadU8(r_);
        v[1] = ReadU16(r_);
        if (version >= 1)
          ReadU16(r_);
        else
          ReadU8(r_);
        break;
      case kLineSpacing:
        v[0] = ReadU8(r_);                         // percent
        v[1] = static_cast<int16_t>(ReadU16(r_));  // gap
        v[2] = ReadU16(r_);                        // line height
        v[3] = ReadU8(r_);                         // rule
        v[4] = ReadU8(r_);                         // inter-line rule
        break;
      case kLineDash:
        if ((ok = named(item, end))) {
          v[0] = static_cast<int32_t>(ReadU32(r_));
          v[1] = ReadU16(r_);
          v[2] = static_cast<int32_t>(ReadU32(r_));
          v[3] = ReadU16(r_);
          v[4] = static_cast<int32_t>(ReadU32(r_));
          v[5] = static_cast<int32_t>(ReadU32(r_));
        }
        break;
      case kLineStart:
      case kLineEnd:
        if ((ok = named(item, end))) {
          const uint32_t points = ReadU32(r_);
          const uint32_t at = Tell(r_);
          const uint32_t room = at <= end ? (end - at) / kArrowPointBytes : 0;
          ok = points <= room;
          int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
          const uint32_t n = points < kMaxArrowPoints ? points : kMaxArrowPoints;
          for (uint32_t i = 0; ok && i < n; ++i) {
            const auto x = static_cast<int32_t>(ReadU32(r_));
            const auto y = static_cast<int32_t>(ReadU32(r_));
            ReadU32(r_);
            if (i == 0 || x < minX) minX = x;
            if (i == 0 || x > maxX) maxX = x;
            if (i == 0 || y < minY) minY = y;
            if (i == 0 || y > maxY) maxY = y;
          }
          v[0] = static_cast<int32_t>(points);
          v[1] = maxX - minX;
          v[2] = maxY - minY;
          v[3] = static_cast<int32_t>(at);  // the points, for the polygon sent
          SeekTo(r_, at);                   // the points need not be read to the end
          return finish(item, watch, ok);
        }
        break;
      case kFillGradient:
        if ((ok = named(item, end))) {
          v[0] = ReadU16(r_);
          v[1] = static_cast<int32_t>(rgb());
          v[2] = static_cast<int32_t>(rgb());
          v[3] = static_cast<int32_t>(ReadU32(r_));
          v[4] = ReadU16(r_);
          v[5] = ReadU16(r_);
          v[6] = ReadU16(r_);
          v[7] = ReadU16(r_);
          v[8] = ReadU16(r_);
          v[9] = version >= 1 ? ReadU16(r_) : 0;
        }
        break;
      case kFillHatch:
        if ((ok = named(item, end))) {
          v[0] = ReadU16(r_);
          v[1] = static_cast<int32_t>(rgb());
          v[2] = static_cast<int32_t>(ReadU32(r_));
          v[3] = static_cast<int32_t>(ReadU32(r_));
        }
        break;
      case kBullet: {
        // u16 kind; unless a bitmap: the font's colour, u16 family, u16
        // character set, u16 pitch, u16 alignment, u16 weight, u16
        // underline, u16 strikeout, u16 posture, its name, three bytes;
        // then i32 width, u16 start, u8 justification, u8 symbol, u16 scale
        v[0] = ReadU16(r_);
        if (v[0] == kBitmapBullet) break;  // a bitmap comes next: only the kind is read
        const uint32_t c = colour();
        v[5] = static_cast<int32_t>(c == kNoItem ? 0 : c);
        v[6] = ReadU16(r_);  // family class
        v[7] = ReadU16(r_);  // character set
        Skip(r_, 12);        // pitch, alignment, weight, underline, strikeout, posture
        item.name = readName(end, item.nameLength);
        Skip(r_, 3);  // outline, shadow, transparent
        v[4] = static_cast<int32_t>(ReadU32(r_));
        v[2] = ReadU16(r_);
        ReadU8(r_);
        v[1] = ReadU8(r_);
        v[3] = ReadU16(r_);
        ok = c != kNoItem;
        break;
      }
      case kGraphicCrop:
        // version 0 stores no sides
        ok = version != 0;
        for (int i = 0; ok && i < 4; ++i) v[i] = static_cast<int32_t>(ReadU32(r_));
        break;
      case kFillBitmap:
        named(item, end);  // the name says a bitmap is there; its pixels are not read
        ok = true;
        return finish(item, watch, ok);
      default:
        return;  // not read: left undecoded
    }
    finish(item, watch, ok && Tell(r_) <= end);
  }

  static void finish(PoolItem &item, const EndWatch &watch, bool ok) {
    item.decoded = ok && !watch.hit() ? 1 : 0;
  }

  /// Reads an item set (u16 count, then per entry u16 which, u16 slot and
  /// u16 surrogate, or 0xFFFF and the item in place: u16 version, u32
  /// length, values) into the entries; returns how many it added.
  uint32_t readItemSet(uint32_t end) {
    const EndWatch watch(r_);
    const uint16_t count = ReadU16(r_);
    uint32_t added = 0;
    for (uint32_t i = 0; i < count && i < kMaxEntriesPerSet && !watch.hit(); ++i) {
      if (Tell(r_) >= end) break;
      const uint16_t stored = ReadU16(r_);
      ReadU16(r_);
      const uint16_t surrogate = ReadU16(r_);
      const bool text = stored >= which::kFirstTextId;
      const uint16_t w = NewestWhich(stored, text, text ? s_.textVersion : s_.graphicVersion);
      uint32_t item = kNoItem;
      if (surrogate == kDirectSurrogate) {
        const uint16_t version = ReadU16(r_);
        const uint32_t length = ReadU32(r_);
        const uint32_t at = Tell(r_);
        if (watch.hit() || at > end || length > end - at) break;
        item = addItem(w, kDirectSurrogate, version, at, at + length);
        SeekTo(r_, at + length);
      } else if (surrogate != kNullSurrogate) {
        const PoolItem *p = FindPoolItem(t_, s_, w, surrogate);
        if (p == nullptr) continue;  // a surrogate no array holds: not taken
        item = static_cast<uint32_t>(p - t_.items);
      }
      if (s_.entries >= kMaxSetEntries) {
        cap(2);
        break;
      }
      t_.entries[s_.entries++] = {w, 0, item};
      ++added;
    }
    return added;
  }

  bool readStyles() {
    uint8_t type = 0;
    uint32_t end = 0;
    if (!OpenRecord(r_, 0xFFFFFFFFu, type, end) || type != kStylesRecordType) return false;
    uint32_t headEnd = 0;
    if (!OpenRecord(r_, end, type, headEnd)) return false;
    SeekTo(r_, headEnd);
    Multi styles;
    if (!OpenMulti(r_, end, styles) || styles.tag != kTagStyles) return false;
    for (uint32_t i = 0; i < styles.count; ++i) {
      if (s_.styles >= kMaxStyles) {
        cap(3);
        break;
      }
      uint32_t at = 0, styleEnd = 0;
      uint16_t id = 0;
      if (!Content(r_, styles, i, at, styleEnd, id)) return false;
      StyleSheet &st = t_.styles[s_.styles];
      st = StyleSheet{};
      st.name = readName(styleEnd, st.nameLength);
      st.parentName = readName(styleEnd, st.parentLength);
      uint16_t follow = 0;
      readName(styleEnd, follow);  // the follow style's name, kept for nothing
      s_.nameBytes -= follow;
      st.family = ReadU16(r_);
      ReadU16(r_);  // mask
      uint16_t help = 0;
      readName(styleEnd, help);
      s_.nameBytes -= help;
      ReadU32(r_);  // help id
      st.parent = kNoStyle;
      st.firstEntry = s_.entries;
      st.entryCount = readItemSet(styleEnd);
      ++s_.styles;
    }
    // parents by name, within the family
    for (uint32_t i = 0; i < s_.styles; ++i) {
      StyleSheet &st = t_.styles[i];
      if (st.parentLength > 0)
        st.parent = FindStyle(t_, s_, t_.names + st.parentName, st.parentLength, st.family);
    }
    return true;
  }

  StreamReader &r_;
  AttributeState &s_;
  AttributeTables &t_;
  bool text_ = false;
  uint16_t version_ = 0;
};

}  // namespace

uint16_t NewestWhich(uint16_t stored, bool textPool, uint16_t version) {
  uint32_t w = stored;
  for (uint8_t v = static_cast<uint8_t>(version + 1); v <= kNewestVersion && v > version; ++v) {
    bool mapped = false;
    for (const MapRun &m : kMaps) {
      if (m.version != v || m.text != textPool || w < m.first || w > m.last) continue;
      w = static_cast<uint32_t>(static_cast<int32_t>(w) + m.shift);
      mapped = true;
      break;
    }
    if (!mapped) break;  // outside the map: kept as it is, as the pools do
  }
  return static_cast<uint16_t>(w);
}

const PoolItem *FindPoolItem(const AttributeTables &t, const AttributeState &s, uint16_t w,
                             uint16_t id) {
  const PoolItem *first = t.items;
  const PoolItem *last = t.items + s.sortedItems;
  const PoolItem *p =
      std::lower_bound(first, last, std::pair<uint16_t, uint16_t>{w, id},
                       [](const PoolItem &a, std::pair<uint16_t, uint16_t> key) {
                         return a.which != key.first ? a.which < key.first : a.id < key.second;
                       });
  if (p == last || p->which != w || p->id != id) return nullptr;
  return p;
}

const PoolItem *LookUpPoolItem(const AttributeTables &t, AttributeState &s, uint16_t w,
                               uint16_t id) {
  FoundItem &f = s.found[(w * 31u + id) % kFoundItemPlaces];
  if (!f.filled || f.which != w || f.id != id) {
    const PoolItem *p = FindPoolItem(t, s, w, id);
    f = {w, id, p != nullptr ? static_cast<uint32_t>(p - t.items) : kNoItem, true};
  }
  return f.item != kNoItem ? t.items + f.item : nullptr;
}

uint32_t FindStyle(const AttributeTables &t, const AttributeState &s, const char *name,
                   uint32_t length, uint16_t family) {
  for (uint32_t i = 0; i < s.styles; ++i) {
    const StyleSheet &st = t.styles[i];
    if (st.family == family && st.nameLength == length &&
        std::memcmp(t.names + st.name, name, length) == 0)
      return i;
  }
  return kNoStyle;
}

namespace {

/// The item an entry names, as a look keeps it.
const PoolItem *EntryItem(const AttributeTables &t, const SetEntry &e) {
  if (e.item == kNoItem) return nullptr;  // the set says "none"
  const PoolItem &item = t.items[e.item];
  return item.decoded ? &item : nullptr;
}

/// Lays entries over the slots `named` does not hold yet, and adds theirs.
void Lay(const AttributeTables &t, const SetEntry *entries, uint32_t count, ResolvedLook &look,
         uint64_t &named) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t slot = LookSlot(entries[k].which);
    if (slot >= kLookSlots || (named >> slot & 1u) != 0) continue;
    named |= uint64_t{1} << slot;
    look.items[slot] = EntryItem(t, entries[k]);
  }
}

static_assert(kLookSlots <= 64, "the slots named are kept in one 64-bit word");

void LayStyle(const AttributeTables &t, const AttributeState &s, uint32_t style, ResolvedLook &look,
              uint64_t &named) {
  for (uint32_t depth = 0; style < s.styles && depth < kMaxStyleDepth; ++depth) {
    const StyleSheet &st = t.styles[style];
    Lay(t, t.entries + st.firstEntry, st.entryCount, look, named);
    style = st.parent;
  }
}

bool SameKey(const LookKey &a, const LookKey &b) {
  for (uint32_t i = 0; i < kObjectSets; ++i)
    if (a.sets[i] != b.sets[i]) return false;
  return a.styles[0] == b.styles[0] && a.styles[1] == b.styles[1];
}

}  // namespace

void OverlaySet(const AttributeTables &t, const PoolItem *set, ResolvedLook &look) {
  if (set == nullptr || !set->isSet || !set->decoded) return;
  OverlayEntries(t, t.entries + set->v[0], static_cast<uint32_t>(set->v[1]), look);
}

void OverlayEntries(const AttributeTables &t, const SetEntry *entries, uint32_t count,
                    ResolvedLook &look) {
  uint64_t named = 0;
  Lay(t, entries, count, look, named);
}

const ResolvedLook &ResolveLook(const AttributeTables &t, AttributeState &s,
                                const PoolItem *const (&sets)[kObjectSets], uint32_t style,
                                uint32_t second) {
  // One key for one look: a style sheet that is none, or the first again,
  // adds nothing.
  if (style >= s.styles) style = kNoStyle;
  if (second >= s.styles || second == style) second = kNoStyle;
  if (style == kNoStyle) {
    style = second;
    second = kNoStyle;
  }
  LookKey key{};
  for (uint32_t i = 0; i < kObjectSets; ++i) key.sets[i] = sets[i];
  key.styles[0] = style;
  key.styles[1] = second;
  const uint32_t cached = s.cachedLooks < kLookCacheEntries ? s.cachedLooks : kLookCacheEntries;
  for (uint32_t i = 0; i < cached; ++i)
    if (SameKey(s.looks[i].key, key)) return s.looks[i].look;
  uint32_t at = s.nextLook;
  if (at >= kLookCacheEntries) at = 0;
  s.nextLook = at + 1;
  if (s.cachedLooks < kLookCacheEntries) ++s.cachedLooks;
  s.looks[at].key = key;
  ResolvedLook &out = s.looks[at].look;
  uint64_t named = 0;
  for (const PoolItem *set : sets)
    if (set != nullptr && set->isSet && set->decoded)
      Lay(t, t.entries + set->v[0], static_cast<uint32_t>(set->v[1]), out, named);
  LayStyle(t, s, style, out, named);
  LayStyle(t, s, second, out, named);
  for (uint32_t slot = 0; slot < kLookSlots; ++slot)
    if ((named >> slot & 1u) == 0) out.items[slot] = s.defaults[slot];
  return out;
}

void ReadAttributeTables(StreamReader &style, AttributeState &state, AttributeTables &tables) {
  TableReader(style, state, tables).read();
  // The tables stay as they are from here: each kept id's default is found once.
  for (const LookSlotRun &r : kLookSlotRuns) {
    for (uint32_t w = r.first; w <= r.last; ++w) {
      const PoolItem *d = FindPoolItem(tables, state, static_cast<uint16_t>(w), kDefaultSurrogate);
      state.defaults[r.slot + (w - r.first)] = d != nullptr && d->decoded ? d : nullptr;
    }
  }
}

}  // namespace sdd
