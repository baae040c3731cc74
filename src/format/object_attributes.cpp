// SPDX-License-Identifier: Apache-2.0
// An object's and a paragraph's attributes, resolved and sent.
#include "format/object_attributes.h"

#include <cstring>

#include "io/stream_reader.h"
#include "sink/frames.h"
#include "sink/host_sink.h"

namespace sdd {
namespace {

// The set items an attribute record names, in stored order; records of
// version 4 and older stop after the fourth, version 5 after the fifth.
constexpr uint16_t kObjectSetIds[kObjectSets] = {which::kSetLine,     which::kSetFill,
                                                 which::kSetText,     which::kSetShadow,
                                                 which::kSetOutliner, which::kSetMisc};
// Record versions below this keep 2 bytes in front of each surrogate and
// a character-set word behind the style's family.
constexpr uint16_t kCompactVersion = 11;
constexpr uint16_t kFourSetsBelow = 5;
constexpr uint16_t kFiveSetsBelow = 6;

/// A record with a name behind it, as one block.
template <typename Record>
struct Named {
  // SendNamed sends both members from one address, so the name has to lie directly behind the
  // record. It does, because a char array needs no padding in front of it.
  Record record;
  char name[SDD_XNAME_MAX];
};

// Sends the record and the first length bytes of the name. The rest of the array stays out of the
// block, so callers may leave it unset.
template <typename Record>
void SendNamed(const HostSink &sink, uint32_t id, const Named<Record> &n, uint32_t length) {
  OutVectorItem(sink, id, static_cast<uint32_t>(sizeof(Record) + length), &n);
}

/// A counted string at the reader's place, kept up to SDD_XNAME_MAX bytes.
uint32_t ReadCounted(StreamReader &r, char *out) {
  const uint16_t n = ReadU16(r);
  // This value gives an empty string and moves the reader no further than the count itself.
  if (n == kEndU16) return 0;
  const uint32_t kept = n < SDD_XNAME_MAX ? n : SDD_XNAME_MAX;
  if (r.remaining >= static_cast<int32_t>(n)) {
    // all of it buffered: no read can meet the end
    std::memcpy(out, r.cursor, kept);
    // The reader moves by the full count, not by the kept part, so it stands behind the string
    // even when the name was shortened. Cursor and remaining have to change together.
    r.cursor += n;
    r.remaining -= n;
    return kept;
  }
  // The slow path, for a string the buffer holds only in part. A name the stream cuts short counts
  // as no name, so half a name is never looked up as a style.
  const EndWatch watch(r);
  for (uint32_t i = 0; i < kept; ++i) out[i] = static_cast<char>(ReadU8(r));
  Skip(r, static_cast<int32_t>(n - kept));
  return watch.hit() ? 0 : kept;
}

/// An item stored in the drawing stream by which id and surrogate, as the
/// text pool numbers them.
SetEntry TextEntry(const AttributeContext &ac, uint16_t stored, uint16_t surrogate) {
  // The two id ranges are renumbered by different pools' versions: ids from kFirstTextId on by the
  // text pool's, lower ones by the graphic pool's.
  const bool text = stored >= which::kFirstTextId;
  const uint16_t w =
      NewestWhich(stored, text, text ? ac.state.textVersion : ac.state.graphicVersion);
  SetEntry e{w, 0, kNoItem};
  // A null surrogate keeps kNoItem and reserved 0, just like an item that is not found.
  // ReadParagraphLook tells the two apart by looking at the surrogate again.
  if (surrogate == kNullSurrogate) return e;
  const PoolItem *p = LookUpPoolItem(ac.tables, ac.state, w, surrogate);
  // The entry keeps an index into tables.items, not a pointer; ItemOf turns it back into an item.
  e.item = p != nullptr ? static_cast<uint32_t>(p - ac.tables.items) : kNoItem;
  e.reserved = p != nullptr ? 1 : 0;  // 0: nothing known (an entry the chain passes over)
  return e;
}

/// Where a record's values come from: a resolved look.
struct Lookup {
  const AttributeContext &ac;
  // Held by reference, so the look must outlive the Lookup and must not be resolved anew while the
  // Lookup is in use.
  const ResolvedLook &look;
  const PoolItem *get(uint16_t w) const { return look.get(w); }
  // Writes out only when the item is there. Callers set the matching present bit on true, which
  // lets a host tell a stored 0 from a value that is missing. The overload below does the same for
  // signed fields.
  bool word(uint16_t w, int k, uint32_t &out) const {
    const PoolItem *p = get(w);
    if (p == nullptr) return false;
    out = static_cast<uint32_t>(p->v[k]);
    return true;
  }
  bool word(uint16_t w, int k, int32_t &out) const {
    const PoolItem *p = get(w);
    if (p == nullptr) return false;
    out = p->v[k];
    return true;
  }
};

/// The item a set entry names, as a look takes it (null: none, or its
/// values not known).
const PoolItem *ItemOf(const AttributeTables &t, const SetEntry &e) {
  if (e.item == kNoItem) return nullptr;
  const PoolItem &item = t.items[e.item];
  // An item whose values were not decoded is treated as absent, so its v[] is not read.
  return item.decoded ? &item : nullptr;
}

/// The character items a text style holds, one bit each; 0 for others.
uint32_t TextItemBit(uint16_t w) {
  using namespace which;
  // These bits are private to SendTextStyleAt, which marks in them the items it has already
  // settled. They need to be distinct but are not the SDD_XTEXT flags. An id that yields 0 makes
  // its run be passed over.
  switch (w) {
    case kFont:
      return 1u << 0;
    case kFontHeight:
      return 1u << 1;
    case kWeight:
      return 1u << 2;
    case kPosture:
      return 1u << 3;
    case kUnderline:
      return 1u << 4;
    case kStrikeout:
      return 1u << 5;
    case kColor:
      return 1u << 6;
    case kShadowed:
      return 1u << 7;
    case kContour:
      return 1u << 8;
    default:
      return 0;
  }
}

/// Sets what character item `w` (one TextItemBit knows) says into the
/// record, or takes it out when `item` is null.
void SetTextItem(const AttributeTables &t, uint16_t w, const PoolItem *item, TextStyleRecord &r) {
  using namespace which;
  SddXTextStyle &s = r.style;
  // Dereferences item, so each case below tests for null before calling it.
  const auto word = [item] { return static_cast<uint32_t>(item->v[0]); };
  switch (w) {
    case kFont:
      // Each case first clears its flag and values, then fills them from the item. An item taken
      // out thus leaves the same zeros as one that was never set, which the byte comparison in
      // SendTextStyleAt relies on.
      s.present &= ~SDD_XTEXT_FONT;
      s.fontFamily = s.fontPitch = s.fontCharset = s.nameLength = 0;
      if (item == nullptr) return;
      s.present |= SDD_XTEXT_FONT;
      s.fontFamily = static_cast<uint32_t>(item->v[0]);
      s.fontPitch = static_cast<uint32_t>(item->v[1]);
      s.fontCharset = static_cast<uint32_t>(item->v[2]);
      s.nameLength = item->nameLength;
      // The name is copied without a terminator; nameLength alone says where it ends, and it must
      // fit the record's name array.
      std::memcpy(r.name, t.names + item->name, item->nameLength);
      return;
    case kFontHeight:
      s.present &= ~SDD_XTEXT_SIZE;
      s.size = s.sizePercent = 0;
      if (item == nullptr) return;
      s.present |= SDD_XTEXT_SIZE;
      s.size = static_cast<uint32_t>(item->v[0]);
      s.sizePercent = static_cast<uint32_t>(item->v[1]);
      return;
    case kWeight:
      s.present &= ~SDD_XTEXT_WEIGHT;
      s.weight = item != nullptr ? word() : 0;
      if (item != nullptr) s.present |= SDD_XTEXT_WEIGHT;
      return;
    case kPosture:
      s.present &= ~SDD_XTEXT_POSTURE;
      s.posture = item != nullptr ? word() : 0;
      if (item != nullptr) s.present |= SDD_XTEXT_POSTURE;
      return;
    case kUnderline:
      s.present &= ~SDD_XTEXT_UNDERLINE;
      s.underline = item != nullptr ? word() : 0;
      if (item != nullptr) s.present |= SDD_XTEXT_UNDERLINE;
      return;
    case kStrikeout:
      s.present &= ~SDD_XTEXT_STRIKEOUT;
      s.strikeout = item != nullptr ? word() : 0;
      if (item != nullptr) s.present |= SDD_XTEXT_STRIKEOUT;
      return;
    case kColor:
      s.present &= ~SDD_XTEXT_COLOR;
      s.color = item != nullptr ? word() : 0;
      if (item != nullptr) s.present |= SDD_XTEXT_COLOR;
      return;
    case kShadowed:
      s.present &= ~SDD_XTEXT_SHADOW;
      // Shadow and outline share the effects word, so each clears just its own bit. The present
      // bit says the item is known and the effect bit that it is on: a shadow switched off
      // explicitly has the first without the second.
      s.effects &= ~SDD_XEFFECT_SHADOW;
      if (item == nullptr) return;
      s.present |= SDD_XTEXT_SHADOW;
      if (word() != 0) s.effects |= SDD_XEFFECT_SHADOW;
      return;
    case kContour:
      s.present &= ~SDD_XTEXT_OUTLINE;
      s.effects &= ~SDD_XEFFECT_OUTLINE;
      if (item == nullptr) return;
      s.present |= SDD_XTEXT_OUTLINE;
      if (word() != 0) s.effects |= SDD_XEFFECT_OUTLINE;
      return;
    default:
      return;
  }
}

/// The text style a look gives.
void TextStyleOf(const Lookup &l, TextStyleRecord &r) {
  using namespace which;
  // Resets the fixed part only. The name behind it keeps its old bytes, which do not count because
  // nameLength is 0 until a font is found.
  r.style = SddXTextStyle{};
  SddXTextStyle &s = r.style;
  if (const PoolItem *f = l.get(kFont)) {
    s.present |= SDD_XTEXT_FONT;
    s.fontFamily = static_cast<uint32_t>(f->v[0]);
    s.fontPitch = static_cast<uint32_t>(f->v[1]);
    s.fontCharset = static_cast<uint32_t>(f->v[2]);
    s.nameLength = f->nameLength;
    std::memcpy(r.name, l.ac.tables.names + f->name, f->nameLength);
  }
  if (const PoolItem *h = l.get(kFontHeight)) {
    s.present |= SDD_XTEXT_SIZE;
    s.size = static_cast<uint32_t>(h->v[0]);
    s.sizePercent = static_cast<uint32_t>(h->v[1]);
  }
  if (l.word(kWeight, 0, s.weight)) s.present |= SDD_XTEXT_WEIGHT;
  if (l.word(kPosture, 0, s.posture)) s.present |= SDD_XTEXT_POSTURE;
  if (l.word(kUnderline, 0, s.underline)) s.present |= SDD_XTEXT_UNDERLINE;
  if (l.word(kStrikeout, 0, s.strikeout)) s.present |= SDD_XTEXT_STRIKEOUT;
  if (l.word(kColor, 0, s.color)) s.present |= SDD_XTEXT_COLOR;
  uint32_t flag = 0;
  if (l.word(kShadowed, 0, flag)) {
    s.present |= SDD_XTEXT_SHADOW;
    if (flag != 0) s.effects |= SDD_XEFFECT_SHADOW;
  }
  if (l.word(kContour, 0, flag)) {
    s.present |= SDD_XTEXT_OUTLINE;
    if (flag != 0) s.effects |= SDD_XEFFECT_OUTLINE;
  }
}

/// An object's look: its sets over its style sheet (as ResolveLook keeps
/// it: until the next look is resolved).
const ResolvedLook &ObjectLookOf(const AttributeContext &ac, const ObjectLook &o) {
  // The last argument is the second style sheet to fall back on. An object by itself has none,
  // whereas SendParagraphStyle passes the object's style there.
  return ResolveLook(ac.tables, ac.state, o.sets, o.style, kNoStyle);
}

/// An arrowhead's polygon, read from where its item keeps it.
void SendArrow(const AttributeContext &ac, const PoolItem *arrow, uint32_t end) {
  // The item's v[0] is the number of points and v[3] the place in the style stream where they
  // start. Without points or without that stream there is no polygon to send.
  if (arrow == nullptr || arrow->v[0] <= 0 || ac.style == nullptr) return;
  // Record and coordinates form one block, so that it can be sent with just the points in use:
  // three points add 24 bytes behind the record.
  struct {
    SddXArrow record;
    int32_t xy[2 * SDD_XARROW_MAX_POINTS];
  } out{};
  const auto stored = static_cast<uint32_t>(arrow->v[0]);
  // Longer polygons are cut to the array's size. The record carries both n and the stored count,
  // so a host can see that points are missing.
  const uint32_t n = stored < SDD_XARROW_MAX_POINTS ? stored : SDD_XARROW_MAX_POINTS;
  StreamReader &r = *ac.style;
  // This moves the shared style reader and does not put it back, so whoever reads from that stream
  // next has to seek first.
  SeekTo(r, static_cast<uint32_t>(arrow->v[3]));
  const EndWatch watch(r);
  for (uint32_t i = 0; i < n; ++i) {
    out.xy[2 * i] = static_cast<int32_t>(ReadU32(r));
    out.xy[2 * i + 1] = static_cast<int32_t>(ReadU32(r));
    // Read to keep in step: a stored point takes 12 bytes, of which the 8 of its coordinates are
    // sent.
    ReadU32(r);  // the point's flags
  }
  // A polygon that runs into the end of the stream is dropped whole, not sent in part.
  if (watch.hit()) return;
  // The first field is 0 for the arrow at the line's start and 1 for the one at its end, as
  // SendLine passes them.
  out.record = {end, n, stored, 0};
  OutVectorItem(ac.sink, SDD_XITEM_ARROW, static_cast<uint32_t>(sizeof out.record + 8 * n), &out);
}

// Collects the line items that the look has into one record, with a present bit for each; fields
// without their bit stay 0. The arrows' polygons follow as blocks of their own.
void SendLine(const AttributeContext &ac, const Lookup &l) {
  using namespace which;
  SddXLineStyle s{};
  if (l.word(kLineStyle, 0, s.style)) s.present |= SDD_XLINE_STYLE;
  if (l.word(kLineWidth, 0, s.width)) s.present |= SDD_XLINE_WIDTH;
  if (l.word(kLineColor, 0, s.color)) s.present |= SDD_XLINE_COLOR;
  if (l.word(kLineTransparency, 0, s.transparency)) s.present |= SDD_XLINE_TRANSPARENCY;
  if (const PoolItem *d = l.get(kLineDash)) {
    s.present |= SDD_XLINE_DASH;
    s.dashStyle = static_cast<uint32_t>(d->v[0]);
    s.dots = static_cast<uint32_t>(d->v[1]);
    s.dotLength = static_cast<uint32_t>(d->v[2]);
    s.dashes = static_cast<uint32_t>(d->v[3]);
    s.dashLength = static_cast<uint32_t>(d->v[4]);
    s.dashDistance = static_cast<uint32_t>(d->v[5]);
  }
  if (const PoolItem *a = l.get(kLineStart)) {
    s.present |= SDD_XLINE_START;
    // This is the stored point count, not cut to SDD_XARROW_MAX_POINTS as the arrow block's own
    // count is.
    s.startPoints = static_cast<uint32_t>(a->v[0]);
    s.startBoxWidth = a->v[1];
    s.startBoxHeight = a->v[2];
  }
  if (const PoolItem *a = l.get(kLineEnd)) {
    s.present |= SDD_XLINE_END;
    s.endPoints = static_cast<uint32_t>(a->v[0]);
    s.endBoxWidth = a->v[1];
    s.endBoxHeight = a->v[2];
  }
  if (l.word(kLineStartWidth, 0, s.startWidth)) s.present |= SDD_XLINE_START_WIDTH;
  if (l.word(kLineEndWidth, 0, s.endWidth)) s.present |= SDD_XLINE_END_WIDTH;
  if (l.word(kLineStartCenter, 0, s.startCentered)) s.present |= SDD_XLINE_START_CENTER;
  if (l.word(kLineEndCenter, 0, s.endCentered)) s.present |= SDD_XLINE_END_CENTER;
  // An arrow item sets its bit above, so a polygon is never sent without a line style in front of
  // it.
  if (s.present != 0) OutVectorItem(ac.sink, SDD_XITEM_LINE_STYLE, sizeof s, &s);
  SendArrow(ac, l.get(kLineStart), 0);
  SendArrow(ac, l.get(kLineEnd), 1);
}

// Kept apart from the sending because ResolveObjectFill needs the same values returned without any
// output.
SddXFillStyle FillOf(const Lookup &l) {
  using namespace which;
  SddXFillStyle s{};
  if (l.word(kFillStyle, 0, s.style)) s.present |= SDD_XFILL_STYLE;
  if (l.word(kFillColor, 0, s.color)) s.present |= SDD_XFILL_COLOR;
  if (l.word(kFillTransparency, 0, s.transparency)) s.present |= SDD_XFILL_TRANSPARENCY;
  if (const PoolItem *g = l.get(kFillGradient)) {
    s.present |= SDD_XFILL_GRADIENT;
    s.gradientKind = static_cast<uint32_t>(g->v[0]);
    s.gradientFrom = static_cast<uint32_t>(g->v[1]);
    s.gradientTo = static_cast<uint32_t>(g->v[2]);
    s.gradientAngle = static_cast<uint32_t>(g->v[3]);
    s.gradientBorder = static_cast<uint32_t>(g->v[4]);
    s.gradientCenterX = static_cast<uint32_t>(g->v[5]);
    s.gradientCenterY = static_cast<uint32_t>(g->v[6]);
    s.gradientFromIntensity = static_cast<uint32_t>(g->v[7]);
    s.gradientToIntensity = static_cast<uint32_t>(g->v[8]);
    s.gradientSteps = static_cast<uint32_t>(g->v[9]);
  }
  if (const PoolItem *h = l.get(kFillHatch)) {
    s.present |= SDD_XFILL_HATCH;
    s.hatchKind = static_cast<uint32_t>(h->v[0]);
    s.hatchColor = static_cast<uint32_t>(h->v[1]);
    s.hatchDistance = h->v[2];
    s.hatchAngle = static_cast<uint32_t>(h->v[3]);
  }
  // For a bitmap fill only its presence is told; none of the item's values are passed on.
  if (l.get(kFillBitmap) != nullptr) s.present |= SDD_XFILL_BITMAP;
  return s;
}

void SendFill(const AttributeContext &ac, const Lookup &l) {
  const SddXFillStyle s = FillOf(l);
  if (s.present != 0) OutVectorItem(ac.sink, SDD_XITEM_FILL_STYLE, sizeof s, &s);
}

void SendShadow(const AttributeContext &ac, const Lookup &l) {
  using namespace which;
  SddXShadow s{};
  if (l.word(kShadow, 0, s.on)) s.present |= SDD_XSHADOW_ON;
  if (l.word(kShadowColor, 0, s.color)) s.present |= SDD_XSHADOW_COLOR;
  // The offset counts only when both parts are known. With dx alone, s.dx is filled but the bit
  // stays clear, so the bit decides, not the value.
  if (l.word(kShadowDx, 0, s.dx) && l.word(kShadowDy, 0, s.dy)) s.present |= SDD_XSHADOW_OFFSET;
  if (l.word(kShadowTransparency, 0, s.transparency)) s.present |= SDD_XSHADOW_TRANSPARENCY;
  if (s.present != 0) OutVectorItem(ac.sink, SDD_XITEM_SHADOW, sizeof s, &s);
}

void SendTextFrame(const AttributeContext &ac, const Lookup &l) {
  using namespace which;
  SddXTextFrame s{};
  if (l.word(kVerticalAnchor, 0, s.verticalAnchor)) s.present |= SDD_XFRAME_VERTICAL;
  if (l.word(kHorizontalAnchor, 0, s.horizontalAnchor)) s.present |= SDD_XFRAME_HORIZONTAL;
  if (l.word(kInsetLeft, 0, s.insetLeft)) s.present |= SDD_XFRAME_INSET_LEFT;
  if (l.word(kInsetRight, 0, s.insetRight)) s.present |= SDD_XFRAME_INSET_RIGHT;
  if (l.word(kInsetTop, 0, s.insetTop)) s.present |= SDD_XFRAME_INSET_TOP;
  if (l.word(kInsetBottom, 0, s.insetBottom)) s.present |= SDD_XFRAME_INSET_BOTTOM;
  if (l.word(kAutoGrowHeight, 0, s.autoGrowHeight)) s.present |= SDD_XFRAME_AUTOGROW_HEIGHT;
  if (l.word(kAutoGrowWidth, 0, s.autoGrowWidth)) s.present |= SDD_XFRAME_AUTOGROW_WIDTH;
  if (l.word(kFitToSize, 0, s.fitToSize)) s.present |= SDD_XFRAME_FIT;
  if (l.word(kMinFrameHeight, 0, s.minHeight)) s.present |= SDD_XFRAME_MIN_HEIGHT;
  if (s.present != 0) OutVectorItem(ac.sink, SDD_XITEM_TEXT_FRAME, sizeof s, &s);
}

}  // namespace

bool ResolveGraphicCrop(const AttributeContext &ac, const ObjectLook &look, uint16_t surrogate,
                        int32_t (&crop)[4]) {
  if (!ac.on()) return false;
  // the graphic's own set, over the object's sets and style sheet
  ResolvedLook resolved = ObjectLookOf(ac, look);
  // The overlay changes the look it is given, so it works on a copy; the look ObjectLookOf returns
  // is the one ResolveLook keeps.
  OverlaySet(ac.tables, LookUpPoolItem(ac.tables, ac.state, which::kSetGraphic, surrogate),
             resolved);
  const PoolItem *c = resolved.get(which::kGraphicCrop);
  if (c == nullptr) return false;
  // The item stores its first two values the other way round from crop: v of 10, 20, 30, 40 gives
  // crop 20, 10, 30, 40.
  crop[0] = c->v[1];
  crop[1] = c->v[0];
  crop[2] = c->v[2];
  crop[3] = c->v[3];
  return true;
}

void WarnUnreadAttributes(const AttributeContext &ac, uint32_t position) {
  // The flag lives in the shared state, so the warning goes out once, at the first object that
  // asks, and not again for those behind it.
  if (ac.state.warned) return;
  // A failed read takes precedence: when the pools were also capped, the cap is not reported.
  if (ac.state.failed) {
    ac.state.warned = true;
    SendWarning(ac.sink, SDD_XWARN_POOL_UNREADABLE, position, ac.state.failedAt);
  } else if (ac.state.capped != 0) {
    ac.state.warned = true;
    SendWarning(ac.sink, SDD_XWARN_ATTRIBUTES_CAPPED, position, ac.state.capped);
  }
}

namespace {

/// Reads the attribute record at the reader's place into `look` and its
/// style sheet's name into `named` (its length returned; 0 when none or
/// when the record does not hold what it names). Leaves the reader at the
/// record's end.
uint32_t ReadLook(StreamReader &draw, uint16_t version, const AttributeContext &ac,
                  ObjectLook &look, Named<SddXObjectStyle> &named) {
  const uint32_t at = Tell(draw);
  const uint32_t length = ReadU32(draw);
  // The length counts its own four bytes: a record at 1000 with length 40 ends at 1040, and its
  // set entries start at 1004.
  const uint32_t end = at + length;
  const EndWatch watch(draw);
  uint32_t sets = kObjectSets;
  if (version < kFourSetsBelow)
    sets = 4;
  else if (version < kFiveSetsBelow)
    sets = 5;
  // Sets the record does not store keep the default that ObjectLook gives them. The entries take
  // 16 bytes in version 4 (four times 2 + 2), 20 in version 5 and 12 in version 11 (six times 2).
  for (uint32_t i = 0; i < sets; ++i) {
    if (version < kCompactVersion) Skip(draw, 2);
    const uint16_t surrogate = ReadU16(draw);
    look.sets[i] = LookUpPoolItem(ac.tables, ac.state, kObjectSetIds[i], surrogate);
  }
  uint32_t nameLength = ReadCounted(draw, named.name);
  // The family is stored only behind a name that is not empty. Whatever else follows it, such as
  // the older versions' character-set word, is passed over by the SeekTo at the end.
  if (nameLength > 0) named.record.family = ReadU16(draw);
  // Only what lay inside the record counts.
  const bool inside = !watch.hit() && Tell(draw) <= end && length >= 4;
  // Surrogates or a name read from beyond the record belong to something else, so the whole look
  // is reset, not just the part that ran over.
  if (!inside) {
    look = ObjectLook{};
    nameLength = 0;
  } else if (nameLength > 0) {
    // Name and family together pick the style sheet. When none matches, the style is kNoStyle and
    // the name's length is still returned, which lets the caller report it.
    look.style = FindStyle(ac.tables, ac.state, named.name, nameLength,
                           static_cast<uint16_t>(named.record.family));
  }
  // The reader goes to the stated end whatever was read, so the caller finds the object's next
  // record even after a look that was dropped.
  SeekTo(draw, end);
  return nameLength;
}

}  // namespace

void ReadObjectAttributes(StreamReader &draw, uint16_t version, uint32_t position,
                          const AttributeContext &ac, ObjectLook &look, bool rectangle) {
  Named<SddXObjectStyle> named;  // the name's bytes only as far as they go
  named.record = SddXObjectStyle{};
  const uint32_t nameLength = ReadLook(draw, version, ac, look, named);
  if (nameLength > 0) {
    // An unknown style is still sent by name, with found 0 and a warning behind it. The look is
    // then resolved from the object's own sets without it.
    named.record.found = look.style != kNoStyle ? 1 : 0;
    named.record.nameLength = nameLength;
    SendNamed(ac.sink, SDD_XITEM_OBJECT_STYLE, named, nameLength);
    if (look.style == kNoStyle) SendWarning(ac.sink, SDD_XWARN_STYLE_NOT_FOUND, position, 0);
  }
  // Refers to the look ResolveLook keeps, so nothing that resolves another look may be called
  // before the last use of l.
  const Lookup l{ac, ObjectLookOf(ac, look)};
  SendLine(ac, l);
  SendFill(ac, l);
  SendShadow(ac, l);
  SendTextFrame(ac, l);
  // records after version 5 keep a rectangle's corner radius among its
  // items (one the record keeps too comes later, with the geometry)
  SddXCornerRadius r{};
  // A radius of 0 means square corners and is left out, the same as no item.
  if (rectangle && l.word(which::kCornerRadius, 0, r.radius) && r.radius != 0)
    OutVectorItem(ac.sink, SDD_XITEM_CORNER_RADIUS, sizeof r, &r);
}

// Reads the record just as ReadObjectAttributes does and leaves the reader at its end too, but
// sends nothing and gives no warning about a missing style.
SddXFillStyle ResolveObjectFill(StreamReader &draw, uint16_t version, const AttributeContext &ac) {
  ObjectLook look;
  Named<SddXObjectStyle> named;
  named.record = SddXObjectStyle{};
  ReadLook(draw, version, ac, look, named);
  return FillOf(Lookup{ac, ObjectLookOf(ac, look)});
}

// Must take the same bytes that ReadParagraphInPlace skips for unstyled text: a count, that many
// bytes plus 2, then a second count and 6 bytes for each entry. Otherwise the attribute runs
// behind them would be read from the wrong place.
void ReadParagraphLook(StreamReader &draw, const AttributeContext &ac, ParagraphLook &look) {
  look.styleLength = ReadCounted(draw, look.styleName);
  // Unlike in an object's record, the family is stored even when the name is empty.
  look.family = ReadU16(draw);
  look.style = look.styleLength > 0
                   ? FindStyle(ac.tables, ac.state, look.styleName, look.styleLength, look.family)
                   : kNoStyle;
  const uint16_t count = ReadU16(draw);
  const EndWatch watch(draw);
  // The watch ends the loop at the end of the stream, so a damaged count cannot keep it going.
  for (uint32_t i = 0; i < count && !watch.hit(); ++i) {
    const uint16_t stored = ReadU16(draw);
    ReadU16(draw);
    const uint16_t surrogate = ReadU16(draw);
    // Entries beyond the limit are still read, not broken off, because the reader has to end up
    // behind the last one.
    if (look.itemCount >= kMaxParagraphItems) continue;
    const SetEntry e = TextEntry(ac, stored, surrogate);
    // Entries with a null surrogate are kept although they name no item; those whose surrogate the
    // pool does not know are dropped.
    if (e.reserved != 0 || surrogate == kNullSurrogate) look.items[look.itemCount++] = e;
  }
}

void AddAttributeRun(const AttributeContext &ac, ParagraphLook &look, uint16_t item, uint16_t value,
                     uint16_t from, uint16_t to) {
  // A run covers from up to but not including to, so one with equal ends covers no character.
  if (to <= from) return;
  const SetEntry e = TextEntry(ac, item, value);
  if (e.reserved == 0) return;  // an item the pool does not hold (a tab, a field)
  // Tested after the pool lookup, so field and tab runs use up no room and are not counted. The
  // caller turns runsLeft into a warning.
  if (look.runCount >= kMaxAttributeRuns) {
    ++look.runsLeft;
    return;
  }
  look.runs[look.runCount++] = {from, to, e};
}

// Also fills p.text, the style the paragraph's characters start from, so it has to run before the
// first SendTextStyleAt for the paragraph.
void SendParagraphStyle(const AttributeContext &ac, ParagraphLook &p, const ObjectLook &o) {
  using namespace which;
  // The paragraph's own items over the object's sets, over the paragraph's
  // style sheet and then the object's.
  const ResolvedLook &base = ResolveLook(ac.tables, ac.state, o.sets, p.style, o.style);
  ResolvedLook own;  // only for a paragraph with items of its own
  if (p.itemCount > 0) {
    // Copied because the overlay must not change the look that base refers to. Paragraphs without
    // items of their own skip the copy.
    own = base;
    OverlayEntries(ac.tables, p.items, p.itemCount, own);
  }
  // Both choices are lvalues, so l refers to own or base itself and no temporary is made.
  const Lookup l{ac, p.itemCount > 0 ? own : base};
  TextStyleOf(l, p.text);
  Named<SddXParagraphStyle> n;  // the name's bytes only as far as they go
  n.record = SddXParagraphStyle{};
  SddXParagraphStyle &s = n.record;
  if (l.word(kAlign, 0, s.align)) s.present |= SDD_XPARA_ALIGN;
  if (const PoolItem *i = l.get(kIndents)) {
    s.present |= SDD_XPARA_INDENTS;
    // The item's order differs from the record's: left comes from v[3], right from v[1] and the
    // first line from v[2].
    s.leftIndent = i->v[3];
    s.rightIndent = i->v[1];
    s.firstLineIndent = i->v[2];
  }
  if (const PoolItem *sp = l.get(kSpacing)) {
    s.present |= SDD_XPARA_SPACING;
    s.spaceAbove = sp->v[0];
    s.spaceBelow = sp->v[1];
  }
  if (const PoolItem *ls = l.get(kLineSpacing)) {
    s.present |= SDD_XPARA_LINE_SPACING;
    s.lineSpacingPercent = static_cast<uint32_t>(ls->v[0]);
    s.lineSpacingGap = ls->v[1];
    s.lineHeight = ls->v[2];
    s.lineSpacingRule = static_cast<uint32_t>(ls->v[3]);
    s.lineSpacingInter = static_cast<uint32_t>(ls->v[4]);
  }
  if (l.word(kOutlineLevel, 0, s.outlineLevel)) s.present |= SDD_XPARA_OUTLINE_LEVEL;
  if (l.word(kBulletState, 0, s.bulletOn)) s.present |= SDD_XPARA_BULLET_STATE;
  // The name is sent as stored, whether or not FindStyle knew it.
  if (p.styleLength > 0) {
    s.present |= SDD_XPARA_STYLE;
    s.styleFamily = p.family;
    s.nameLength = p.styleLength;
    std::memcpy(n.name, p.styleName, p.styleLength);
  }
  // Sent even when no item is present, unlike the object's blocks, so each styled paragraph has
  // its block.
  SendNamed(ac.sink, SDD_XITEM_PARAGRAPH_STYLE, n, s.nameLength);
  // Depends on the bullet item alone. It is sent even when the bullet state above is off or
  // unknown, so a host has to look at both.
  if (const PoolItem *b = l.get(kBullet)) {
    Named<SddXBullet> bullet{};
    SddXBullet &r = bullet.record;
    r.kind = static_cast<uint32_t>(b->v[0]);
    r.symbol = static_cast<uint32_t>(b->v[1]);
    r.start = static_cast<uint32_t>(b->v[2]);
    r.scale = static_cast<uint32_t>(b->v[3]);
    r.width = b->v[4];
    r.color = static_cast<uint32_t>(b->v[5]);
    r.fontFamily = static_cast<uint32_t>(b->v[6]);
    r.fontCharset = static_cast<uint32_t>(b->v[7]);
    r.nameLength = b->nameLength;
    std::memcpy(bullet.name, ac.tables.names + b->name, b->nameLength);
    SendNamed(ac.sink, SDD_XITEM_BULLET, bullet, r.nameLength);
  }
}

void SendTextStyleAt(const AttributeContext &ac, const ParagraphLook &p, uint32_t at,
                     TextStyleRecord &sent, bool &anySent) {
  // The paragraph's text style with the runs over this character laid over
  // it, the last stored first; only the record and the name's bytes in use
  // are copied, compared and kept.
  TextStyleRecord r;
  // Name bytes behind nameLength are left unset in r; nothing below reads them.
  std::memcpy(&r, &p.text, sizeof r.style + p.text.style.nameLength);
  uint32_t seen = 0;
  // Going backwards, the first run met for an item wins and seen shuts out the earlier ones. With
  // weight runs over 0 to 10 and, stored later, 5 to 8, character 6 takes the second and character
  // 8 the first again.
  for (uint32_t i = p.runCount; i-- > 0;) {
    const AttributeRun &run = p.runs[i];
    if (run.from > at || at >= run.to) continue;
    const uint32_t bit = TextItemBit(run.entry.which);
    if (bit == 0 || (seen & bit) != 0) continue;
    seen |= bit;
    // A run whose item was not decoded gives null here, which takes the item out of the style
    // instead of falling back to an earlier run or to the paragraph.
    SetTextItem(ac.tables, run.entry.which, ItemOf(ac.tables, run.entry), r);
  }
  const uint32_t size = static_cast<uint32_t>(sizeof r.style + r.style.nameLength);
  // The record holds nameLength, so fonts with names of different lengths already differ there,
  // before the name bytes are compared.
  if (anySent && std::memcmp(&r, &sent, size) == 0) return;
  std::memcpy(&sent, &r, size);
  // The caller starts a paragraph with this false, so its first call sends a style even if it
  // equals the last one of the paragraph before.
  anySent = true;
  OutVectorItem(ac.sink, SDD_XITEM_TEXT_STYLE, size, &sent);
}

}  // namespace sdd
