// SPDX-License-Identifier: Apache-2.0
#include <sddconv/render.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "svg_fonts.h"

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

// One character of a paragraph with its advance (in the caller's units) and
// the look it has.
struct Glyph {
  std::string_view bytes;
  double width;
  enum class Class : uint8_t { kWord, kSpace, kTab } cls;
  uint32_t look;
};

// Greedy filling of lines: breaks at spaces and tabs; a word is split only
// when it alone is wider than the line. The first line may be narrower or
// wider than the others (a first-line indent).
class LineBreaker {
 public:
  LineBreaker(double firstWidth, double width, double tabStop, size_t maxLines,
              std::vector<TextLine> &out)
      : firstWidth_(firstWidth), width_(width), tabStop_(tabStop), maxLines_(maxLines), out_(out) {
    newLine();
  }

  bool full() const { return out_.size() > maxLines_; }

  void spaces(const std::vector<Glyph> &g, size_t from, size_t to) {
    if (!hasContent() && !broken_) {
      putGlyphs(g, from, to);  // the paragraph's own indent stays
      return;
    }
    for (size_t i = from; i < to; ++i) pending_.push_back(&g[i]), pendingWidth_ += g[i].width;
  }

  void tab() {
    flushPending();
    const double next = (std::floor(pos_ / tabStop_ + 1e-9) + 1) * tabStop_;
    if (next > lineWidth() && hasContent()) {
      breakLine();
      return;
    }
    pos_ = next;
    line().width = pos_;
    afterTab_ = true;
  }

  void word(const std::vector<Glyph> &g, size_t from, size_t to) {
    double w = 0;
    for (size_t i = from; i < to; ++i) w += g[i].width;
    if (pos_ + pendingWidth_ + w <= lineWidth()) {
      flushPending();
      putGlyphs(g, from, to);
      return;
    }
    if (hasContent()) {
      breakLine();
      if (full()) return;
      if (w <= lineWidth()) {
        putGlyphs(g, from, to);
        return;
      }
    }
    // alone wider than the line: as many characters as fit, at least one
    pending_.clear(), pendingWidth_ = 0;
    for (size_t i = from; i < to && !full();) {
      size_t end = i;
      double part = 0;
      while (end < to && (end == i || pos_ + part + g[end].width <= lineWidth()))
        part += g[end++].width;
      putGlyphs(g, i, end);
      i = end;
      if (i < to) breakLine();
    }
  }

 private:
  TextLine &line() { return out_.back(); }
  // a hair wider than asked: a word scaled to fit its line exactly must not
  // miss it by a rounding
  double lineWidth() const { return (out_.size() == 1 ? firstWidth_ : width_) * (1 + 1e-9); }
  bool hasContent() const { return pos_ > 0 || !out_.back().runs.empty(); }
  void newLine() {
    out_.emplace_back();
    pos_ = 0;
    pending_.clear();
    pendingWidth_ = 0;
    afterTab_ = false;
  }
  void breakLine() {
    broken_ = true;
    newLine();
  }
  void flushPending() {
    for (const Glyph *g : pending_) put(*g);
    pending_.clear();
    pendingWidth_ = 0;
  }
  void put(const Glyph &g) {
    std::vector<TextRun> &runs = line().runs;
    if (runs.empty() || afterTab_ || runs.back().look != g.look) runs.push_back({pos_, "", g.look});
    afterTab_ = false;
    runs.back().text += g.bytes;
    pos_ += g.width;
    line().width = pos_;
  }
  void putGlyphs(const std::vector<Glyph> &g, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) put(g[i]);
  }

  double firstWidth_, width_, tabStop_;
  size_t maxLines_;
  std::vector<TextLine> &out_;
  double pos_ = 0;
  std::vector<const Glyph *> pending_;  // spaces that only show when a word follows on the line
  double pendingWidth_ = 0;
  bool broken_ = false;    // a line was broken: spaces at a line's start go
  bool afterTab_ = false;  // the next character starts a run of its own
};

// Breaks glyphs into lines (at '\n' always); at most `maxLines`, one empty
// line for no text.
std::vector<TextLine> BreakGlyphs(const std::vector<Glyph> &glyphs, double firstWidth, double width,
                                  double tabStop, size_t maxLines) {
  std::vector<TextLine> out;
  if (maxLines == 0) return out;
  if (!(width > 0)) width = 1;
  if (!(firstWidth > 0)) firstWidth = 1;
  if (!(tabStop > 0)) tabStop = 1;
  for (size_t start = 0; start <= glyphs.size() && out.size() < maxLines;) {
    size_t end = start;
    while (end < glyphs.size() && glyphs[end].bytes != "\n") ++end;
    std::vector<TextLine> lines;
    LineBreaker breaker(out.empty() ? firstWidth : width, width, tabStop, maxLines - out.size(),
                        lines);
    for (size_t i = start; i < end && !breaker.full();) {
      size_t j = i + 1;
      if (glyphs[i].cls != Glyph::Class::kTab)
        while (j < end && glyphs[j].cls == glyphs[i].cls) ++j;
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

// Appends the glyphs of UTF-8 text in one look, `scale` units to the em.
void AppendGlyphs(std::string_view text, const metrics::Face &face, double scale, uint32_t look,
                  std::vector<Glyph> &out) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const uint32_t cp = NextCodePoint(text, i);
    const Glyph::Class cls = cp == '\t'  ? Glyph::Class::kTab
                             : cp == ' ' ? Glyph::Class::kSpace
                                         : Glyph::Class::kWord;
    const double w = cp == '\t' || cp == '\n' ? 0 : CodePointAdvance(cp, face) * scale;
    out.push_back({text.substr(at, i - at), w, cls, look});
  }
}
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

// --- text

// How a stretch of text is drawn.
struct Look {
  FontFace face = FontFace::kDejaVuSans;
  std::string family = "DejaVu Sans, sans-serif";  // font-family, not yet escaped
  double size = 0;                                 // drawing units, before fitting
  bool bold = false, italic = false;
  bool underline = false, strike = false;
  std::optional<uint32_t> color;
  bool shadow = false;
  bool operator==(const Look &) const = default;
};

// A paragraph as it is to be set: its text in looks and its spacing.
struct ParagraphSpec {
  std::vector<std::pair<std::string_view, uint32_t>> spans;  // text, index into looks
  ParagraphStyle::Align align = ParagraphStyle::Align::kUnknown;
  double left = 0, right = 0, first = 0;  // indents, drawing units
  double above = 0, below = 0;
  // the line pitch: the face's own (ascent and descent) when `fontPitch`,
  // else kLineHeight em as the pictures always had; then scaled by
  // `percent`, or set to `exact`, or at least `least`, plus `gap`
  bool fontPitch = false;
  double percent = 100, exact = 0, least = 0, gap = 0;
  bool sized = false;  // every span's size is the document's own
};

// The text of a frame and how its frame holds it.
struct FrameText {
  std::vector<Look> looks;
  std::vector<ParagraphSpec> paragraphs;
  double insetLeft = kPadX, insetRight = kPadX, insetTop = kPadY, insetBottom = kPadY;
  bool defaultInsets = true;  // at most an eighth of the frame's side, as before
  uint32_t anchor = 0;        // 0 top, 1 centre, 2 bottom
  bool fitToSize = false;     // scaled to fill the frame
  bool shrinkToFit = false;   // shrunk when it would not fit
  bool wrap = true;           // false: the frame grows with its text
};

uint32_t LookIndex(std::vector<Look> &looks, Look look) {
  for (size_t i = 0; i < looks.size(); ++i)
    if (looks[i] == look) return static_cast<uint32_t>(i);
  looks.push_back(std::move(look));
  return static_cast<uint32_t>(looks.size() - 1);
}

// The frame's text as the collected document describes it.
FrameText DescribeText(const Frame &f, double defaultSize) {
  FrameText t;
  for (size_t i = 0; i < f.paragraphs.size(); ++i) {
    const ParagraphStyle style = i < f.styles.size() ? f.styles[i] : ParagraphStyle{};
    ParagraphSpec &p = t.paragraphs.emplace_back();
    p.align = style.align;
    Look look;
    look.size = style.fontSize > 0 ? style.fontSize : defaultSize;
    look.bold = style.bold;
    p.sized = style.fontSize > 0;
    p.spans.emplace_back(f.paragraphs[i], LookIndex(t.looks, std::move(look)));
  }
  return t;
}

struct SetLine {
  TextLine line;   // runs' x and width in drawing units
  double top = 0;  // from the text's top
  double baseline = 0;
  double indent = 0;     // from the text's left edge to the line's start
  double available = 0;  // width the line may take
};

struct SetParagraph {
  const ParagraphSpec *spec = nullptr;
  std::vector<SetLine> lines;
};

// The em pitch and ascent of a look.
std::pair<double, double> PitchOf(const Look &l, bool fontPitch) {
  if (!fontPitch) return {kLineHeight, kAscent};
  const metrics::Face &f = FaceMetrics(l.face, l.bold, l.italic);
  return {(f.ascent + f.descent) / 2048.0, f.ascent / 2048.0};
}

// Lays out the frame's text at `scale` times its sizes in lines `width`
// wide; returns the height of the whole.
double Layout(const FrameText &t, double scale, double width, std::vector<SetParagraph> &out) {
  out.clear();
  double y = 0;
  size_t lines = 0;
  for (const ParagraphSpec &p : t.paragraphs) {
    if (lines >= kMaxLinesPerFrame) break;
    SetParagraph &sp = out.emplace_back();
    sp.spec = &p;
    std::vector<Glyph> glyphs;
    for (const auto &[text, look] : p.spans) {
      const Look &l = t.looks[look];
      AppendGlyphs(text, FaceMetrics(l.face, l.bold, l.italic), l.size * scale, look, glyphs);
    }
    const double left = p.left * scale, right = p.right * scale;
    const double rest = std::max(width - left - right, 1.0);
    const double first = std::max(rest - p.first * scale, 1.0);
    std::vector<TextLine> broken =
        BreakGlyphs(glyphs, first, rest, kTabStop, kMaxLinesPerFrame - lines);
    lines += broken.size();
    y += p.above * scale;
    const Look &lead = t.looks[p.spans.empty() ? 0 : p.spans.front().second];
    for (size_t i = 0; i < broken.size(); ++i) {
      SetLine &sl = sp.lines.emplace_back();
      sl.line = std::move(broken[i]);
      sl.indent = left + (i == 0 ? p.first * scale : 0);
      sl.available = i == 0 ? first : rest;
      double pitch = 0, ascent = 0;
      auto measure = [&](const Look &l) {
        const auto [em, asc] = PitchOf(l, p.fontPitch);
        pitch = std::max(pitch, em * l.size * scale);
        ascent = std::max(ascent, asc * l.size * scale);
      };
      if (sl.line.runs.empty()) measure(lead);
      for (const TextRun &r : sl.line.runs) measure(t.looks[r.look]);
      const double natural = pitch;
      if (p.exact > 0)
        pitch = p.exact * scale;
      else
        pitch = std::max(pitch * p.percent / 100, p.least * scale) + p.gap * scale;
      sl.top = y;
      // a line set closer than its font puts the baseline as far down as the
      // font's descent allows
      sl.baseline = y + ascent - std::max(0.0, natural - pitch) * (ascent / natural);
      y += pitch;
    }
    y += p.below * scale;
  }
  return y;
}

// The widest line of the text set without wrapping.
double Widest(const std::vector<SetParagraph> &paras) {
  double w = 0;
  for (const SetParagraph &p : paras)
    for (const SetLine &l : p.lines) w = std::max(w, l.indent + l.line.width);
  return w;
}

// The widest word of paragraphs that have no stored size, in drawing units.
double WidestWord(const FrameText &t) {
  double widest = 0;
  for (const ParagraphSpec &p : t.paragraphs) {
    if (p.sized) continue;
    for (const auto &[text, look] : p.spans) {
      const Look &l = t.looks[look];
      for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
        widest = std::max(
            widest,
            TextAdvance(text.substr(start, end - start), l.bold, l.face, l.italic) * l.size);
        start = end + 1;
      }
    }
  }
  return widest;
}

std::string LookAttributes(const Look &l, const Look *base, double scale, bool shadowPass) {
  std::string a;
  if (!base || l.family != base->family) a += " font-family=\"" + XmlEscape(l.family) + "\"";
  if (!base || l.size != base->size) a += " font-size=\"" + Num(l.size * scale) + "\"";
  if (!base ? l.bold : l.bold != base->bold)
    a += std::string(" font-weight=\"") + (l.bold ? "bold" : "normal") + "\"";
  if (!base ? l.italic : l.italic != base->italic)
    a += std::string(" font-style=\"") + (l.italic ? "italic" : "normal") + "\"";
  const bool decorated = l.underline || l.strike;
  if (!base ? decorated : (l.underline != base->underline || l.strike != base->strike))
    a += std::string(" text-decoration=\"") +
         (l.underline && l.strike ? "underline line-through"
          : l.underline           ? "underline"
          : l.strike              ? "line-through"
                                  : "none") +
         "\"";
  if (shadowPass) {
    if (!base || l.shadow != base->shadow)
      a += std::string(" fill=\"") + (l.shadow ? "#808080" : "none") + "\"";
  } else if (!base ? l.color.has_value() : l.color != base->color) {
    a += " fill=\"" + (l.color ? Color(*l.color) : std::string("#000000")) + "\"";
  }
  return a;
}

// The text of a laid-out frame, each paragraph one <text>, each line a
// chunk that starts at its own x (text-anchor places it), each change of
// look a <tspan> of its own.
void WriteText(const FrameText &t, const std::vector<SetParagraph> &paras, double scale,
               double left, double top, double width, bool shadowPass, double shadowOffset,
               std::string &svg) {
  for (const SetParagraph &p : paras) {
    if (p.lines.empty() || p.spec->spans.empty()) continue;
    const Look &base = t.looks[p.spec->spans.front().second];
    const ParagraphStyle::Align align = p.spec->align;
    const char *anchor = align == ParagraphStyle::Align::kCenter  ? "middle"
                         : align == ParagraphStyle::Align::kRight ? "end"
                                                                  : nullptr;
    svg += "<text" + LookAttributes(base, nullptr, scale, shadowPass);
    if (anchor) svg += std::string(" text-anchor=\"") + anchor + "\"";
    if (shadowPass)
      svg += " transform=\"translate(" + Num(shadowOffset) + " " + Num(shadowOffset) + ")\"";
    svg += " xml:space=\"preserve\">";
    for (const SetLine &l : p.lines) {
      if (l.line.runs.empty()) continue;
      const double x0 = left + l.indent;
      // a line with tab stops keeps its runs where the stops put them
      bool tabbed = l.line.runs[0].x > 0.5;
      for (size_t i = 1; i < l.line.runs.size(); ++i)
        tabbed |=
            std::fabs(l.line.runs[i].x - l.line.runs[i - 1].x -
                      TextAdvance(l.line.runs[i - 1].text, t.looks[l.line.runs[i - 1].look].bold,
                                  t.looks[l.line.runs[i - 1].look].face,
                                  t.looks[l.line.runs[i - 1].look].italic) *
                          t.looks[l.line.runs[i - 1].look].size * scale) > 1;
      const double shift = align == ParagraphStyle::Align::kCenter
                               ? (l.available - l.line.width) / 2
                           : align == ParagraphStyle::Align::kRight ? l.available - l.line.width
                                                                    : 0;
      const double anchorX = align == ParagraphStyle::Align::kCenter  ? x0 + l.available / 2
                             : align == ParagraphStyle::Align::kRight ? x0 + l.available
                                                                      : x0;
      const double baseline = top + l.baseline;
      for (size_t i = 0; i < l.line.runs.size(); ++i) {
        const TextRun &r = l.line.runs[i];
        svg += "<tspan";
        if (i == 0 && !tabbed)
          svg += " x=\"" + Num(anchorX) + "\" y=\"" + Num(baseline) + "\"";
        else if (tabbed)
          svg += " x=\"" + Num(x0 + shift + r.x) + "\" y=\"" + Num(baseline) + "\"" +
                 (anchor ? " text-anchor=\"start\"" : "");
        const Look &look = t.looks[r.look];
        if (!(look == base)) svg += LookAttributes(look, &base, scale, shadowPass);
        svg += ">" + XmlEscape(r.text) + "</tspan>";
      }
    }
    svg += "</text>\n";
    (void)width;
  }
}

void AppendText(const Frame &f, const Box &frameBox, const Box &page, double defaultSize,
                std::string &svg) {
  if (f.paragraphs.empty() || defaultSize <= 0) return;
  const FrameText t = DescribeText(f, defaultSize);
  // the frame as far as it lies on the page: text drawn off the page is lost
  Box b = frameBox;
  b.w = std::min(b.w, page.w);
  b.x = std::clamp(b.x, page.x, page.right() - b.w);
  b.y = std::clamp(b.y, page.y, page.bottom());
  const double padL = t.defaultInsets ? std::min(kPadX, b.w / 8) : t.insetLeft;
  const double padR = t.defaultInsets ? std::min(kPadX, b.w / 8) : t.insetRight;
  const double padT = t.defaultInsets ? std::min(kPadY, b.h / 8) : t.insetTop;
  const double padB = t.defaultInsets ? std::min(kPadY, b.h / 8) : t.insetBottom;
  const double frameWidth = std::max(b.w - padL - padR, 1.0);
  const double frameHeight = std::max(b.h - padT - padB, 0.0);
  // text that does not wrap is set as wide as it likes, then placed in the frame
  constexpr double kNoWrap = 1e12;
  const double width = t.wrap && !t.fitToSize ? frameWidth : kNoWrap;
  bool allSized = !t.paragraphs.empty();
  for (const ParagraphSpec &p : t.paragraphs) allSized = allSized && p.sized;

  std::vector<SetParagraph> paras;
  double scale = 1;
  // text of no stored size starts small enough that its widest word fits
  if (!allSized) {
    const double widest = WidestWord(t);
    if (widest > frameWidth) scale = std::max(kMinFitScale, frameWidth / widest);
  }
  double height = Layout(t, scale, width, paras);
  if (t.fitToSize && height > 0) {
    const double widest = Widest(paras);
    scale = std::min(frameHeight / height, widest > 0 ? frameWidth / widest : 1e9);
    if (!(scale > 0)) scale = 1;
    height = Layout(t, scale, width, paras);
  }
  const bool shrink = !allSized || t.shrinkToFit;
  for (int step = 0;
       shrink && height > frameHeight && step < kFitSteps && scale * kFitStep >= kMinFitScale;
       ++step)
    height = Layout(t, scale *= kFitStep, width, paras);
  double top = b.y + padT;
  if (t.anchor == 1)
    top += (frameHeight - height) / 2;
  else if (t.anchor == 2)
    top += frameHeight - height;
  top = std::max(top, page.y);
  if (top + height > page.bottom()) top = std::max(page.y, page.bottom() - height);
  for (int step = 0; top + height > page.bottom() && step < kFitSteps; ++step) {
    height = Layout(t, scale *= kFitStep, width, paras);
    top = std::max(page.y, std::min(b.y + padT, page.bottom() - height));
  }
  // text set without wrapping is placed in its frame's width by its alignment
  double left = b.x + padL;
  if (width == kNoWrap)
    for (SetParagraph &p : paras)
      for (SetLine &l : p.lines) l.available = frameWidth - l.indent;

  bool shadowed = false;
  for (const Look &l : t.looks) shadowed |= l.shadow;
  if (shadowed) {
    double size = 0;
    for (const Look &l : t.looks) size = std::max(size, l.size * scale);
    WriteText(t, paras, scale, left, top, frameWidth, true, size / 18, svg);
  }
  WriteText(t, paras, scale, left, top, frameWidth, false, 0, svg);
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

double TextAdvance(std::string_view text, bool bold, FontFace face, bool italic) {
  const metrics::Face &f = FaceMetrics(face, bold, italic);
  double w = 0;
  for (size_t i = 0; i < text.size();) w += CodePointAdvance(NextCodePoint(text, i), f);
  return w;
}

FontFace FaceOfFamilyList(std::string_view family) {
  static constexpr std::pair<std::string_view, FontFace> kStands[] = {
      {"Liberation Serif", FontFace::kLiberationSerif},
      {"Liberation Sans", FontFace::kLiberationSans},
      {"Liberation Mono", FontFace::kLiberationMono}};
  for (const auto &[name, face] : kStands)
    if (family.find(name) != std::string_view::npos) return face;
  return FontFace::kDejaVuSans;
}

std::vector<TextLine> BreakLines(std::string_view text, double width, bool bold, double tabStop,
                                 size_t maxLines) {
  std::vector<Glyph> glyphs;
  AppendGlyphs(text, FaceMetrics(FontFace::kDejaVuSans, bold, false), 1, 0, glyphs);
  return BreakGlyphs(glyphs, width, width, tabStop, maxLines);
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
  // an empty placeholder's prompt is not drawn, as on a shown slide
  for (const Frame &f : s.frames)
    if (!f.isPrompt()) order.push_back(&f);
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
