// SPDX-License-Identifier: Apache-2.0
// The attribute records of the extended output, read into the model.
#include "attribute_items.h"

#include <sddconv/charset.h>

#include <cstring>
#include <string>

namespace sddhost {
namespace {

/// A record copied into its struct, shorter records padded with zeros; the
/// name behind it (at most SDD_XNAME_MAX bytes, never past the data).
template <typename Record>
bool Copy(const void *data, uint32_t size, Record &r) {
  // A record shorter than its struct is refused and `r` stays as the caller left it. A longer one
  // is accepted, since a name or an arrow's points may follow the struct. Copying the bytes also
  // means that `data` need not be aligned for the struct.
  if (data == nullptr || size < sizeof(Record)) return false;
  std::memcpy(&r, data, sizeof r);
  return true;
}

// The length is cut to SDD_XNAME_MAX first, then held against the bytes behind the record; a name
// that claims more than is there comes out empty, not shortened. With a 40-byte record in 50 bytes
// of data, a length of 10 is read and one of 11 gives "". `size < recordSize` has to be tested
// first, because the unsigned subtraction would wrap.
std::string NameBehind(const void *data, uint32_t size, size_t recordSize, uint32_t length) {
  if (length > SDD_XNAME_MAX) length = SDD_XNAME_MAX;
  if (size < recordSize || length > size - recordSize) return {};
  return std::string(static_cast<const char *>(data) + recordSize, length);
}

// Without its bit the field is left as it was: empty in a fresh style, or the value an earlier
// record gave it. An empty field therefore means "not stated", which differs from a stated zero.
template <typename T, typename V>
void Put(std::optional<T> &out, uint32_t present, uint32_t bit, V value) {
  if ((present & bit) != 0) out = static_cast<T>(value);
}

}  // namespace

// The test is on the range, so it holds only while the attribute ids stay contiguous, with the
// paragraph style first and the bullet last.
bool IsAttributeItem(uint32_t id) {
  return id >= SDD_XITEM_PARAGRAPH_STYLE && id <= SDD_XITEM_BULLET;
}

bool TakeParagraphStyle(const void *data, uint32_t size, ParagraphStyle &out) {
  SddXParagraphStyle r{};
  if (!Copy(data, size, r)) return false;
  const uint32_t p = r.present;
  Put(out.alignment, p, SDD_XPARA_ALIGN, r.align);
  // One bit covers all three indents, so they are set together or not at all; the two spacings
  // below work the same way.
  Put(out.leftIndent, p, SDD_XPARA_INDENTS, r.leftIndent);
  Put(out.rightIndent, p, SDD_XPARA_INDENTS, r.rightIndent);
  Put(out.firstLineIndent, p, SDD_XPARA_INDENTS, r.firstLineIndent);
  Put(out.spaceAbove, p, SDD_XPARA_SPACING, r.spaceAbove);
  Put(out.spaceBelow, p, SDD_XPARA_SPACING, r.spaceBelow);
  // The braces fill the struct by position: the order here must follow the order of its fields.
  if ((p & SDD_XPARA_LINE_SPACING) != 0)
    out.lineSpacing =
        ParagraphStyle::LineSpacing{r.lineSpacingRule, r.lineSpacingInter, r.lineHeight,
                                    r.lineSpacingPercent, r.lineSpacingGap};
  Put(out.outlineLevel, p, SDD_XPARA_OUTLINE_LEVEL, r.outlineLevel);
  Put(out.bullet, p, SDD_XPARA_BULLET_STATE, r.bulletOn != 0);
  if ((p & SDD_XPARA_STYLE) != 0) {
    // The name is stored as the bytes of the record; ConvertStyles turns it into UTF-8 later.
    out.styleFamily = r.styleFamily;
    out.styleName = NameBehind(data, size, sizeof r, r.nameLength);
  }
  return true;
}

bool TakeBullet(const void *data, uint32_t size, ParagraphStyle &out) {
  SddXBullet r{};
  if (!Copy(data, size, r)) return false;
  // This record has no mask of present fields, so a second one replaces the whole format. Whether
  // the bullet is shown is kept apart, in `bullet`, which TakeParagraphStyle sets.
  out.bulletFormat = ParagraphStyle::Bullet{r.kind,
                                            r.symbol,
                                            r.start,
                                            r.scale,
                                            r.width,
                                            r.color,
                                            NameBehind(data, size, sizeof r, r.nameLength),
                                            r.fontFamily,
                                            r.fontCharset};
  return true;
}

bool TakeTextStyle(const void *data, uint32_t size, TextStyle &out) {
  SddXTextStyle r{};
  if (!Copy(data, size, r)) return false;
  const uint32_t p = r.present;
  // An empty name with this bit set still sets `font`, to an empty string.
  if ((p & SDD_XTEXT_FONT) != 0) {
    out.font = NameBehind(data, size, sizeof r, r.nameLength);
    out.fontFamily = r.fontFamily;
    out.fontPitch = r.fontPitch;
  }
  // Both forms of the size hang on the same bit, so a reader finds either both fields set or
  // neither.
  Put(out.size, p, SDD_XTEXT_SIZE, r.size);
  Put(out.sizePercent, p, SDD_XTEXT_SIZE, r.sizePercent);
  Put(out.weight, p, SDD_XTEXT_WEIGHT, r.weight);
  Put(out.posture, p, SDD_XTEXT_POSTURE, r.posture);
  Put(out.underline, p, SDD_XTEXT_UNDERLINE, r.underline);
  Put(out.strikeout, p, SDD_XTEXT_STRIKEOUT, r.strikeout);
  Put(out.color, p, SDD_XTEXT_COLOR, r.color);
  // Two masks work together: `present` tells whether the effect is stated, `effects` whether it is
  // on. With the bit in `present` only, the field becomes false instead of staying empty.
  Put(out.shadow, p, SDD_XTEXT_SHADOW, (r.effects & SDD_XEFFECT_SHADOW) != 0);
  Put(out.outline, p, SDD_XTEXT_OUTLINE, (r.effects & SDD_XEFFECT_OUTLINE) != 0);
  return true;
}

// Order matters for one record: an arrow's points are taken only after the line style of the same
// object. False also comes back for an id that is not handled here.
bool TakeObjectItem(uint32_t id, const void *data, uint32_t size, ObjectStyle &out) {
  switch (id) {
    case SDD_XITEM_OBJECT_STYLE: {
      SddXObjectStyle r{};
      if (!Copy(data, size, r)) return false;
      out.styleName = NameBehind(data, size, sizeof r, r.nameLength);
      out.styleFamily = r.family;
      out.styleFound = r.found != 0;
      return true;
    }
    case SDD_XITEM_LINE_STYLE: {
      SddXLineStyle r{};
      if (!Copy(data, size, r)) return false;
      // A fresh line style each time: a second line record drops all the first one set, including
      // points that arrow records added to it.
      LineStyle &l = out.line.emplace();
      const uint32_t p = r.present;
      Put(l.style, p, SDD_XLINE_STYLE, r.style);
      Put(l.width, p, SDD_XLINE_WIDTH, r.width);
      Put(l.color, p, SDD_XLINE_COLOR, r.color);
      Put(l.transparency, p, SDD_XLINE_TRANSPARENCY, r.transparency);
      if ((p & SDD_XLINE_DASH) != 0)
        l.dash = LineStyle::Dash{r.dashStyle, r.dots,       r.dotLength,
                                 r.dashes,    r.dashLength, r.dashDistance};
      // Builds one end of the line. Any of the three bits is enough to make an arrow, so an end
      // that states only its width has one too, with the shape fields at their defaults.
      const auto arrow = [&](uint32_t bit, uint32_t widthBit, uint32_t centerBit, uint32_t points,
                             int32_t w, int32_t h, int32_t width, uint32_t centered) {
        std::optional<LineStyle::Arrow> a;
        if ((p & (bit | widthBit | centerBit)) == 0) return a;
        // Assigned, not emplaced: clang cannot see a nested struct with member
        // initialisers as default-constructible inside its enclosing class.
        a = LineStyle::Arrow{};
        if ((p & bit) != 0) {
          a->points = points;
          a->boxWidth = w;
          a->boxHeight = h;
        }
        Put(a->width, p, widthBit, width);
        Put(a->centered, p, centerBit, centered != 0);
        return a;
      };
      l.start = arrow(SDD_XLINE_START, SDD_XLINE_START_WIDTH, SDD_XLINE_START_CENTER, r.startPoints,
                      r.startBoxWidth, r.startBoxHeight, r.startWidth, r.startCentered);
      l.end = arrow(SDD_XLINE_END, SDD_XLINE_END_WIDTH, SDD_XLINE_END_CENTER, r.endPoints,
                    r.endBoxWidth, r.endBoxHeight, r.endWidth, r.endCentered);
      return true;
    }
    case SDD_XITEM_FILL_STYLE: {
      SddXFillStyle r{};
      if (!Copy(data, size, r)) return false;
      FillStyle &f = out.fill.emplace();
      const uint32_t p = r.present;
      Put(f.style, p, SDD_XFILL_STYLE, r.style);
      Put(f.color, p, SDD_XFILL_COLOR, r.color);
      Put(f.transparency, p, SDD_XFILL_TRANSPARENCY, r.transparency);
      if ((p & SDD_XFILL_GRADIENT) != 0)
        f.gradient = FillStyle::Gradient{
            r.gradientKind,        r.gradientFrom,    r.gradientTo,      r.gradientAngle,
            r.gradientBorder,      r.gradientCenterX, r.gradientCenterY, r.gradientFromIntensity,
            r.gradientToIntensity, r.gradientSteps};
      if ((p & SDD_XFILL_HATCH) != 0)
        f.hatch = FillStyle::Hatch{r.hatchKind, r.hatchColor, r.hatchDistance, r.hatchAngle};
      // Set either way, unlike the fields that go through Put: a clear bit gives false.
      f.bitmap = (p & SDD_XFILL_BITMAP) != 0;
      return true;
    }
    case SDD_XITEM_ARROW: {
      SddXArrow r{};
      // The points belong to an end of a line, so without a line style before it the record is
      // refused.
      if (!Copy(data, size, r) || !out.line) return false;
      std::optional<LineStyle::Arrow> &a = r.end != 0 ? out.line->end : out.line->start;
      // The line record may not have mentioned this end; its points still need an arrow to hang
      // on.
      if (!a) a = LineStyle::Arrow{};
      const uint32_t n = r.count <= SDD_XARROW_MAX_POINTS ? r.count : SDD_XARROW_MAX_POINTS;
      // Each point takes 8 bytes, two 32-bit coordinates, so 3 points need 24 bytes behind the
      // record. `8ull` makes the sum 64-bit, so that it cannot wrap. The old polygon is still
      // untouched when this fails.
      if (size < sizeof r + 8ull * n) return false;
      // A repeated record replaces the points instead of adding to them.
      a->polygon.clear();
      for (uint32_t i = 0; i < n; ++i) {
        int32_t xy[2];
        std::memcpy(xy, static_cast<const uint8_t *>(data) + sizeof r + 8 * i, sizeof xy);
        a->polygon.push_back({xy[0], xy[1]});
      }
      return true;
    }
    case SDD_XITEM_SHADOW: {
      SddXShadow r{};
      if (!Copy(data, size, r)) return false;
      ShadowStyle &s = out.shadow.emplace();
      Put(s.on, r.present, SDD_XSHADOW_ON, r.on != 0);
      Put(s.color, r.present, SDD_XSHADOW_COLOR, r.color);
      // Both coordinates share one bit, so there is no offset with only one of them stated.
      if ((r.present & SDD_XSHADOW_OFFSET) != 0) s.offset = Point{r.dx, r.dy};
      Put(s.transparency, r.present, SDD_XSHADOW_TRANSPARENCY, r.transparency);
      return true;
    }
    case SDD_XITEM_TEXT_FRAME: {
      SddXTextFrame r{};
      if (!Copy(data, size, r)) return false;
      TextFrameStyle &t = out.textFrame.emplace();
      const uint32_t p = r.present;
      Put(t.verticalAnchor, p, SDD_XFRAME_VERTICAL, r.verticalAnchor);
      Put(t.horizontalAnchor, p, SDD_XFRAME_HORIZONTAL, r.horizontalAnchor);
      Put(t.insetLeft, p, SDD_XFRAME_INSET_LEFT, r.insetLeft);
      Put(t.insetRight, p, SDD_XFRAME_INSET_RIGHT, r.insetRight);
      Put(t.insetTop, p, SDD_XFRAME_INSET_TOP, r.insetTop);
      Put(t.insetBottom, p, SDD_XFRAME_INSET_BOTTOM, r.insetBottom);
      Put(t.autoGrowHeight, p, SDD_XFRAME_AUTOGROW_HEIGHT, r.autoGrowHeight != 0);
      Put(t.autoGrowWidth, p, SDD_XFRAME_AUTOGROW_WIDTH, r.autoGrowWidth != 0);
      Put(t.fitToSize, p, SDD_XFRAME_FIT, r.fitToSize);
      Put(t.minHeight, p, SDD_XFRAME_MIN_HEIGHT, r.minHeight);
      return true;
    }
    default:
      return false;
  }
}

// Strings are converted in place and nothing marks them as done, so a frame should come here once,
// after all its records are taken; a name stored later would keep its original bytes.
void ConvertStyles(Utf8Converter &conv, Frame &f) {
  for (ParagraphStyle &p : f.styles) {
    p.styleName = conv.convert(p.styleName);
    if (p.bulletFormat) p.bulletFormat->font = conv.convert(p.bulletFormat->font);
    for (StyledRun &r : p.runs) {
      r.text = conv.convert(r.text);
      // A run that states no font stays that way; converting must not turn "not stated" into an
      // empty name.
      if (r.style.font) r.style.font = conv.convert(*r.style.font);
    }
  }
  if (f.style) f.style->styleName = conv.convert(f.style->styleName);
}

}  // namespace sddhost
