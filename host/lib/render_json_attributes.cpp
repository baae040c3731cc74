// SPDX-License-Identifier: Apache-2.0
// Attributes in JSON: names for the stored values that have one, numbers
// for the rest; absent members stay absent.
#include "render_json_attributes.h"

#include <cstdio>
#include <string>

namespace sddhost {
namespace {

// Streams a frame's look straight into a JSON writer while walking the decoded structures, keeping
// no state of its own. WriteAttributes hands the object style to WriteObjectStyle and each
// paragraph to WriteParagraphStyle; these go down through the line, fill, shadow and text frame
// writers to Colour, Named and the helpers for optional members. Because output is written in
// order, a key must be followed by its one value, and an object or array is closed by the function
// that opened it. WriteAttributes and TextStyleMembers open no object for their members, so the
// caller must hold one open.
template <class W>
void Colour(W &w, uint32_t rgb) {
  // Exactly '#', six digits and the terminating zero.
  char buf[8];
  // The mask drops the top byte: 0xFF3465A4 gives "#3465a4". Without it eight digits would be cut
  // to "#ff3465". Small values are padded, so 0xFF gives "#0000ff".
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
  WriteString(w, buf);
}

/// A stored value by its name in `names`, or the number when it has none.
template <class W, size_t N>
void Named(W &w, uint32_t v, const char *const (&names)[N]) {
  // The bound is tested before the table is read. A null entry is a gap in the names: underline 4
  // is written as the number 4, as is any value past the table's end.
  if (v < N && names[v] != nullptr)
    WriteString(w, names[v]);
  else
    w.Uint64(v);
}

// Key and value are written together or not at all, so callers can pass an optional without
// testing it.
template <class W, size_t K, size_t N>
void NamedMember(W &w, const char (&key)[K], const std::optional<uint32_t> &v,
                 const char *const (&names)[N]) {
  // This must come before the key, since a key without a value would break the object.
  if (!v) return;
  WriteKey(w, key);
  Named(w, *v, names);
}

template <class W, size_t K>
void ColourMember(W &w, const char (&key)[K], const std::optional<uint32_t> &v) {
  if (!v) return;
  WriteKey(w, key);
  Colour(w, *v);
}

// In this and the tables below, an entry's position is the stored value, so entries can't be
// reordered or removed: 5 is "swiss" here.
constexpr const char *kFontFamilies[] = {"unknown", "decorative", "modern", "roman",
                                         "script",  "swiss",      "system"};
constexpr const char *kPostures[] = {"normal", "oblique", "italic"};
// The null at 4 keeps the later names in place, so "dash" stays 5 and "bold" 12.
constexpr const char *kUnderlines[] = {"none",           "single",        "double",
                                       "dotted",         nullptr,         "dash",
                                       "long-dash",      "dash-dot",      "dash-dot-dot",
                                       "small-wave",     "wave",          "double-wave",
                                       "bold",           "bold-dotted",   "bold-dash",
                                       "bold-long-dash", "bold-dash-dot", "bold-dash-dot-dot",
                                       "bold-wave"};
// The null holds place 3, which leaves "bold" at 4.
constexpr const char *kStrikeouts[] = {"none", "single", "double", nullptr, "bold", "slash", "x"};
constexpr const char *kAligns[] = {"left", "right", "justify", "center", "justify-lines", "end"};
constexpr const char *kLineStyles[] = {"none", "solid", "dash"};
constexpr const char *kFillStyles[] = {"none", "solid", "gradient", "hatch", "bitmap"};
constexpr const char *kGradients[] = {"linear",     "axial",  "radial",
                                      "elliptical", "square", "rectangular"};
constexpr const char *kHatches[] = {"single", "double", "triple"};
constexpr const char *kVertical[] = {"top", "center", "bottom", "block"};
constexpr const char *kHorizontal[] = {"left", "center", "right", "block"};
constexpr const char *kFits[] = {"none", "proportional", "all-lines", "autofit"};

// Only two families have names, matched by constant rather than by table; another value is written
// as its number.
template <class W>
void Family(W &w, uint32_t f) {
  if (f == SDD_XSTYLE_FAMILY_GRAPHIC)
    WriteString(w, "graphic");
  else if (f == SDD_XSTYLE_FAMILY_PRESENTATION)
    WriteString(w, "presentation");
  else
    w.Uint64(f);
}

// The members of a run's look (the caller closes the object: "text" follows).
template <class W>
void TextStyleMembers(W &w, const TextStyle &s) {
  Put(w, "font", s.font);
  NamedMember(w, "fontFamily", s.fontFamily, kFontFamilies);
  if (s.fontPitch) {
    WriteKey(w, "fontPitch");
    // Unlike Named, a pitch other than 1 or 2 passes on a null name, so its number does not reach
    // the output.
    NameOrNull(w, *s.fontPitch == 1 ? "fixed" : *s.fontPitch == 2 ? "variable" : nullptr);
  }
  Put(w, "size", s.size);
  // 100 is left out, so a reader cannot tell it from a percentage that was not stored.
  if (s.sizePercent && *s.sizePercent != 100) Member(w, "sizePercent", *s.sizePercent);
  Put(w, "weight", s.weight);
  // Derived from the weight for the reader's convenience: 6 gives false, 7 true. The SVG
  // renderer's kBoldWeight draws the same line, so change both together.
  if (s.weight) Member(w, "bold", *s.weight >= 7);
  NamedMember(w, "posture", s.posture, kPostures);
  NamedMember(w, "underline", s.underline, kUnderlines);
  NamedMember(w, "strikeout", s.strikeout, kStrikeouts);
  ColourMember(w, "color", s.color);
  Put(w, "shadow", s.shadow);
  Put(w, "outline", s.outline);
}

template <class W>
void WriteParagraphStyle(W &w, const ParagraphStyle &p) {
  w.StartObject();
  // The name is a plain string, so empty stands for absent.
  if (!p.styleName.empty()) Member(w, "style", p.styleName);
  if (p.styleFamily) {
    WriteKey(w, "styleFamily");
    Family(w, *p.styleFamily);
  }
  NamedMember(w, "align", p.alignment, kAligns);
  Put(w, "leftIndent", p.leftIndent);
  Put(w, "rightIndent", p.rightIndent);
  Put(w, "firstLineIndent", p.firstLineIndent);
  Put(w, "spaceAbove", p.spaceAbove);
  Put(w, "spaceBelow", p.spaceBelow);
  if (p.lineSpacing) {
    const ParagraphStyle::LineSpacing &l = *p.lineSpacing;
    static constexpr const char *kRules[] = {"auto", "fixed", "at-least"};
    static constexpr const char *kInter[] = {"none", "proportional", "gap"};
    WriteKey(w, "lineSpacing");
    w.StartObject();
    WriteKey(w, "rule");
    Named(w, l.rule, kRules);
    // Only the fixed and at-least rules use a height. Rule 1 with height 500 and inter 0 gives
    // rule "fixed", height 500, inter "none", with neither percent nor gap.
    if (l.rule == 1 || l.rule == 2) Member(w, "height", l.height);
    WriteKey(w, "inter");
    Named(w, l.inter, kInter);
    if (l.inter == 1) Member(w, "percent", l.percent);
    if (l.inter == 2) Member(w, "gap", l.gap);
    w.EndObject();
  }
  Put(w, "outlineLevel", p.outlineLevel);
  Put(w, "bullet", p.bullet);
  // Written whether or not "bullet" is on; the SVG renderer shows a bullet only when both agree.
  if (p.bulletFormat) {
    const ParagraphStyle::Bullet &b = *p.bulletFormat;
    static constexpr const char *kKinds[] = {"A", "a", "I", "i", "1", "none", "symbol"};
    WriteKey(w, "bulletFormat");
    w.StartObject();
    WriteKey(w, "kind");
    // kKinds has no name for the bitmap kind, so it is tested first.
    if (b.kind == SDD_XBULLET_BITMAP)
      WriteString(w, "bitmap");
    else
      Named(w, b.kind, kKinds);
    // For a bitmap bullet the kind is the whole object.
    if (b.kind != SDD_XBULLET_BITMAP) {
      if (b.kind == SDD_XBULLET_SYMBOL) Member(w, "symbol", b.symbol);
      // Relies on the numbered kinds (letters, Roman, digits) having the lowest values, ending
      // with SDD_XBULLET_ARABIC.
      if (b.kind <= SDD_XBULLET_ARABIC) Member(w, "start", b.start);
      Member(w, "scale", b.scale);
      Member(w, "width", b.width);
      WriteKey(w, "color");
      Colour(w, b.color);
      Member(w, "font", b.font);
      WriteKey(w, "fontFamily");
      Named(w, b.fontFamily, kFontFamilies);
    }
    w.EndObject();
  }
  // Always written, as an empty array when the paragraph has no runs.
  WriteKey(w, "runs");
  w.StartArray();
  for (const StyledRun &r : p.runs) {
    w.StartObject();
    TextStyleMembers(w, r.style);
    Member(w, "text", r.text);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

template <class W>
void WriteArrow(W &w, const LineStyle::Arrow &a) {
  w.StartObject();
  Member(w, "points", a.points);
  // The count is written even when 0, but the box only for an arrowhead that has points.
  if (a.points > 0) {
    WriteKey(w, "box");
    Pair(w, a.boxWidth, a.boxHeight);
  }
  Put(w, "width", a.width);
  Put(w, "centered", a.centered);
  // Tested apart from the count above, so the two members do not imply each other.
  if (!a.polygon.empty()) {
    WriteKey(w, "polygon");
    w.StartArray();
    for (const Point &p : a.polygon) Pair(w, p.x, p.y);
    w.EndArray();
  }
  w.EndObject();
}

template <class W>
void WriteLine(W &w, const LineStyle &l) {
  w.StartObject();
  NamedMember(w, "style", l.style, kLineStyles);
  Put(w, "width", l.width);
  ColourMember(w, "color", l.color);
  Put(w, "transparency", l.transparency);
  // The dash is written whenever it is stored, even if the style is not "dash"; readers must check
  // "style" themselves.
  if (l.dash) {
    const LineStyle::Dash &d = *l.dash;
    WriteKey(w, "dash");
    w.StartObject();
    Member(w, "style", d.style);
    Member(w, "dots", d.dots);
    Member(w, "dotLength", d.dotLength);
    Member(w, "dashes", d.dashes);
    Member(w, "dashLength", d.dashLength);
    Member(w, "distance", d.distance);
    w.EndObject();
  }
  if (l.start) {
    WriteKey(w, "start");
    WriteArrow(w, *l.start);
  }
  if (l.end) {
    WriteKey(w, "end");
    WriteArrow(w, *l.end);
  }
  w.EndObject();
}

template <class W>
void WriteFill(W &w, const FillStyle &f) {
  w.StartObject();
  NamedMember(w, "style", f.style, kFillStyles);
  ColourMember(w, "color", f.color);
  Put(w, "transparency", f.transparency);
  // Gradient and hatch likewise depend on being stored, not on the fill's style, so both can
  // appear in one fill.
  if (f.gradient) {
    const FillStyle::Gradient &g = *f.gradient;
    WriteKey(w, "gradient");
    w.StartObject();
    WriteKey(w, "kind");
    Named(w, g.kind, kGradients);
    WriteKey(w, "from");
    Colour(w, g.from);
    WriteKey(w, "to");
    Colour(w, g.to);
    Member(w, "angle", g.angle);
    Member(w, "border", g.border);
    Member(w, "centerX", g.centerX);
    Member(w, "centerY", g.centerY);
    Member(w, "fromIntensity", g.fromIntensity);
    Member(w, "toIntensity", g.toIntensity);
    Member(w, "steps", g.steps);
    w.EndObject();
  }
  if (f.hatch) {
    const FillStyle::Hatch &h = *f.hatch;
    WriteKey(w, "hatch");
    w.StartObject();
    WriteKey(w, "kind");
    Named(w, h.kind, kHatches);
    WriteKey(w, "color");
    Colour(w, h.color);
    Member(w, "distance", h.distance);
    Member(w, "angle", h.angle);
    w.EndObject();
  }
  // A marker that is only ever true; the bitmap's pixels are not written.
  if (f.bitmap) Member(w, "bitmap", true);
  w.EndObject();
}

template <class W>
void WriteShadow(W &w, const ShadowStyle &sh) {
  w.StartObject();
  Put(w, "on", sh.on);
  ColourMember(w, "color", sh.color);
  if (sh.offset) {
    WriteKey(w, "offset");
    Pair(w, sh.offset->x, sh.offset->y);
  }
  Put(w, "transparency", sh.transparency);
  w.EndObject();
}

template <class W>
void WriteTextFrame(W &w, const TextFrameStyle &t) {
  w.StartObject();
  NamedMember(w, "verticalAnchor", t.verticalAnchor, kVertical);
  NamedMember(w, "horizontalAnchor", t.horizontalAnchor, kHorizontal);
  // Keeps an empty "insets" object out. The test is for presence, so a stored inset of 0 counts.
  if (t.insetLeft || t.insetRight || t.insetTop || t.insetBottom) {
    WriteKey(w, "insets");
    w.StartObject();
    Put(w, "left", t.insetLeft);
    Put(w, "right", t.insetRight);
    Put(w, "top", t.insetTop);
    Put(w, "bottom", t.insetBottom);
    w.EndObject();
  }
  Put(w, "autoGrowHeight", t.autoGrowHeight);
  Put(w, "autoGrowWidth", t.autoGrowWidth);
  NamedMember(w, "fitToSize", t.fitToSize, kFits);
  Put(w, "minHeight", t.minHeight);
  w.EndObject();
}

template <class W>
void WriteObjectStyle(W &w, const ObjectStyle &s) {
  w.StartObject();
  // Family and found describe the named style, so without a name neither is written, even if a
  // family is stored.
  if (!s.styleName.empty()) {
    Member(w, "name", s.styleName);
    if (s.styleFamily) {
      WriteKey(w, "family");
      Family(w, *s.styleFamily);
    }
    Member(w, "found", s.styleFound);
  }
  if (s.line) {
    WriteKey(w, "line");
    WriteLine(w, *s.line);
  }
  if (s.fill) {
    WriteKey(w, "fill");
    WriteFill(w, *s.fill);
  }
  if (s.shadow) {
    WriteKey(w, "shadow");
    WriteShadow(w, *s.shadow);
  }
  if (s.textFrame) {
    WriteKey(w, "textFrame");
    WriteTextFrame(w, *s.textFrame);
  }
  w.EndObject();
}

}  // namespace

template <class W>
void WriteAttributes(W &w, const Frame &f) {
  if (f.style) {
    WriteKey(w, "style");
    WriteObjectStyle(w, *f.style);
  }
  // Without styles the member is missing, not an empty array.
  if (f.styles.empty()) return;
  WriteKey(w, "paragraphStyles");
  w.StartArray();
  // Every style gets an entry, even one with little in it: entries match the frame's paragraphs by
  // index, and skipping one would shift the rest.
  for (const ParagraphStyle &p : f.styles) WriteParagraphStyle(w, p);
  w.EndArray();
}

// Gives callers outside this file a way to WriteFill, which the unnamed namespace hides from them.
template <class W>
void WriteFillStyle(W &w, const FillStyle &f) {
  WriteFill(w, f);
}

// The header only declares these templates, so their code must be instantiated here for each
// writer type; otherwise callers fail to link. A new public template needs its own line in this
// macro.
#define SDD_INSTANTIATE(W)                              \
  template void WriteAttributes<W>(W &, const Frame &); \
  template void WriteFillStyle<W>(W &, const FillStyle &);
SDD_JSON_WRITERS(SDD_INSTANTIATE)
#undef SDD_INSTANTIATE

}  // namespace sddhost
