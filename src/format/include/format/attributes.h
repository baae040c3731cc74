// SPDX-License-Identifier: Apache-2.0
// Attributes: the two item pools and the style sheets of "SfxStyleSheets",
// read once per document into fixed tables, and the look of an object, a
// paragraph or a run of text resolved through them (its own items over its
// style sheet's, over the style's parents, over the pools' defaults).
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

/// Caps of the tables; a document that needs more keeps what fitted and
/// gets a warning (SDD_XWARN_ATTRIBUTES_CAPPED).
inline constexpr uint32_t kMaxPoolItems = 8192;    // stored, default and direct items
inline constexpr uint32_t kMaxSetEntries = 16384;  // entries of set items and style sheets
inline constexpr uint32_t kMaxStyles = 1024;
inline constexpr uint32_t kMaxNameBytes = 65536;  // style, font and item names
/// Entries one item set (a set item's, a style sheet's) may hold.
inline constexpr uint32_t kMaxEntriesPerSet = 512;
/// Parents followed from one style sheet (a parent chain may loop).
inline constexpr uint32_t kMaxStyleDepth = 16;
/// Item arrays of one pool, and items of one array.
inline constexpr uint32_t kMaxArrays = 1024;
inline constexpr uint32_t kMaxArrayItems = 8192;

inline constexpr uint32_t kNoItem = 0xFFFFFFFFu;
inline constexpr uint32_t kNoStyle = 0xFFFFFFFFu;
/// Surrogates with a meaning of their own.
inline constexpr uint16_t kDefaultSurrogate = 0xFFFE;  // the pool's default
inline constexpr uint16_t kNullSurrogate = 0xFFF0;     // "no item" in a set
inline constexpr uint16_t kDirectSurrogate = 0xFFFF;   // the item stored in place

/// Which ids, as the newest pool version (4) numbers them; older documents'
/// ids are mapped to these when read.
namespace which {
inline constexpr uint16_t kLineStyle = 1000, kLineDash = 1001, kLineWidth = 1002, kLineColor = 1003,
                          kLineStart = 1004, kLineEnd = 1005, kLineStartWidth = 1006,
                          kLineEndWidth = 1007, kLineStartCenter = 1008, kLineEndCenter = 1009,
                          kLineTransparency = 1010, kSetLine = 1017;
inline constexpr uint16_t kFillStyle = 1018, kFillColor = 1019, kFillGradient = 1020,
                          kFillHatch = 1021, kFillBitmap = 1022, kFillTransparency = 1023,
                          kSetFill = 1047, kSetText = 1066;
inline constexpr uint16_t kShadow = 1067, kShadowColor = 1068, kShadowDx = 1069, kShadowDy = 1070,
                          kShadowTransparency = 1071, kSetShadow = 1079;
inline constexpr uint16_t kSetOutliner = 1096, kCornerRadius = 1097, kMinFrameHeight = 1098,
                          kAutoGrowHeight = 1099, kFitToSize = 1100, kInsetLeft = 1101,
                          kInsetRight = 1102, kInsetTop = 1103, kInsetBottom = 1104,
                          kVerticalAnchor = 1105, kAutoGrowWidth = 1109, kHorizontalAnchor = 1110,
                          kSetMisc = 1126;
inline constexpr uint16_t kBullet = 3999, kBulletState = 3996, kOutlineIndents = 3997,
                          kOutlineLevel = 3998, kIndents = 4000, kSpacing = 4001,
                          kLineSpacing = 4002, kAlign = 4003, kColor = 4005, kFont = 4006,
                          kFontHeight = 4007, kWeight = 4009, kUnderline = 4010, kStrikeout = 4011,
                          kPosture = 4012, kContour = 4013, kShadowed = 4014;
/// A graphic object's item set and its crop (top, left, right, bottom as
/// stored).
inline constexpr uint16_t kGraphicCrop = 1238, kSetGraphic = 1243;
/// The text pool's ids begin here (in every version); the graphic pool's
/// lie below.
inline constexpr uint16_t kFirstTextId = 3989;
}  // namespace which

/// One item with its values decoded by its which id (attributes.cpp says
/// which word holds what).
struct PoolItem {
  uint16_t which;  // newest-version id
  uint16_t id;     // surrogate; kDefaultSurrogate, kDirectSurrogate
  uint32_t name;   // offset of its name in AttributeTables::names
  uint16_t nameLength;
  uint8_t decoded;  // the values are known
  uint8_t isSet;    // a set item: v[0] first entry, v[1] entry count
  int32_t v[10];
};

/// An entry of an item set: the item it names, or kNoItem for a set that
/// says the item is not there.
struct SetEntry {
  uint16_t which;
  uint16_t reserved;
  uint32_t item;
};

struct StyleSheet {
  uint32_t name;
  uint16_t nameLength;
  uint16_t family;
  uint32_t parentName;
  uint16_t parentLength;
  uint16_t reserved;
  uint32_t parent;  // index of the parent, kNoStyle
  uint32_t firstEntry, entryCount;
};

/// The tables, valid below AttributeState's counts, so they need no
/// clearing when a document opens.
struct AttributeTables {
  PoolItem items[kMaxPoolItems];
  SetEntry entries[kMaxSetEntries];
  StyleSheet styles[kMaxStyles];
  char names[kMaxNameBytes];
};

/// The ids a look is resolved for, in runs of consecutive ids, each id
/// with a slot of its own: line, fill, shadow, text frame, the graphic's
/// crop, paragraph and characters.
struct LookSlotRun {
  uint16_t first, last;
  uint8_t slot;  // the slot of `first`
};
inline constexpr LookSlotRun kLookSlotRuns[] = {{1000, 1010, 0},  {1018, 1023, 11},
                                                {1067, 1071, 17}, {1097, 1110, 22},
                                                {1238, 1238, 36}, {3996, 4014, 37}};
inline constexpr uint32_t kLookSlots = 56;
/// The slot of `w`, or kLookSlots for an id no look keeps.
constexpr uint32_t LookSlot(uint16_t w) {
  for (const LookSlotRun &r : kLookSlotRuns)
    if (w >= r.first && w <= r.last) return r.slot + static_cast<uint32_t>(w - r.first);
  return kLookSlots;
}

/// A look resolved for every kept id at once: the item each resolves to,
/// null where nothing is known (no item, "none", or values not decoded).
struct ResolvedLook {
  const PoolItem *items[kLookSlots];
  const PoolItem *get(uint16_t w) const {
    const uint32_t slot = LookSlot(w);
    return slot < kLookSlots ? items[slot] : nullptr;
  }
};

/// An object's set items (line, fill, text, shadow, outliner, misc), as
/// its attribute record names them.
inline constexpr uint32_t kObjectSets = 6;

/// What a cached look was resolved from: an object's sets over up to two
/// style sheets (each with its parents), kNoStyle where there is none.
struct LookKey {
  const PoolItem *sets[kObjectSets];
  uint32_t styles[2];
};

/// Pool items found by (which, surrogate), kept per document in a table
/// of this many places, each pair in the place its hash gives: objects and
/// runs name the same few items again and again, each a search of the
/// sorted items.
inline constexpr uint32_t kFoundItemPlaces = 64;
struct FoundItem {
  uint16_t which, id;
  uint32_t item;  // its index, kNoItem for none
  bool filled;
};

/// Looks kept per document: each object resolved its sets and style sheets
/// again for itself and for every run boundary of its text, while a deck
/// uses a handful of them. Past the cap the oldest is resolved over.
inline constexpr uint32_t kLookCacheEntries = 16;
struct CachedLook {
  LookKey key;
  ResolvedLook look;
};

/// Part of the document state: zero when a document opens.
struct AttributeState {
  bool usable;     // pools were read; resolution may look things up
  bool failed;     // "SfxStyleSheets" holds pools that could not be read whole
  bool warned;     // the warning about it went out
  uint8_t capped;  // the first cap reached (SDD_XWARN_ATTRIBUTES_CAPPED's detail)
  uint32_t failedAt;
  // the pools' loading versions: the drawing stream's ids are numbered by them
  uint16_t graphicVersion, textVersion;
  uint32_t items;        // items[0 .. items)
  uint32_t sortedItems;  // items[0 .. sortedItems) are sorted by which and id
  uint32_t entries, styles, nameBytes;
  // each kept id's pool default (null: none, or not decoded), once the
  // tables are read
  const PoolItem *defaults[kLookSlots];
  CachedLook looks[kLookCacheEntries];  // looks[0 .. cachedLooks)
  FoundItem found[kFoundItemPlaces];
  uint32_t cachedLooks, nextLook;
};

/// Reads the pools and style sheets from the start of `style`. Leaves the
/// reader's position unspecified. Never fails: what cannot be read is left
/// out and recorded in `state`.
void ReadAttributeTables(StreamReader &style, AttributeState &state, AttributeTables &tables);

/// Maps an id as stored by a pool of loading version `version` to the
/// newest version's; ids outside the pool's tables stay as they are.
uint16_t NewestWhich(uint16_t stored, bool textPool, uint16_t version);

/// The pool item (which, id), or null.
const PoolItem *FindPoolItem(const AttributeTables &t, const AttributeState &s, uint16_t which,
                             uint16_t id);
/// FindPoolItem, once the tables are read (`s.usable`), through the
/// document's table of items found.
const PoolItem *LookUpPoolItem(const AttributeTables &t, AttributeState &s, uint16_t which,
                               uint16_t id);
/// The style sheet of this name and family, or kNoStyle.
uint32_t FindStyle(const AttributeTables &t, const AttributeState &s, const char *name,
                   uint32_t length, uint16_t family);

/// The look of `sets` over `style`'s items and its parents', then
/// `second`'s and its parents', then the pools' defaults: each id takes the
/// item of the first of them that names it. Kept in the document's cache;
/// the look returned stays as it is until the next call.
const ResolvedLook &ResolveLook(const AttributeTables &t, AttributeState &s,
                                const PoolItem *const (&sets)[kObjectSets], uint32_t style,
                                uint32_t second);

/// Lays `count` entries over `look`: an id they name takes the item of the
/// first entry that names it (none for one that names no item), the others
/// keep theirs.
void OverlayEntries(const AttributeTables &t, const SetEntry *entries, uint32_t count,
                    ResolvedLook &look);

/// A set item's entries laid over `look` (nothing for an item that is no
/// decoded set).
void OverlaySet(const AttributeTables &t, const PoolItem *set, ResolvedLook &look);

}  // namespace sdd
