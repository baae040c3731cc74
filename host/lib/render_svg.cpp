#include <sddconv/render.h>

#include <algorithm>
#include <cstdint>

namespace sddhost {
namespace {

// Drawing units are hundredths of a millimetre.
constexpr double kUnitsPerMm = 100.0;
// Text size as a share of the page's larger side, and line height.
constexpr double kFontShare = 1.0 / 45.0;
constexpr double kLineHeight = 1.25;
// Average glyph width of a sans-serif face, as a share of the font size.
constexpr double kGlyphWidth = 0.55;
// View box used when neither the page nor any frame gives one.
constexpr int64_t kFallbackSide = 1000;
// Lines drawn per frame at most: a frame of a few units must not turn a long
// text into thousands of one-letter lines.
constexpr size_t kMaxLinesPerFrame = 500;

struct Box {
  int64_t x = 0, y = 0, w = 0, h = 0;
};

Box BoxOf(const Rect &r) {
  const int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
  return {std::min(l, rr), std::min(t, b), std::max(l, rr) - std::min(l, rr),
          std::max(t, b) - std::min(t, b)};
}

Box ViewBox(const Section &s) {
  Box page = BoxOf(s.page);
  if (page.w > 0 && page.h > 0) return page;
  // no page frame: the frames' extent
  bool any = false;
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Frame &f : s.frames) {
    const Box b = BoxOf(f.rect);
    if (!any) x0 = b.x, y0 = b.y, x1 = b.x + b.w, y1 = b.y + b.h;
    x0 = std::min(x0, b.x), y0 = std::min(y0, b.y);
    x1 = std::max(x1, b.x + b.w), y1 = std::max(y1, b.y + b.h);
    any = true;
  }
  if (!any || x1 <= x0 || y1 <= y0) return {0, 0, kFallbackSide, kFallbackSide};
  return {x0, y0, x1 - x0, y1 - y0};
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string Title(const Document &doc) {
  for (const Property &p : doc.properties)
    if (p.id == SDD_PROP_TITLE) return p.value;
  return doc.path;
}

}  // namespace

std::vector<std::string> RenderSvg(const Document &doc) {
  std::vector<std::string> out;
  const std::string title = XmlEscape(Title(doc));
  for (size_t si = 0; si < doc.sections.size(); ++si) {
    const Section &s = doc.sections[si];
    const Box vb = ViewBox(s);
    const double font = static_cast<double>(std::max(vb.w, vb.h)) * kFontShare;
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + std::to_string(vb.x) + " " +
           std::to_string(vb.y) + " " + std::to_string(vb.w) + " " + std::to_string(vb.h) +
           "\" width=\"" + Num(vb.w / kUnitsPerMm) + "mm\" height=\"" + Num(vb.h / kUnitsPerMm) +
           "mm\">\n";
    svg += "<title>" + title + " \xE2\x80\x94 " + std::to_string(si + 1) + "</title>\n";
    svg += "<desc>" + XmlEscape(doc.typeName) + "; text encoding " + XmlEscape(doc.encoding.name) +
           "</desc>\n";
    svg += "<rect class=\"page\" x=\"" + std::to_string(vb.x) + "\" y=\"" + std::to_string(vb.y) +
           "\" width=\"" + std::to_string(vb.w) + "\" height=\"" + std::to_string(vb.h) +
           "\" fill=\"white\"/>\n";
    for (size_t fi = 0; fi < s.frames.size(); ++fi) {
      const Frame &f = s.frames[fi];
      const Box b = BoxOf(f.rect);
      const std::string id = "f" + std::to_string(fi + 1);
      const std::string rect = "x=\"" + std::to_string(b.x) + "\" y=\"" + std::to_string(b.y) +
                               "\" width=\"" + std::to_string(b.w) + "\" height=\"" +
                               std::to_string(b.h) + "\"";
      svg += "<g class=\"frame\" data-flags=\"" + std::to_string(f.flags) + "\">\n";
      svg += "<clipPath id=\"" + id + "\"><rect " + rect + "/></clipPath>\n";
      svg += "<rect " + rect + " fill=\"none\" stroke=\"#999\" stroke-width=\"" + Num(font / 20) +
             "\"/>\n";
      if (!f.paragraphs.empty() && font > 0) {
        const double pad = font / 4;
        const size_t width = static_cast<size_t>(
            std::max(1.0, (static_cast<double>(b.w) - 2 * pad) / (font * kGlyphWidth)));
        svg += "<text clip-path=\"url(#" + id + ")\" font-family=\"sans-serif\" font-size=\"" +
               Num(font) + "\" xml:space=\"preserve\">";
        double y = static_cast<double>(b.y) + pad + font;
        size_t lines = 0;
        for (const std::string &p : f.paragraphs) {
          if (lines == kMaxLinesPerFrame) break;
          for (const std::string &l : WrapText(p, width)) {
            if (lines == kMaxLinesPerFrame) break;
            ++lines;
            svg += "<tspan x=\"" + Num(static_cast<double>(b.x) + pad) + "\" y=\"" + Num(y) +
                   "\">" + XmlEscape(l) + "</tspan>";
            y += font * kLineHeight;
          }
        }
        svg += "</text>\n";
      }
      svg += "</g>\n";
    }
    svg += "</svg>\n";
    out.push_back(std::move(svg));
  }
  return out;
}

}  // namespace sddhost
