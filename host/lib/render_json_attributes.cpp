// SPDX-License-Identifier: Apache-2.0
// Attributes in JSON: names for the stored values that have one, numbers
// for the rest; absent members stay absent.
#include "render_json_attributes.h"

#include <cstdio>
#include <string>

namespace sddhost {
namespace {

using nlohmann::ordered_json;

std::string Colour(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", rgb & 0xFFFFFFu);
  return buf;
}

/// A stored value by its name in `names`, or the number when it has none.
template <size_t N>
ordered_json Named(uint32_t v, const char *const (&names)[N]) {
  if (v < N && names[v] != nullptr) return names[v];
  return v;
}

constexpr const char *kFontFamilies[] = {"unknown", "decorative", "modern", "roman",
                                         "script",  "swiss",      "system"};
constexpr const char *kPostures[] = {"normal", "oblique", "italic"};
constexpr const char *kUnderlines[] = {"none",           "single",        "double",
                                       "dotted",         nullptr,         "dash",
                                       "long-dash",      "dash-dot",      "dash-dot-dot",
                                       "small-wave",     "wave",          "double-wave",
                                       "bold",           "bold-dotted",   "bold-dash",
                                       "bold-long-dash", "bold-dash-dot", "bold-dash-dot-dot",
                                       "bold-wave"};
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

ordered_json Family(uint32_t f) {
  if (f == SDD_XSTYLE_FAMILY_GRAPHIC) return "graphic";
  if (f == SDD_XSTYLE_FAMILY_PRESENTATION) return "presentation";
  return f;
}

template <typename T>
void Put(ordered_json &j, const char *key, const std::optional<T> &v) {
  if (v) j[key] = *v;
}

ordered_json TextStyleJson(const TextStyle &s) {
  ordered_json j = ordered_json::object();
  if (s.font) j["font"] = *s.font;
  if (s.fontFamily) j["fontFamily"] = Named(*s.fontFamily, kFontFamilies);
  if (s.fontPitch)
    j["fontPitch"] = *s.fontPitch == 1   ? ordered_json("fixed")
                     : *s.fontPitch == 2 ? ordered_json("variable")
                                         : ordered_json(nullptr);
  Put(j, "size", s.size);
  if (s.sizePercent && *s.sizePercent != 100) j["sizePercent"] = *s.sizePercent;
  Put(j, "weight", s.weight);
  if (s.weight) j["bold"] = *s.weight >= 7;
  if (s.posture) j["posture"] = Named(*s.posture, kPostures);
  if (s.underline) j["underline"] = Named(*s.underline, kUnderlines);
  if (s.strikeout) j["strikeout"] = Named(*s.strikeout, kStrikeouts);
  if (s.color) j["color"] = Colour(*s.color);
  Put(j, "shadow", s.shadow);
  Put(j, "outline", s.outline);
  return j;
}

ordered_json ParagraphStyleJson(const ParagraphStyle &p) {
  ordered_json j = ordered_json::object();
  if (!p.styleName.empty()) j["style"] = p.styleName;
  if (p.styleFamily) j["styleFamily"] = Family(*p.styleFamily);
  if (p.alignment) j["align"] = Named(*p.alignment, kAligns);
  Put(j, "leftIndent", p.leftIndent);
  Put(j, "rightIndent", p.rightIndent);
  Put(j, "firstLineIndent", p.firstLineIndent);
  Put(j, "spaceAbove", p.spaceAbove);
  Put(j, "spaceBelow", p.spaceBelow);
  if (p.lineSpacing) {
    const ParagraphStyle::LineSpacing &l = *p.lineSpacing;
    ordered_json ls = ordered_json::object();
    static constexpr const char *kRules[] = {"auto", "fixed", "at-least"};
    static constexpr const char *kInter[] = {"none", "proportional", "gap"};
    ls["rule"] = Named(l.rule, kRules);
    if (l.rule == 1 || l.rule == 2) ls["height"] = l.height;
    ls["inter"] = Named(l.inter, kInter);
    if (l.inter == 1) ls["percent"] = l.percent;
    if (l.inter == 2) ls["gap"] = l.gap;
    j["lineSpacing"] = ls;
  }
  Put(j, "outlineLevel", p.outlineLevel);
  Put(j, "bullet", p.bullet);
  if (p.bulletFormat) {
    const ParagraphStyle::Bullet &b = *p.bulletFormat;
    static constexpr const char *kKinds[] = {"A", "a", "I", "i", "1", "none", "symbol"};
    ordered_json bj = {
        {"kind", b.kind == SDD_XBULLET_BITMAP ? ordered_json("bitmap") : Named(b.kind, kKinds)}};
    if (b.kind != SDD_XBULLET_BITMAP) {
      if (b.kind == SDD_XBULLET_SYMBOL) bj["symbol"] = b.symbol;
      if (b.kind <= SDD_XBULLET_ARABIC) bj["start"] = b.start;
      bj["scale"] = b.scale;
      bj["width"] = b.width;
      bj["color"] = Colour(b.color);
      bj["font"] = b.font;
      bj["fontFamily"] = Named(b.fontFamily, kFontFamilies);
    }
    j["bulletFormat"] = std::move(bj);
  }
  ordered_json runs = ordered_json::array();
  for (const StyledRun &r : p.runs) {
    ordered_json rj = TextStyleJson(r.style);
    rj["text"] = r.text;
    runs.push_back(std::move(rj));
  }
  j["runs"] = std::move(runs);
  return j;
}

ordered_json ArrowJson(const LineStyle::Arrow &a) {
  ordered_json j = {{"points", a.points}};
  if (a.points > 0) j["box"] = {a.boxWidth, a.boxHeight};
  Put(j, "width", a.width);
  Put(j, "centered", a.centered);
  if (!a.polygon.empty()) {
    ordered_json poly = ordered_json::array();
    for (const Point &p : a.polygon) poly.push_back({p.x, p.y});
    j["polygon"] = std::move(poly);
  }
  return j;
}

ordered_json ObjectStyleJson(const ObjectStyle &s) {
  ordered_json j = ordered_json::object();
  if (!s.styleName.empty()) {
    j["name"] = s.styleName;
    if (s.styleFamily) j["family"] = Family(*s.styleFamily);
    j["found"] = s.styleFound;
  }
  if (s.line) {
    const LineStyle &l = *s.line;
    ordered_json lj = ordered_json::object();
    if (l.style) lj["style"] = Named(*l.style, kLineStyles);
    Put(lj, "width", l.width);
    if (l.color) lj["color"] = Colour(*l.color);
    Put(lj, "transparency", l.transparency);
    if (l.dash) {
      const LineStyle::Dash &d = *l.dash;
      lj["dash"] = {{"style", d.style},           {"dots", d.dots},
                    {"dotLength", d.dotLength},   {"dashes", d.dashes},
                    {"dashLength", d.dashLength}, {"distance", d.distance}};
    }
    if (l.start) lj["start"] = ArrowJson(*l.start);
    if (l.end) lj["end"] = ArrowJson(*l.end);
    j["line"] = std::move(lj);
  }
  if (s.fill) {
    const FillStyle &f = *s.fill;
    ordered_json fj = ordered_json::object();
    if (f.style) fj["style"] = Named(*f.style, kFillStyles);
    if (f.color) fj["color"] = Colour(*f.color);
    Put(fj, "transparency", f.transparency);
    if (f.gradient) {
      const FillStyle::Gradient &g = *f.gradient;
      fj["gradient"] = {{"kind", Named(g.kind, kGradients)},
                        {"from", Colour(g.from)},
                        {"to", Colour(g.to)},
                        {"angle", g.angle},
                        {"border", g.border},
                        {"centerX", g.centerX},
                        {"centerY", g.centerY},
                        {"fromIntensity", g.fromIntensity},
                        {"toIntensity", g.toIntensity},
                        {"steps", g.steps}};
    }
    if (f.hatch) {
      const FillStyle::Hatch &h = *f.hatch;
      fj["hatch"] = {{"kind", Named(h.kind, kHatches)},
                     {"color", Colour(h.color)},
                     {"distance", h.distance},
                     {"angle", h.angle}};
    }
    if (f.bitmap) fj["bitmap"] = true;
    j["fill"] = std::move(fj);
  }
  if (s.shadow) {
    const ShadowStyle &sh = *s.shadow;
    ordered_json sj = ordered_json::object();
    Put(sj, "on", sh.on);
    if (sh.color) sj["color"] = Colour(*sh.color);
    if (sh.offset) sj["offset"] = {sh.offset->x, sh.offset->y};
    Put(sj, "transparency", sh.transparency);
    j["shadow"] = std::move(sj);
  }
  if (s.textFrame) {
    const TextFrameStyle &t = *s.textFrame;
    ordered_json tj = ordered_json::object();
    if (t.verticalAnchor) tj["verticalAnchor"] = Named(*t.verticalAnchor, kVertical);
    if (t.horizontalAnchor) tj["horizontalAnchor"] = Named(*t.horizontalAnchor, kHorizontal);
    if (t.insetLeft || t.insetRight || t.insetTop || t.insetBottom) {
      ordered_json in = ordered_json::object();
      Put(in, "left", t.insetLeft);
      Put(in, "right", t.insetRight);
      Put(in, "top", t.insetTop);
      Put(in, "bottom", t.insetBottom);
      tj["insets"] = std::move(in);
    }
    Put(tj, "autoGrowHeight", t.autoGrowHeight);
    Put(tj, "autoGrowWidth", t.autoGrowWidth);
    if (t.fitToSize) tj["fitToSize"] = Named(*t.fitToSize, kFits);
    Put(tj, "minHeight", t.minHeight);
    j["textFrame"] = std::move(tj);
  }
  return j;
}

}  // namespace

void AddAttributesJson(const Frame &f, ordered_json &j) {
  if (f.style) j["style"] = ObjectStyleJson(*f.style);
  if (f.styles.empty()) return;
  ordered_json ps = ordered_json::array();
  for (const ParagraphStyle &p : f.styles) ps.push_back(ParagraphStyleJson(p));
  j["paragraphStyles"] = std::move(ps);
}

}  // namespace sddhost
