// SPDX-License-Identifier: Apache-2.0
#include <sddconv/render.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "text_metrics.h"

namespace sddhost {
namespace {

// Drawing units are hundredths of a millimetre.
constexpr double kUnitsPerMm = 100.0;
// Text size when the document does not give one, as a share of the page's
// larger side (about 18 pt on a slide 28 cm wide).
constexpr double kFontShare = 1.0 / 45.0;
// Line pitch and the first baseline below the line's top, in em (DejaVu
// Sans rises 0.93 em above the baseline and falls 0.24 below it).
constexpr double kLineHeight = 1.2;
constexpr double kAscent = 0.93;
// A text frame's inner distances (drawing units), at most an eighth of the
// frame's side.
constexpr double kPadX = 250, kPadY = 125;
// Tab stops, drawing units from the text's left edge.
constexpr double kTabStop = 1250;
// Fitting: each try takes 0.9 of the last size. Text the document gives no
// size for shrinks to fit its frame down to kMinFitScale of the default and
// may then run below the frame; all text shrinks further, if it must, to stay
// on the page, for at most kFitSteps tries.
constexpr double kFitStep = 0.9;
constexpr double kMinFitScale = 0.3;
constexpr int kFitSteps = 64;
// Share of the page's width and height a master page's background
// rectangle spans at least (the page less its borders).
constexpr double kBackgroundShare = 0.8;
// View box used when neither the page nor any frame gives one.
constexpr int64_t kFallbackSide = 1000;
// Lines laid out per frame at most: a frame of a few units must not turn a
// long text into thousands of one-letter lines.
constexpr size_t kMaxLinesPerFrame = 500;
// Widths of characters outside the tables: most scripts' letters, and the
// wide ones of East Asian scripts (from U+2E80).
constexpr double kOtherWidth = 1450, kOtherBoldWidth = 1600, kWideWidth = 2048;
constexpr double kEm = 2048;

struct Box {
  double x = 0, y = 0, w = 0, h = 0;
  double right() const { return x + w; }
  double bottom() const { return y + h; }
};

Box BoxOf(const Rect &r) {
  const double l = r.left, t = r.top, rr = r.right, b = r.bottom;
  return {std::min(l, rr), std::min(t, b), std::fabs(rr - l), std::fabs(b - t)};
}

Box ViewBox(const Section &s) {
  if (s.pageSize && s.pageSize->width > 0 && s.pageSize->height > 0)
    return {0, 0, static_cast<double>(s.pageSize->width), static_cast<double>(s.pageSize->height)};
  const Box page = BoxOf(s.page);
  if (page.w > 0 && page.h > 0) return page;
  // no page frame: the frames' extent
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const Frame &f : s.frames) {
    const Box b = BoxOf(f.rect);
    if (!any) x0 = b.x, y0 = b.y, x1 = b.right(), y1 = b.bottom();
    x0 = std::min(x0, b.x), y0 = std::min(y0, b.y);
    x1 = std::max(x1, b.right()), y1 = std::max(y1, b.bottom());
    any = true;
  }
  if (!any || x1 <= x0 || y1 <= y0) return {0, 0, kFallbackSide, kFallbackSide};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Drawing units to a tenth: whole numbers without a point.
std::string Num(double v) {
  char buf[48];
  if (!std::isfinite(v)) v = 0;
  if (std::fabs(v) >= 1e15) {
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

std::string Color(uint32_t rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", rgb & 0xFFFFFFu);
  return buf;
}

std::string Title(const Document &doc) {
  for (const Property &p : doc.properties)
    if (p.id == SDD_PROP_TITLE) return p.value;
  return doc.path;
}

// One code point of UTF-8 text at `i`, which moves behind it; a byte that
// starts no sequence counts as one character.
uint32_t NextCodePoint(std::string_view s, size_t &i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t n = 1;
  uint32_t cp = lead;
  if (lead >= 0xF0 && lead < 0xF8)
    n = 4, cp = lead & 0x07;
  else if (lead >= 0xE0)
    n = lead < 0xF0 ? 3 : 1, cp = lead < 0xF0 ? lead & 0x0F : 0xFFFD;
  else if (lead >= 0xC0)
    n = 2, cp = lead & 0x1F;
  else if (lead >= 0x80)
    cp = 0xFFFD;
  if (n > s.size() - i) n = s.size() - i, cp = 0xFFFD;
  for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

double Advance(uint32_t cp, bool bold) {
  const uint16_t *table = bold ? metrics::kBold : metrics::kRegular;
  if (cp >= 0x20 && cp <= 0x7E) return table[cp - 0x20] / kEm;
  if (cp >= 0xA0 && cp <= 0xFF) return table[95 + (cp - 0xA0)] / kEm;
  if (cp >= 0x2E80) return kWideWidth / kEm;
  return (bold ? kOtherBoldWidth : kOtherWidth) / kEm;
}

// One character of a paragraph with its advance in drawing units.
struct Glyph {
  std::string_view bytes;
  double width;
  enum class Class : uint8_t { kWord, kSpace, kTab } cls;
};

// Greedy filling of lines: breaks at spaces and tabs; a word is split only
// when it alone is wider than the line.
class LineBreaker {
 public:
  LineBreaker(double width, double tabStop, size_t maxLines, std::vector<TextLine> &out)
      : width_(width), tabStop_(tabStop), maxLines_(maxLines), out_(out) {
    newLine();
  }

  bool full() const { return out_.size() > maxLines_; }

  void spaces(const std::vector<Glyph> &g, size_t from, size_t to) {
    std::string s;
    double w = 0;
    for (size_t i = from; i < to; ++i) s += g[i].bytes, w += g[i].width;
    if (!hasContent() && !broken_) {
      put(s, w);  // the paragraph's own indent stays
      return;
    }
    pending_ += s;
    pendingWidth_ += w;
  }

  void tab() {
    flushPending();
    const double next = (std::floor(pos_ / tabStop_ + 1e-9) + 1) * tabStop_;
    if (next > width_ && hasContent()) {
      breakLine();
      return;
    }
    line().runs.push_back({next, ""});
    pos_ = next;
    line().width = pos_;
  }

  void word(const std::vector<Glyph> &g, size_t from, size_t to) {
    double w = 0;
    for (size_t i = from; i < to; ++i) w += g[i].width;
    if (pos_ + pendingWidth_ + w <= width_) {
      flushPending();
      putGlyphs(g, from, to, w);
      return;
    }
    if (hasContent()) {
      breakLine();
      if (full()) return;
      if (w <= width_) {
        putGlyphs(g, from, to, w);
        return;
      }
    }
    // alone wider than the line: as many characters as fit, at least one
    pending_.clear(), pendingWidth_ = 0;
    for (size_t i = from; i < to && !full();) {
      size_t end = i;
      double part = 0;
      while (end < to && (end == i || pos_ + part + g[end].width <= width_)) part += g[end++].width;
      putGlyphs(g, i, end, part);
      i = end;
      if (i < to) breakLine();
    }
  }

 private:
  TextLine &line() { return out_.back(); }
  bool hasContent() const { return pos_ > 0 || !out_.back().runs.empty(); }
  void newLine() {
    out_.emplace_back();
    pos_ = 0;
    pending_.clear();
    pendingWidth_ = 0;
  }
  void breakLine() {
    broken_ = true;
    newLine();
  }
  void flushPending() {
    if (pendingWidth_ > 0 || !pending_.empty()) put(pending_, pendingWidth_);
    pending_.clear();
    pendingWidth_ = 0;
  }
  void put(const std::string &s, double w) {
    if (line().runs.empty()) line().runs.push_back({pos_, ""});
    line().runs.back().text += s;
    pos_ += w;
    line().width = pos_;
  }
  void putGlyphs(const std::vector<Glyph> &g, size_t from, size_t to, double w) {
    std::string s;
    for (size_t i = from; i < to; ++i) s += g[i].bytes;
    put(s, w);
  }

  double width_, tabStop_;
  size_t maxLines_;
  std::vector<TextLine> &out_;
  double pos_ = 0;
  std::string pending_;  // spaces that only show when a word follows on the line
  double pendingWidth_ = 0;
  bool broken_ = false;  // a line was broken: spaces at a line's start go
};

// --- frames

enum class Shape { kNone, kRect, kEllipse, kLine, kPolyline, kPolygon };

// What a frame is drawn as: only kinds whose geometry the output carries
// (ObjectKindName says which kinds the documents show).
Shape ShapeOf(const Frame &f) {
  if (!f.kind) return Shape::kNone;
  switch (*f.kind) {
    case 2:
      return f.points.size() >= 2 ? Shape::kLine : Shape::kNone;
    case 3:
      return Shape::kRect;
    default:
      return Shape::kNone;
  }
}

struct Paragraph {
  double size = 0;
  bool bold = false;
  ParagraphStyle::Align align = ParagraphStyle::Align::kUnknown;
  std::vector<TextLine> lines;
};

// The frame's paragraphs laid out at `scale` times their sizes; the lines of
// all of them, their total height.
double Layout(const Frame &f, double defaultSize, double scale, double width,
              std::vector<Paragraph> &out) {
  out.clear();
  double height = 0;
  size_t lines = 0;
  for (size_t i = 0; i < f.paragraphs.size() && lines < kMaxLinesPerFrame; ++i) {
    const ParagraphStyle style = i < f.styles.size() ? f.styles[i] : ParagraphStyle{};
    Paragraph &p = out.emplace_back();
    p.size = (style.fontSize > 0 ? style.fontSize : defaultSize) * scale;
    p.bold = style.bold;
    p.align = style.align;
    p.lines = BreakLines(f.paragraphs[i], width / p.size, p.bold, kTabStop / p.size,
                         kMaxLinesPerFrame - lines);
    lines += p.lines.size();
    height += static_cast<double>(p.lines.size()) * p.size * kLineHeight;
  }
  return height;
}

// The widest word of a frame's paragraphs that have no stored size, in em.
double WidestWord(const Frame &f) {
  double widest = 0;
  for (size_t i = 0; i < f.paragraphs.size(); ++i) {
    if (i < f.styles.size() && f.styles[i].fontSize > 0) continue;
    const bool bold = i < f.styles.size() && f.styles[i].bold;
    const std::string_view p = f.paragraphs[i];
    for (size_t start = 0; start < p.size();) {
      const size_t end = std::min(p.find_first_of(" \t\n", start), p.size());
      widest = std::max(widest, TextAdvance(p.substr(start, end - start), bold));
      start = end + 1;
    }
  }
  return widest;
}

void AppendText(const Frame &f, const Box &frameBox, const Box &page, double defaultSize,
                std::string &svg) {
  if (f.paragraphs.empty() || defaultSize <= 0) return;
  // the frame as far as it lies on the page: text drawn off the page is lost
  Box b = frameBox;
  b.w = std::min(b.w, page.w);
  b.x = std::clamp(b.x, page.x, page.right() - b.w);
  b.y = std::clamp(b.y, page.y, page.bottom());
  const double padX = std::min(kPadX, b.w / 8), padY = std::min(kPadY, b.h / 8);
  const double width = std::max(b.w - 2 * padX, 1.0);
  const double frameHeight = std::max(b.h - 2 * padY, 0.0);
  bool allSized = !f.styles.empty();
  for (size_t i = 0; i < f.paragraphs.size(); ++i)
    allSized = allSized && i < f.styles.size() && f.styles[i].fontSize > 0;

  std::vector<Paragraph> paras;
  double scale = 1;
  // text of no stored size starts small enough that its widest word fits
  if (!allSized) {
    const double widest = WidestWord(f) * defaultSize;
    if (widest > width) scale = std::max(kMinFitScale, width / widest);
  }
  double height = Layout(f, defaultSize, scale, width, paras);
  for (int step = 0;
       !allSized && height > frameHeight && step < kFitSteps && scale * kFitStep >= kMinFitScale;
       ++step)
    height = Layout(f, defaultSize, scale *= kFitStep, width, paras);
  double top = b.y + padY;
  if (top + height > page.bottom()) top = std::max(page.y, page.bottom() - height);
  for (int step = 0; top + height > page.bottom() && step < kFitSteps; ++step) {
    height = Layout(f, defaultSize, scale *= kFitStep, width, paras);
    top = std::max(page.y, std::min(b.y + padY, page.bottom() - height));
  }

  const double left = b.x + padX;
  double y = top;
  for (const Paragraph &p : paras) {
    svg += "<text font-family=\"DejaVu Sans, sans-serif\" font-size=\"" + Num(p.size) + "\"";
    if (p.bold) svg += " font-weight=\"bold\"";
    svg += " xml:space=\"preserve\">";
    for (const TextLine &l : p.lines) {
      double x = left;
      if (p.align == ParagraphStyle::Align::kCenter)
        x += (width - l.width * p.size) / 2;
      else if (p.align == ParagraphStyle::Align::kRight)
        x += width - l.width * p.size;
      const double baseline = y + p.size * kAscent;
      for (const TextRun &r : l.runs)
        if (!r.text.empty())
          svg += "<tspan x=\"" + Num(x + r.x * p.size) + "\" y=\"" + Num(baseline) + "\">" +
                 XmlEscape(r.text) + "</tspan>";
      y += p.size * kLineHeight;
    }
    svg += "</text>\n";
  }
}

void AppendShape(const Frame &f, const Box &b, double lineWidth, std::string &svg) {
  const Shape shape = ShapeOf(f);
  if (shape == Shape::kNone) return;
  const std::string paint = " fill=\"" + (f.fillColor ? Color(*f.fillColor) : "none") +
                            "\" stroke=\"" + (f.lineColor ? Color(*f.lineColor) : "#000000") +
                            "\" stroke-width=\"" + Num(lineWidth) + "\"";
  auto points = [&] {
    std::string s;
    for (const Point &p : f.points) s += (s.empty() ? "" : " ") + Num(p.x) + "," + Num(p.y);
    return s;
  };
  switch (shape) {
    case Shape::kRect:
      svg += "<rect class=\"shape\" x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" +
             Num(b.w) + "\" height=\"" + Num(b.h) + "\"" + paint + "/>\n";
      break;
    case Shape::kEllipse:
      svg += "<ellipse class=\"shape\" cx=\"" + Num(b.x + b.w / 2) + "\" cy=\"" +
             Num(b.y + b.h / 2) + "\" rx=\"" + Num(b.w / 2) + "\" ry=\"" + Num(b.h / 2) + "\"" +
             paint + "/>\n";
      break;
    case Shape::kLine:
      if (f.points.size() >= 2)
        svg += "<line class=\"shape\" x1=\"" + Num(f.points[0].x) + "\" y1=\"" +
               Num(f.points[0].y) + "\" x2=\"" + Num(f.points[1].x) + "\" y2=\"" +
               Num(f.points[1].y) + "\"" + paint + "/>\n";
      break;
    case Shape::kPolyline:
    case Shape::kPolygon:
      if (f.points.size() >= 2)
        svg += std::string(shape == Shape::kPolygon ? "<polygon" : "<polyline") +
               " class=\"shape\" points=\"" + points() + "\"" + paint + "/>\n";
      break;
    case Shape::kNone:
      break;
  }
}

// A master page's rectangle without text that spans the page inside its
// borders is the page's background: it carries the page's fill, which the
// output does not have, so it is not drawn (as a black box it would frame
// every page).
bool IsBackground(const Frame &f, const Box &b, const Box &page) {
  return f.master && f.kind == 3u && f.paragraphs.empty() && b.w >= kBackgroundShare * page.w &&
         b.h >= kBackgroundShare * page.h;
}

}  // namespace

double TextAdvance(std::string_view text, bool bold) {
  double w = 0;
  for (size_t i = 0; i < text.size();) w += Advance(NextCodePoint(text, i), bold);
  return w;
}

std::vector<TextLine> BreakLines(std::string_view text, double width, bool bold, double tabStop,
                                 size_t maxLines) {
  std::vector<TextLine> out;
  if (maxLines == 0) return out;
  if (!(width > 0)) width = 1;
  if (!(tabStop > 0)) tabStop = 1;
  for (size_t start = 0; start <= text.size() && out.size() < maxLines;) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view hard = text.substr(start, end - start);
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < hard.size();) {
      const size_t at = i;
      const uint32_t cp = NextCodePoint(hard, i);
      const Glyph::Class cls = cp == '\t'  ? Glyph::Class::kTab
                               : cp == ' ' ? Glyph::Class::kSpace
                                           : Glyph::Class::kWord;
      glyphs.push_back({hard.substr(at, i - at), cp == '\t' ? 0 : Advance(cp, bold), cls});
    }
    std::vector<TextLine> lines;
    LineBreaker breaker(width, tabStop, maxLines - out.size(), lines);
    for (size_t i = 0; i < glyphs.size() && !breaker.full();) {
      size_t j = i + 1;
      if (glyphs[i].cls != Glyph::Class::kTab)
        while (j < glyphs.size() && glyphs[j].cls == glyphs[i].cls) ++j;
      switch (glyphs[i].cls) {
        case Glyph::Class::kTab:
          breaker.tab();
          break;
        case Glyph::Class::kSpace:
          breaker.spaces(glyphs, i, j);
          break;
        case Glyph::Class::kWord:
          breaker.word(glyphs, i, j);
          break;
      }
      i = j;
    }
    for (TextLine &l : lines)
      if (out.size() < maxLines) out.push_back(std::move(l));
    start = end + 1;
  }
  return out;
}

std::string RenderSvgPage(const Document &doc, const Section &s, size_t number,
                          const SvgOptions &options) {
  const Box vb = ViewBox(s);
  const double font = std::max(vb.w, vb.h) * kFontShare;
  const double hairline = std::max(vb.w, vb.h) / 1000;
  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" + Num(vb.x) + " " + Num(vb.y) +
         " " + Num(vb.w) + " " + Num(vb.h) + "\" width=\"" + Num(vb.w / kUnitsPerMm) +
         "mm\" height=\"" + Num(vb.h / kUnitsPerMm) + "mm\">\n";
  svg +=
      "<title>" + XmlEscape(Title(doc)) + " \xE2\x80\x94 " + std::to_string(number) + "</title>\n";
  const DocumentClass &c = doc.documentClass;
  svg += "<desc>" +
         XmlEscape(std::string(c.kindName()) + " (" + c.application() + "); text encoding " +
                   doc.encoding.name) +
         "</desc>\n";
  svg += "<rect class=\"page\" x=\"" + Num(vb.x) + "\" y=\"" + Num(vb.y) + "\" width=\"" +
         Num(vb.w) + "\" height=\"" + Num(vb.h) + "\" fill=\"white\"/>\n";
  // master-page objects first, so that the page's own lie on top of them
  std::vector<const Frame *> order;
  order.reserve(s.frames.size());
  for (const Frame &f : s.frames) order.push_back(&f);
  std::stable_partition(order.begin(), order.end(), [](const Frame *f) { return f->master; });
  for (const Frame *f : order) {
    const Box b = BoxOf(f->rect);
    svg += "<g class=\"frame" + std::string(f->master ? " master" : "") + "\" data-flags=\"" +
           std::to_string(f->flags) + "\"";
    if (f->kind) svg += " data-kind=\"" + std::to_string(*f->kind) + "\"";
    svg += ">\n";
    if (!IsBackground(*f, b, vb)) AppendShape(*f, b, hairline, svg);
    if (options.outlines)
      svg += "<rect class=\"outline\" x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" +
             Num(b.w) + "\" height=\"" + Num(b.h) + "\" fill=\"none\" stroke=\"#999\"" +
             " stroke-width=\"" + Num(font / 20) + "\"/>\n";
    AppendText(*f, b, vb, font, svg);
    svg += "</g>\n";
  }
  svg += "</svg>\n";
  return svg;
}

std::vector<std::string> RenderSvg(const Document &doc, const SvgOptions &options) {
  std::vector<std::string> out;
  for (size_t i = 0; i < doc.sections.size(); ++i)
    out.push_back(RenderSvgPage(doc, doc.sections[i], i + 1, options));
  return out;
}

}  // namespace sddhost
