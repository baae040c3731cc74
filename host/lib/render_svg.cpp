// SPDX-License-Identifier: Apache-2.0
#include <sddconv/render_parts.h>
#include <sddconv/utf8.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "picture_size.h"
#include "raster_backend.h"
#include "svg_fonts.h"
#include "svg_metafile.h"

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
// Tab stops, drawing units from the text's left edge: the pictures' own,
// and, with the decoded look, the suite's (half an inch), which it keeps
// whatever distance the drawing's model stores.
constexpr double kTabStop = 1250;
constexpr double kLookTabStop = 1270;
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
// Span lists kept from the paragraphs of a page's frames for the next (a
// frame of more paragraphs makes the rest anew).
constexpr size_t kMaxSpareSpanLists = 256;
// Lists of set lines and of their runs kept so, each.
constexpr size_t kMaxSpareLists = 1024;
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

// Numbers are written as printf's "%.1f" and "%.3f" would write them (the
// pictures have always had those bytes), through std::to_chars, which
// rounds the same way and costs a fraction of printf.

// Below this a value's tenths are exact enough in a double that rounding
// them to a whole number decides as printf does, away from a tie.
constexpr double kExactTenths = 1e7;
// Larger values are written in six significant digits ("%.6g").
constexpr double kLargeNumber = 1e15;
// Frac kept printf's 32-byte buffer: what would not fit in 31 characters
// was cut there.
constexpr size_t kFracChars = 31;

// Room a number written by PutNum takes at most (to_chars' fixed notation
// of a value below kLargeNumber, or six significant digits).
constexpr size_t kNumRoom = 48;

// What PutNum leaves to to_chars: values not finite (written as 0), from
// kExactTenths up, and those within 10^-6 of a tie.
[[gnu::noinline]] char *PutNumByChars(char *p, double v) {
  if (!std::isfinite(v)) {
    *p = '0';
    return p + 1;
  }
  if (std::fabs(v) >= kLargeNumber)
    return std::to_chars(p, p + kNumRoom, v, std::chars_format::general, 6).ptr;
  char *end = std::to_chars(p, p + kNumRoom, v, std::chars_format::fixed, 1).ptr;
  if (end - p >= 2 && end[-2] == '.' && end[-1] == '0') end -= 2;
  if (end - p == 2 && p[0] == '-' && p[1] == '0') *p = '0', end = p + 1;
  return end;
}

// `x` rounded to a whole number, ties to even, as nearbyint does in the
// default rounding mode (|x| below 2^52: adding 2^52 leaves no fraction
// to keep, and the sum rounds as every sum does).
double RoundedEven(double x) {
  constexpr double kNoFraction = 4503599627370496.0;  // 2^52
  return std::copysign((std::fabs(x) + kNoFraction) - kNoFraction, x);
}

// Drawing units to a tenth, written at `p` (kNumRoom bytes there): whole
// numbers without a point. Returns the end.
char *PutNum(char *p, double v) {
  // the common case: the tenths as a whole number (below 10^8), away from
  // a tie
  if (!(std::fabs(v) < kExactTenths)) return PutNumByChars(p, v);
  const double tenths = v * 10;
  const double r = RoundedEven(tenths);
  if (!(std::fabs(std::fabs(tenths - r) - 0.5) > 1e-6)) return PutNumByChars(p, v);
  int64_t n = static_cast<int64_t>(r);
  if (n == 0) {
    *p = '0';
    return p + 1;
  }
  if (n < 0) *p++ = '-', n = -n;
  // the whole part's digits written from the last, two at a time, the
  // point put in
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  const auto all = static_cast<uint64_t>(n);
  uint64_t whole = all / 10;
  const auto tenth = static_cast<unsigned>(all % 10);
  const int digits = whole < 10         ? 1
                     : whole < 100      ? 2
                     : whole < 1000     ? 3
                     : whole < 10000    ? 4
                     : whole < 100000   ? 5
                     : whole < 1000000  ? 6
                     : whole < 10000000 ? 7
                                        : 8;
  char *end = p + digits, *d = end;
  for (; whole >= 100; whole /= 100) {
    d -= 2;
    std::memcpy(d, kPairs + 2 * (whole % 100), 2);
  }
  if (whole >= 10)
    std::memcpy(d - 2, kPairs + 2 * whole, 2);
  else
    d[-1] = static_cast<char>('0' + whole);
  if (tenth != 0) *end++ = '.', *end++ = static_cast<char>('0' + tenth);
  return end;
}

// PutNum, appended.
void AppendNum(std::string &out, double v) {
  char buf[kNumRoom];
  out.append(buf, static_cast<size_t>(PutNum(buf, v) - buf));
}

std::string Num(double v) {
  std::string s;
  AppendNum(s, v);
  return s;
}

// A fraction (opacities, gradient coordinates) to a thousandth.
std::string Frac(double v) {
  char buf[400];  // any double in fixed notation
  const char *end =
      std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0, std::chars_format::fixed, 3)
          .ptr;
  std::string_view s(buf, std::min(static_cast<size_t>(end - buf), kFracChars));
  while (s.back() == '0') s.remove_suffix(1);
  if (s.back() == '.') s.remove_suffix(1);
  if (s == "-0") s = "0";
  return std::string(s);
}

void AppendColor(std::string &out, uint32_t rgb) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char buf[7] = {'#'};
  for (int i = 0; i < 6; ++i) buf[1 + i] = kHex[(rgb >> (20 - 4 * i)) & 0xF];
  out.append(buf, sizeof buf);
}

std::string Color(uint32_t rgb) {
  std::string s;
  AppendColor(s, rgb);
  return s;
}

// Writes markup at the end of a string through room made ahead (the string
// grown a stretch at a time, then cut to what was written when the writer
// ends), so that each of the many short pieces of a paragraph's markup is
// a copy, not a call that checks and grows the string. The string holds
// the room's bytes meanwhile: nothing else may write to it while a writer
// is open.
class MarkupWriter {
 public:
  explicit MarkupWriter(std::string &s) : s_(s), at_(s.size()) {}
  ~MarkupWriter() { s_.resize(at_); }
  MarkupWriter(const MarkupWriter &) = delete;
  MarkupWriter &operator=(const MarkupWriter &) = delete;

  template <size_t N>
  void lit(const char (&text)[N]) {
    std::memcpy(room(N - 1), text, N - 1);
    at_ += N - 1;
  }
  void put(char c) {
    *room(1) = c;
    ++at_;
  }
  void put(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(room(text.size()), text.data(), text.size());
    at_ += text.size();
  }
  void num(double v) {
    char *p = room(kNumRoom);
    at_ = static_cast<size_t>(PutNum(p, v) - s_.data());
  }
  void whole(uint64_t v) {
    char *p = room(20);
    at_ = static_cast<size_t>(std::to_chars(p, p + 20, v).ptr - s_.data());
  }
  void color(uint32_t rgb) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    char *p = room(7);
    p[0] = '#';
    for (int i = 0; i < 6; ++i) p[1 + i] = kHex[(rgb >> (20 - 4 * i)) & 0xF];
    at_ += 7;
  }
  // Text escaped for markup: its plain ASCII start copied here, what
  // follows from there by AppendXmlEscaped.
  void escaped(std::string_view text) {
    const size_t plain = PlainXmlPrefix(text);
    put(text.substr(0, plain));
    if (plain == text.size()) return;
    s_.resize(at_);
    AppendXmlEscaped(s_, text.substr(plain));
    at_ = s_.size();
  }

 private:
  // room grows by at least this much, so that a paragraph's pieces seldom
  // grow it
  static constexpr size_t kStretch = 512;
  [[gnu::always_inline]] char *room(size_t n) {
    if (s_.size() - at_ < n) [[unlikely]]
      grow(n);
    return s_.data() + at_;
  }
  [[gnu::noinline]] void grow(size_t n) { s_.resize(at_ + std::max(n, kStretch)); }
  std::string &s_;
  size_t at_;  // the end of what is written
};

std::string Title(const Document &doc) {
  for (const Property &p : doc.properties)
    if (p.id == SDD_PROP_TITLE) return p.value;
  return doc.path;
}

// One character of a paragraph with its advance (in the caller's units) and
// the look it has.
struct Glyph {
  std::string_view bytes;
  double width;
  enum class Class : uint8_t { kWord, kSpace, kTab, kBreak } cls;
  uint32_t look;
};

// A word, a stretch of spaces, a tab or a line break of a paragraph's
// glyphs, with its width at scale 1: found once, laid out many times.
struct Segment {
  uint32_t from, to;
  enum class Class : uint8_t { kWord, kSpace, kTab, kBreak } cls;
  bool uniform;  // one look, its bytes one after another
  double width;
};

std::vector<Segment> SegmentsOf(const std::vector<Glyph> &g) {
  std::vector<Segment> segs;
  size_t count = 0;  // counted first: one allocation, not one per doubling
  for (size_t i = 0; i < g.size(); ++i)
    count += i == 0 || g[i].cls != g[i - 1].cls || g[i].cls == Glyph::Class::kTab ||
             g[i].cls == Glyph::Class::kBreak;
  segs.reserve(count);
  for (size_t i = 0; i < g.size();) {
    size_t j = i + 1;
    double w = g[i].width;
    const Glyph::Class gc = g[i].cls;
    const Segment::Class cls = gc == Glyph::Class::kBreak   ? Segment::Class::kBreak
                               : gc == Glyph::Class::kTab   ? Segment::Class::kTab
                               : gc == Glyph::Class::kSpace ? Segment::Class::kSpace
                                                            : Segment::Class::kWord;
    bool uniform = true;
    if (cls == Segment::Class::kWord || cls == Segment::Class::kSpace)
      for (; j < g.size() && g[j].cls == gc; ++j) {
        w += g[j].width;
        uniform = uniform && g[j].look == g[i].look &&
                  g[j].bytes.data() == g[j - 1].bytes.data() + g[j - 1].bytes.size();
      }
    segs.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j), cls, uniform, w});
    i = j;
  }
  return segs;
}

// A piece of a broken line: a view of the paragraph's text.
struct LineRun {
  double x = 0;
  std::string_view text;
  uint32_t look = 0;
};

// Run lists of lines set before, emptied, for the next lines.
using SpareRuns = std::vector<std::vector<LineRun>>;

// A line as the breaker leaves it. Its pitch and ascent are the largest of
// the looks set on it, at the breaker's scale; `set` says whether any was.
struct BrokenLine {
  std::vector<LineRun> runs;  // none when only measuring
  double width = 0;
  double pitch = 0, ascent = 0;
  bool set = false;
  bool tabbed = false;
};

// The em pitch and ascent of each look, times its size: what a line of it
// needs at scale 1.
struct LookPitch {
  double pitch, ascent;
};

// Greedy filling of lines: breaks at spaces and tabs; a word is split only
// when it alone is wider than the line. The first line may be narrower or
// wider than the others (a first-line indent). Measuring (`kMeasure`) takes
// every decision the same way and keeps only each line's width and pitch,
// so that fitting a frame tries its sizes without building a line's runs.
template <bool kMeasure>
class LineBreaker {
 public:
  // Glyph widths count `scale` times; lines are appended to `out`.
  LineBreaker(double firstWidth, double width, double tabStop, size_t maxLines, double scale,
              const std::vector<LookPitch> *pitches, std::vector<BrokenLine> &out, SpareRuns *spare)
      : spare_(spare),
        firstWidth_(firstWidth),
        width_(width),
        tabStop_(tabStop),
        scale_(scale),
        maxLines_(maxLines),
        pitches_(pitches),
        out_(out),
        base_(out.size()) {
    newLine();
  }
  ~LineBreaker() { closeRun(); }
  LineBreaker(const LineBreaker &) = delete;
  LineBreaker &operator=(const LineBreaker &) = delete;

  bool full() const { return out_.size() - base_ > maxLines_; }

  void spaces(const std::vector<Glyph> &g, const Segment &seg) {
    if (!hasContent() && !broken_) {
      putGlyphs(g, seg.from, seg.to);  // the paragraph's own indent stays
      return;
    }
    // pending spaces are one after another in the paragraph's segments:
    // whatever else comes between puts them on the line or drops them
    if (pendingFrom_ == nullptr) pendingFrom_ = &seg;
    pendingTo_ = &seg + 1;
    pendingGlyphs_ = &g;
    pendingWidth_ += seg.width * scale_;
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
    line().tabbed = true;
  }

  void word(const std::vector<Glyph> &g, const Segment &seg) {
    const size_t from = seg.from, to = seg.to;
    const double w = seg.width * scale_;
    if (pos_ + pendingWidth_ + w <= lineWidth()) {
      flushPending();
      putSegment(g, seg);
      return;
    }
    if (hasContent()) {
      breakLine();
      if (full()) return;
      if (w <= lineWidth()) {
        putSegment(g, seg);
        return;
      }
    }
    // alone wider than the line: as many characters as fit, at least one
    pendingFrom_ = pendingTo_ = nullptr, pendingWidth_ = 0;
    for (size_t i = from; i < to && !full();) {
      size_t end = i;
      double part = 0;
      while (end < to && (end == i || pos_ + part + g[end].width * scale_ <= lineWidth()))
        part += g[end++].width * scale_;
      putGlyphs(g, i, end);
      i = end;
      if (i < to) breakLine();
    }
  }

 private:
  BrokenLine &line() { return out_.back(); }
  // a hair wider than asked: a word scaled to fit its line exactly must not
  // miss it by a rounding
  double lineWidth() const {
    return (out_.size() - base_ == 1 ? firstWidth_ : width_) * (1 + 1e-9);
  }
  bool hasContent() const { return pos_ > 0 || out_.back().set; }
  void newLine() {
    closeRun();
    BrokenLine &l = out_.emplace_back();
    if constexpr (!kMeasure)
      if (spare_ && !spare_->empty()) {
        l.runs = std::move(spare_->back());
        spare_->pop_back();
      }
    pos_ = 0;
    pendingFrom_ = pendingTo_ = nullptr;
    pendingWidth_ = 0;
    afterTab_ = false;
  }
  void breakLine() {
    broken_ = true;
    newLine();
  }
  void flushPending() {
    for (const Segment *s = pendingFrom_; s != pendingTo_; ++s) putSegment(*pendingGlyphs_, *s);
    pendingFrom_ = pendingTo_ = nullptr;
    pendingWidth_ = 0;
  }
  // A run's text grows as a view while its characters follow one another in
  // the paragraph.
  void put(const Glyph &g) {
    BrokenLine &l = line();
    const LookPitch &lp = (*pitches_)[g.look];
    l.pitch = std::max(l.pitch, lp.pitch * scale_);
    l.ascent = std::max(l.ascent, lp.ascent * scale_);
    if constexpr (!kMeasure) {
      std::vector<LineRun> &runs = l.runs;
      const bool follows = !open_.empty() && open_.data() + open_.size() == g.bytes.data();
      if (runs.empty() || afterTab_ || runs.back().look != g.look || !follows) {
        closeRun();
        runs.push_back({pos_, {}, g.look});
        open_ = g.bytes;
      } else {
        open_ = std::string_view(open_.data(), open_.size() + g.bytes.size());
      }
    }
    l.set = true;
    afterTab_ = false;
    pos_ += g.width * scale_;
    l.width = pos_;
  }
  void closeRun() {
    if constexpr (!kMeasure) {
      if (!open_.empty() && !out_.empty() && !out_.back().runs.empty())
        out_.back().runs.back().text = open_;
      open_ = {};
    }
  }
  // The open run takes the glyphs up to `next` (its bytes go on to there).
  void extendRun(const char *next) {
    if constexpr (!kMeasure)
      open_ = std::string_view(open_.data(), static_cast<size_t>(next - open_.data()));
  }
  // A whole segment: at once when it is uniform.
  void putSegment(const std::vector<Glyph> &g, const Segment &seg) {
    if (!seg.uniform || seg.to - seg.from < 2) {
      putGlyphs(g, seg.from, seg.to);
      return;
    }
    const Glyph &first = g[seg.from], &last = g[seg.to - 1];
    put(first);
    extendRun(last.bytes.data() + last.bytes.size());
    pos_ += (seg.width - first.width) * scale_;
    line().width = pos_;
  }
  // Glyphs in bulk: each stretch of one look, one after another in the
  // paragraph, joins the open run at once.
  void putGlyphs(const std::vector<Glyph> &g, size_t from, size_t to) {
    for (size_t i = from; i < to;) {
      put(g[i]);
      size_t j = i + 1;
      double w = 0;
      const char *next = g[i].bytes.data() + g[i].bytes.size();
      while (j < to && g[j].look == g[i].look && g[j].bytes.data() == next)
        w += g[j].width, next += g[j].bytes.size(), ++j;
      if (j > i + 1) {
        extendRun(next);
        pos_ += w * scale_;
        line().width = pos_;
      }
      i = j;
    }
  }

  SpareRuns *spare_;  // run lists to take before making new ones; may be null
  double firstWidth_, width_, tabStop_, scale_;
  size_t maxLines_;
  const std::vector<LookPitch> *pitches_;
  std::string_view open_;  // the text of the line's last run, not yet in it
  std::vector<BrokenLine> &out_;
  size_t base_;  // the first of this breaker's lines in out_
  double pos_ = 0;
  // spaces that only show when a word follows on the line
  const Segment *pendingFrom_ = nullptr, *pendingTo_ = nullptr;
  const std::vector<Glyph> *pendingGlyphs_ = nullptr;
  double pendingWidth_ = 0;
  bool broken_ = false;    // a line was broken: spaces at a line's start go
  bool afterTab_ = false;  // the next character starts a run of its own
};

// Breaks glyphs into lines (at '\n' always), appended to `out`; at most
// `maxLines`, one empty line for no text.
template <bool kMeasure>
void BreakGlyphs(const std::vector<Glyph> &glyphs, const std::vector<Segment> &segs,
                 double firstWidth, double width, double tabStop, size_t maxLines, double scale,
                 const std::vector<LookPitch> &pitches, std::vector<BrokenLine> &out,
                 SpareRuns *spare = nullptr) {
  if (maxLines == 0) return;
  if (!(width > 0)) width = 1;
  if (!(firstWidth > 0)) firstWidth = 1;
  if (!(tabStop > 0)) tabStop = 1;
  const size_t base = out.size(), limit = base + maxLines;
  for (size_t start = 0; start <= segs.size() && out.size() < limit;) {
    size_t end = start;
    while (end < segs.size() && segs[end].cls != Segment::Class::kBreak) ++end;
    {
      LineBreaker<kMeasure> breaker(out.size() == base ? firstWidth : width, width, tabStop,
                                    limit - out.size(), scale, &pitches, out, spare);
      for (size_t k = start; k < end && !breaker.full(); ++k) {
        switch (segs[k].cls) {
          case Segment::Class::kTab:
            breaker.tab();
            break;
          case Segment::Class::kSpace:
            breaker.spaces(glyphs, segs[k]);
            break;
          case Segment::Class::kWord:
          case Segment::Class::kBreak:
            breaker.word(glyphs, segs[k]);
            break;
        }
      }
    }  // the breaker puts its last run's text in place as it ends
    if (out.size() > limit) out.resize(limit);
    start = end + 1;
  }
}

// What a code point is to the line breaker.
Glyph::Class GlyphClassOf(uint32_t cp) {
  return cp == '\t'   ? Glyph::Class::kTab
         : cp == ' '  ? Glyph::Class::kSpace
         : cp == '\n' ? Glyph::Class::kBreak
                      : Glyph::Class::kWord;
}

// A code point's advance, `scale` units to the em; tabs and breaks take none
// of their own.
double GlyphAdvance(uint32_t cp, const metrics::Face &face, double scale) {
  return cp == '\t' || cp == '\n' ? 0 : CodePointAdvance(cp, face) * scale;
}

// Appends the glyphs of UTF-8 text in one look, `scale` units to the em.
void AppendGlyphs(std::string_view text, const metrics::Face &face, double scale, uint32_t look,
                  std::vector<Glyph> &out) {
  out.reserve(out.size() + text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const auto lead = static_cast<unsigned char>(text[i]);
    const uint32_t cp = lead < 0x80 ? (++i, lead) : NextCodePoint(text, i);
    const Glyph::Class cls = GlyphClassOf(cp);
    const double w = GlyphAdvance(cp, face, scale);
    out.push_back({text.substr(at, i - at), w, cls, look});
  }
}
// --- frames

enum class Shape { kNone, kRect, kEllipse, kLine, kPolyline, kPolygon, kArc, kPath };

// The kinds drawn as a path of their stored polygons: polygons, polylines,
// curves, freehand lines and shapes, connectors, path objects, and captions,
// whose tail is all the office suite draws of them.
bool PathKind(uint32_t kind) {
  return (kind >= 8 && kind <= 13) || kind == 24 || kind == 25 || kind == 26 || kind == 27;
}

// A measure line is drawn as the office suite draws it: a line between its
// two end points in its line's look (no helper lines, no length).
constexpr uint32_t kMeasureKind = 29;

// Text, title and outline frames: rectangles whose line the suite draws
// where their look says there is one, never their fill (an empty
// placeholder's prompt draws neither).
bool TextKind(uint32_t kind) { return kind == 16 || kind == 17 || kind == 20 || kind == 21; }

// What a frame is drawn as: only kinds whose geometry the output carries
// (ObjectKindName says which kinds the documents show).
Shape ShapeOf(const Frame &f, bool pictureShown) {
  if (!f.kind) return Shape::kNone;
  const uint32_t kind = *f.kind;
  if (kind == 2 || kind == kMeasureKind) return f.points.size() >= 2 ? Shape::kLine : Shape::kNone;
  if (kind == 3) return Shape::kRect;
  if (TextKind(kind)) {
    const bool lined = f.style && f.style->line && f.style->line->style.value_or(0) != 0;
    return lined && !f.isPrompt() ? Shape::kRect : Shape::kNone;
  }
  // a graphic object or embedded object whose picture is not shown: its
  // rectangle with its look stands for it
  if ((kind == 22 || kind == 23) && !pictureShown) return Shape::kRect;
  if (kind == 4) return Shape::kEllipse;
  if (kind >= 5 && kind <= 7)  // a part of an ellipse whose angles were not read is not drawn
    return f.geometry.arc && f.geometry.arc->start && f.geometry.arc->end ? Shape::kArc
                                                                          : Shape::kNone;
  if (PathKind(kind)) {
    for (const PathPolygon &p : f.geometry.polygons)
      if (p.points.size() >= 2) return Shape::kPath;
  }
  return Shape::kNone;
}

// Whether a shape encloses what its fill paints.
bool Closed(const Frame &f, Shape shape) {
  switch (shape) {
    case Shape::kRect:
    case Shape::kEllipse:
    case Shape::kPolygon:
      return true;
    case Shape::kArc:
      return *f.kind != 6;  // sectors and segments; an arc is a line
    case Shape::kPath:
      return std::any_of(f.geometry.polygons.begin(), f.geometry.polygons.end(),
                         [](const PathPolygon &p) { return p.closed; });
    default:
      return false;
  }
}

// Polygons as path data: a stored point flagged as a control point (2)
// bends the line to the next point that is not one, as a cubic curve.
std::string PathData(const std::vector<PathPolygon> &polygons) {
  constexpr uint32_t kControl = 2;
  std::string d;
  for (const PathPolygon &poly : polygons) {
    const std::vector<PathPoint> &pts = poly.points;
    if (pts.size() < 2) continue;
    auto xy = [](const PathPoint &p) { return Num(p.x) + " " + Num(p.y); };
    d += (d.empty() ? "M " : " M ") + xy(pts[0]);
    for (size_t i = 1; i < pts.size();) {
      if (pts[i].flags == kControl && i + 2 < pts.size() && pts[i + 1].flags == kControl) {
        d += " C " + xy(pts[i]) + " " + xy(pts[i + 1]) + " " + xy(pts[i + 2]);
        i += 3;
      } else if (pts[i].flags == kControl && i + 1 < pts.size()) {
        d += " Q " + xy(pts[i]) + " " + xy(pts[i + 1]);
        i += 2;
      } else {
        d += " L " + xy(pts[i]);
        ++i;
      }
    }
    if (poly.closed) d += " Z";
  }
  return d;
}

// The part of an ellipse a sector (kind 5), arc (6) or segment (7) draws:
// angles in hundredths of a degree counter-clockwise from three o'clock, and
// the part's extent on a unit circle (y up): its ends, the quarter points it
// passes, and the centre for a sector.
struct ArcSpan {
  double a0 = 0, a1 = 0, sweep = 0;  // radians, degrees
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

ArcSpan SpanOf(uint32_t kind, const Arc &arc) {
  constexpr double kPi = 3.14159265358979323846;
  ArcSpan s;
  s.a0 = ((*arc.start % 36000 + 36000) % 36000) / 100.0 * kPi / 180;
  s.sweep = ((*arc.end - *arc.start) % 36000 + 36000) % 36000 / 100.0;
  if (s.sweep == 0) s.sweep = 360;
  s.a1 = s.a0 + s.sweep * kPi / 180;
  s.x0 = std::min(std::cos(s.a0), std::cos(s.a1)), s.x1 = std::max(std::cos(s.a0), std::cos(s.a1));
  s.y0 = std::min(std::sin(s.a0), std::sin(s.a1)), s.y1 = std::max(std::sin(s.a0), std::sin(s.a1));
  for (int q = 0; q < 8; ++q) {
    const double t = q * kPi / 2;
    if (t > s.a0 && t < s.a1) {
      s.x0 = std::min(s.x0, std::cos(t)), s.x1 = std::max(s.x1, std::cos(t));
      s.y0 = std::min(s.y0, std::sin(t)), s.y1 = std::max(s.y1, std::sin(t));
    }
  }
  if (kind == 5)
    s.x0 = std::min(s.x0, 0.0), s.x1 = std::max(s.x1, 0.0), s.y0 = std::min(s.y0, 0.0),
    s.y1 = std::max(s.y1, 0.0);
  return s;
}

// A part of an ellipse as path data. The object's own rectangle is the
// whole ellipse (`whole`); without it the frame's rectangle, which bounds
// the part drawn, gives the ellipse whose part fills it.
std::string ArcData(uint32_t kind, const Arc &arc, const Box &b, bool whole) {
  const ArcSpan s = SpanOf(kind, arc);
  constexpr double kThin = 1e-3;  // a part with no extent one way keeps the frame's
  const bool fitX = !whole && s.x1 - s.x0 > kThin, fitY = !whole && s.y1 - s.y0 > kThin;
  const double rx = fitX ? b.w / (s.x1 - s.x0) : b.w / 2;
  const double ry = fitY ? b.h / (s.y1 - s.y0) : b.h / 2;
  const double cx = fitX ? b.x - s.x0 * rx : b.x + b.w / 2;
  const double cy = fitY ? b.y + s.y1 * ry : b.y + b.h / 2;
  const std::string from = Num(cx + rx * std::cos(s.a0)) + " " + Num(cy - ry * std::sin(s.a0));
  const std::string to = Num(cx + rx * std::cos(s.a1)) + " " + Num(cy - ry * std::sin(s.a1));
  // counter-clockwise on the page is the negative sweep in SVG's y-down
  const std::string a =
      " A " + Num(rx) + " " + Num(ry) + " 0 " + (s.sweep > 180 ? "1" : "0") + " 0 " + to;
  if (kind == 5) return "M " + Num(cx) + " " + Num(cy) + " L " + from + a + " Z";
  return "M " + from + a + (kind == 7 ? " Z" : "");
}

// --- text

// How a stretch of text is drawn.
struct Look {
  FontFace face = FontFace::kDejaVuSans;
  Vertical vertical = Vertical::kOwn;
  std::string family = "DejaVu Sans, sans-serif";  // font-family, not yet escaped
  double size = 0;                                 // drawing units, before fitting
  bool bold = false, italic = false;
  bool underline = false, strike = false;
  std::optional<uint32_t> color;
  bool shadow = false;
  bool operator==(const Look &) const = default;
};

// A paragraph as it is to be set: its text in looks and its spacing.
struct ParagraphPlan {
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
  // a bullet or number shown: its text and look, set at `bulletAt` from the
  // text's left edge on the first line, which then starts behind it
  std::string bullet;
  uint32_t bulletLook = 0;
  double bulletAt = 0;
};

// The text of a frame and how its frame holds it.
struct FrameText {
  std::vector<Look> looks;
  std::vector<ParagraphPlan> paragraphs;
  double insetLeft = kPadX, insetRight = kPadX, insetTop = kPadY, insetBottom = kPadY;
  bool defaultInsets = true;  // at most an eighth of the frame's side, as before
  uint32_t anchor = 0;        // 0 top, 1 centre, 2 bottom
  bool fitToSize = false;     // scaled to fill the frame
  bool shrinkToFit = false;   // shrunk when it would not fit
  bool wrap = true;           // false: the frame grows with its text
  double tabStop = kTabStop;  // the distance of the default tab stops
};

uint32_t LookIndex(std::vector<Look> &looks, Look look) {
  for (size_t i = 0; i < looks.size(); ++i)
    if (looks[i] == look) return static_cast<uint32_t>(i);
  looks.push_back(std::move(look));
  return static_cast<uint32_t>(looks.size() - 1);
}

// LookIndex of a look the caller keeps, copied only when it is new.
uint32_t LookIndexOf(std::vector<Look> &looks, const Look &look) {
  for (size_t i = 0; i < looks.size(); ++i)
    if (looks[i] == look) return static_cast<uint32_t>(i);
  looks.push_back(look);
  return static_cast<uint32_t>(looks.size() - 1);
}

// The share of a line's pitch its baseline lies below the line's top when a
// proportional spacing under 100 % sets the lines closer than their font.
constexpr double kProportionalAscent = 0.8;

// The kind of a text object: a frame drawn around its text.
constexpr uint32_t kTextObjectKind = 16;

// The default character height of a drawing's text (24 pt), which an
// empty paragraph's line keeps whatever its empty run says.
constexpr double kEmptyParagraphSize = 846;
// Font weights as stored: 7 (semibold) and heavier are drawn bold.
constexpr uint32_t kBoldWeight = 7;

// A run's look from its resolved attributes; what they leave out comes from
// the paragraph's summary or the picture's default size.
Look LookOf(const TextStyle &st, const ParagraphStyle &para, double defaultSize) {
  Look l;
  const FontChoice font = ChooseFont(st.font, st.fontFamily, st.fontPitch);
  l.face = font.face;
  l.vertical = font.vertical;
  l.family = font.family;
  l.size = st.size && *st.size > 0 ? *st.size : para.fontSize > 0 ? para.fontSize : defaultSize;
  l.bold = st.weight && *st.weight != 0 ? *st.weight >= kBoldWeight : para.bold;
  l.italic = st.posture.value_or(0) != 0;
  l.underline = st.underline.value_or(0) != 0;
  l.strike = st.strikeout.value_or(0) != 0;
  l.color = st.color;
  l.shadow = st.shadow.value_or(false);
  return l;
}

// A number in a bullet's numbering: letters (A ... Z, AA ...), Roman numerals
// or digits.
std::string Numbering(uint32_t kind, uint32_t n) {
  if (kind == SDD_XBULLET_UPPER_LETTER || kind == SDD_XBULLET_LOWER_LETTER) {
    std::string s;
    for (uint32_t v = std::max(n, 1u); v > 0; v = (v - 1) / 26)
      s.insert(s.begin(),
               static_cast<char>((kind == SDD_XBULLET_UPPER_LETTER ? 'A' : 'a') + (v - 1) % 26));
    return s;
  }
  if (kind == SDD_XBULLET_UPPER_ROMAN || kind == SDD_XBULLET_LOWER_ROMAN) {
    static constexpr std::pair<uint32_t, const char *> kRoman[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
        {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
    std::string s;
    uint32_t v = std::clamp(n, 1u, 3999u);
    for (const auto &[value, digits] : kRoman)
      for (; v >= value; v -= value) s += digits;
    if (kind == SDD_XBULLET_UPPER_ROMAN)
      for (char &c : s) c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  return std::to_string(n);
}

// A bullet symbol's text: a symbol font's byte (the drawings' default bullet
// is StarBats' dot) is drawn as a dot; a text font's as its Latin-1
// character.
std::string BulletSymbol(const ParagraphStyle::Bullet &b) {
  constexpr uint32_t kSymbolCharset = 2;
  static constexpr std::string_view kSymbolFonts[] = {"StarBats", "StarSymbol", "OpenSymbol",
                                                      "Symbol", "Wingdings"};
  bool symbolFont = b.fontCharset == kSymbolCharset;
  for (std::string_view name : kSymbolFonts) symbolFont |= b.font.find(name) != std::string::npos;
  const uint32_t c = b.symbol & 0xFF;
  if (symbolFont || c < 0x21 || (c >= 0x7F && c < 0xA1)) return "\xE2\x80\xA2";
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return std::string{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
}

// The frame's text as the collected document describes it.
// The span lists of paragraphs described before, emptied, for the next.
using SpareSpans = std::vector<std::vector<std::pair<std::string_view, uint32_t>>>;

// Describes a frame's text into `t`, whose lists (and its paragraphs' span
// lists, through `spare`) are kept from frame to frame; everything else of
// `t` starts afresh. `probe` is room for the look of a paragraph without
// runs, kept too: a default look's family is longer than a string holds in
// place, so a look made for each paragraph would allocate it each time.
void DescribeText(const Frame &f, double defaultSize, FrameText &t, SpareSpans &spare,
                  Look &probe) {
  static const Look kDefaultLook;
  for (ParagraphPlan &p : t.paragraphs)
    if (p.spans.capacity() != 0 && spare.size() < kMaxSpareSpanLists) {
      p.spans.clear();
      spare.push_back(std::move(p.spans));
    }
  std::vector<Look> looks = std::move(t.looks);
  std::vector<ParagraphPlan> paragraphs = std::move(t.paragraphs);
  looks.clear();
  paragraphs.clear();
  t = FrameText{};
  t.looks = std::move(looks);
  t.paragraphs = std::move(paragraphs);
  t.paragraphs.reserve(f.paragraphs.size());
  static const ParagraphStyle kNoStyle;
  // the number the next numbered paragraph of each kind shows, and the kind
  // and level running
  uint32_t number = 0, numberKind = ~0u, numberLevel = ~0u;
  for (size_t i = 0; i < f.paragraphs.size(); ++i) {
    // a reference: the spans are views of the runs' text
    const ParagraphStyle &style = i < f.styles.size() ? f.styles[i] : kNoStyle;
    const std::string &text = f.paragraphs[i];
    ParagraphPlan &p = t.paragraphs.emplace_back();
    if (!spare.empty()) {
      p.spans = std::move(spare.back());
      spare.pop_back();
    }
    p.align = style.align;
    if (style.alignment) {
      switch (*style.alignment) {
        case SDD_XALIGN_RIGHT:
        case SDD_XALIGN_END:
          p.align = ParagraphStyle::Align::kRight;
          break;
        case SDD_XALIGN_CENTER:
          p.align = ParagraphStyle::Align::kCenter;
          break;
        case SDD_XALIGN_JUSTIFY:
        case SDD_XALIGN_JUSTIFY_LINES:
          p.align = ParagraphStyle::Align::kJustify;
          break;
        default:
          p.align = ParagraphStyle::Align::kLeft;
      }
    }
    if (style.runs.empty()) {
      probe = kDefaultLook;
      probe.size = style.fontSize > 0 ? style.fontSize : defaultSize;
      probe.bold = style.bold;
      p.sized = style.fontSize > 0;
      p.spans.emplace_back(text, LookIndexOf(t.looks, probe));
      continue;
    }
    // attributes: each run in its own look, the line pitch the font's
    p.fontPitch = true;
    p.sized = true;
    // The runs are laid over the paragraph's own text, which is what is
    // drawn: text the runs do not hold (a field the host filled in, text
    // before the first look) takes the look of the run beside it.
    const std::string_view whole = text;
    size_t at = 0;
    uint32_t last = 0;
    for (size_t k = 0; k < style.runs.size() && at < whole.size(); ++k) {
      const StyledRun &r = style.runs[k];
      const uint32_t index = LookIndex(t.looks, LookOf(r.style, style, defaultSize));
      p.sized = p.sized && (r.style.size || style.fontSize > 0);
      if (k == 0) last = index;
      if (r.text.empty()) continue;
      const size_t found = whole.find(r.text, at);
      if (found == std::string_view::npos) {
        p.spans.emplace_back(whole.substr(at), index);
        at = whole.size();
        break;
      }
      if (found > at) p.spans.emplace_back(whole.substr(at, found - at), k == 0 ? index : last);
      p.spans.emplace_back(whole.substr(found, r.text.size()), index);
      at = found + r.text.size();
      last = index;
    }
    if (at < whole.size() && !p.spans.empty()) p.spans.emplace_back(whole.substr(at), last);
    if (p.spans.empty()) {
      // an empty paragraph: the look of its empty run sets no text, and the
      // line is as high as a drawing's default characters (the suite draws
      // it so)
      Look look = LookOf(style.runs.front().style, style, defaultSize);
      look.size = std::max(look.size, kEmptyParagraphSize);
      p.spans.emplace_back(text, LookIndex(t.looks, std::move(look)));
    }
    p.left = style.leftIndent.value_or(0);
    p.right = style.rightIndent.value_or(0);
    p.first = style.firstLineIndent.value_or(0);
    const ParagraphStyle::Bullet *b = style.bulletFormat ? &*style.bulletFormat : nullptr;
    if (b && style.bullet.value_or(false) && b->kind != SDD_XBULLET_NONE && !text.empty()) {
      const uint32_t level = style.outlineLevel.value_or(0);
      if (b->kind <= SDD_XBULLET_ARABIC) {
        if (b->kind != numberKind || level != numberLevel) number = b->start;
        p.bullet = Numbering(b->kind, number++) + ".";
        numberKind = b->kind, numberLevel = level;
      } else {
        p.bullet = BulletSymbol(*b);
      }
      Look look = t.looks[p.spans.front().second];
      if (b->kind == SDD_XBULLET_SYMBOL || b->kind == SDD_XBULLET_BITMAP) {
        look.face = FontFace::kDejaVuSans, look.vertical = Vertical::kOwn,
        look.family = "'DejaVu Sans', sans-serif";
        look.bold = look.italic = false;
      }
      look.underline = look.strike = false;
      if (b->scale > 0) look.size = look.size * std::min(b->scale, 1000u) / 100;
      look.color = b->color;
      // the bullet stands where the first line would; the line starts behind
      // it, at the paragraph's indent at the least
      p.bulletAt = p.left + p.first;
      const double advance =
          TextAdvance(p.bullet + " ", look.bold, look.face, look.italic) * look.size;
      p.first = std::max(p.left, p.bulletAt + advance) - p.left;
      p.bulletLook = LookIndex(t.looks, std::move(look));
    } else if (!style.bullet.value_or(false)) {
      numberKind = numberLevel = ~0u;
    }
    p.above = std::max(0, style.spaceAbove.value_or(0));
    p.below = std::max(0, style.spaceBelow.value_or(0));
    if (style.lineSpacing) {
      const ParagraphStyle::LineSpacing &ls = *style.lineSpacing;
      if (ls.rule == 1 && ls.height > 0) p.exact = ls.height;
      if (ls.rule == 2 && ls.height > 0) p.least = ls.height;
      if (ls.inter == 1 && ls.percent > 0) p.percent = std::clamp<uint32_t>(ls.percent, 10, 1000);
      if (ls.inter == 2) p.gap = ls.gap;
    }
  }
  if (f.style && f.style->textFrame) {
    const TextFrameStyle &tf = *f.style->textFrame;
    // with attributes, distances a document does not store are the pool's
    // default: none
    t.defaultInsets = false;
    t.insetLeft = t.insetRight = t.insetTop = t.insetBottom = 0;
    // a text object's (kind 16) rectangle is its text's own: the suite sets
    // the text there whatever distances its look stores (go-oox-5.sdd's
    // labels, and a copy of it storing 1,000 for their 250, drew alike)
    const bool textObject = f.kind == kTextObjectKind;
    if (!textObject && (tf.insetLeft || tf.insetRight || tf.insetTop || tf.insetBottom)) {
      t.insetLeft = std::max(0, tf.insetLeft.value_or(0));
      t.insetRight = std::max(0, tf.insetRight.value_or(0));
      t.insetTop = std::max(0, tf.insetTop.value_or(0));
      t.insetBottom = std::max(0, tf.insetBottom.value_or(0));
    }
    t.anchor = tf.verticalAnchor.value_or(0) <= 2 ? tf.verticalAnchor.value_or(0) : 0;
    t.fitToSize = tf.fitToSize == 1u || tf.fitToSize == 2u;
    t.shrinkToFit = tf.fitToSize == 3u;
    t.wrap = !tf.autoGrowWidth.value_or(false);
  }
}

struct SetLine {
  BrokenLine line;  // runs' x and width in drawing units
  double top = 0;   // from the text's top
  double baseline = 0;
  double indent = 0;     // from the text's left edge to the line's start
  double available = 0;  // width the line may take
};

struct SetParagraph {
  const ParagraphPlan *plan = nullptr;
  std::vector<SetLine> lines;
};

// The em pitch and ascent of a look.
std::pair<double, double> PitchOf(const Look &l, bool fontPitch) {
  if (!fontPitch) return {kLineHeight, kAscent};
  const VerticalExtent v = VerticalMetrics(l.face, l.vertical, l.bold, l.italic);
  return {v.ascent + v.descent, v.ascent};
}

// A paragraph's segments at the looks' own sizes, and its glyphs once the
// line breaker needs them (GlyphsOf).
struct Shaped {
  std::vector<Segment> segments;
  uint32_t count = 0;      // glyphs: code points of the text
  uint32_t firstLook = 0;  // the first glyph's
  // one look, no tab and no line break: then text narrower than its line
  // by a margin is one line whatever the breaker's sums
  bool simple = true;
  double total = 0;        // the segments' widths added up
  double widestWord = 0;   // the widest of its words
  std::string_view alone;  // a simple paragraph's text as its one line has it
  bool glyphsMade = false;
  std::vector<Glyph> glyphs;  // once glyphsMade
};

// How much narrower than its line a simple paragraph is measured as one
// line without breaking it (far above the rounding of any sum of widths).
constexpr double kOneLineMargin = 1e-6;

// The advances of a face's printable ASCII other than the space at one
// size, each as CodePointAdvance(c, face) * size gives it, looked up by
// byte; every other byte holds a negative mark, for a word's characters are
// added up by the run of bytes that find one. Kept for the last few faces
// and sizes: a page's paragraphs mostly share a few.
class WordAdvances {
 public:
  WordAdvances() {
    for (Table &t : tables_) std::fill(std::begin(t.at), std::end(t.at), kNotWord);
  }
  // the table, or null for a size it is not made for (not a number, or
  // negative: its advances would not be told from the mark)
  const double *of(const metrics::Face &face, double size) {
    if (!(size >= 0)) return nullptr;
    for (Table &t : tables_)
      if (t.face == &face && t.size == size) return t.at;
    Table &t = tables_[next_];
    next_ = (next_ + 1) % kTables;
    for (uint32_t c = kFirst; c <= kLast; ++c) t.at[c] = CodePointAdvance(c, face) * size;
    t.face = &face;
    t.size = size;
    return t.at;
  }

 private:
  static constexpr double kNotWord = -1;
  static constexpr uint32_t kFirst = 0x21, kLast = 0x7E;
  static constexpr size_t kTables = 4;
  struct Table {
    const metrics::Face *face = nullptr;
    double size = 0;
    double at[256];
  };
  Table tables_[kTables];
  size_t next_ = 0;
};

// A frame's text shaped once: each paragraph's glyphs and segments, and
// every look's pitch both ways a paragraph may take it.
struct ShapedText {
  std::vector<Shaped> paragraphs;
  WordAdvances advances;
  std::vector<LookPitch> fontPitch, fixedPitch;
  const std::vector<LookPitch> &pitches(const ParagraphPlan &p) const {
    return p.fontPitch ? fontPitch : fixedPitch;
  }
};

// Shapes one paragraph in a single pass over its spans: each character
// joins the segment it belongs to as it is read (a word or a stretch of
// spaces goes on across a change of look), its advance added to the
// segment's width. Most paragraphs are set as their one line, so their
// glyphs are not kept here: GlyphsOf makes them when a line is broken.
void ShapeParagraph(const ParagraphPlan &p, const std::vector<Look> &looks, Shaped &sp,
                    WordAdvances &advances) {
  sp.segments.clear();
  sp.glyphsMade = false;
  sp.simple = true;
  sp.total = 0;
  sp.widestWord = 0;
  sp.alone = {};
  sp.firstLook = 0;
  uint32_t count = 0;
  // one look, its bytes one after another, so far
  bool oneRun = true;
  uint32_t lastLook = 0;            // the look of the glyph before
  Segment *open = nullptr;          // the word or spaces the next glyph may join
  const char *next = nullptr;       // where the text before ended
  const char *first = nullptr;      // where the first glyph starts
  const char *segmentAt = nullptr;  // where the last segment starts
  for (const auto &[text, look] : p.spans) {
    if (text.empty()) continue;
    const Look &l = looks[look];
    const metrics::Face &face = FaceMetrics(l.face, l.bold, l.italic);
    const double scale = l.size;
    const double *word = advances.of(face, scale);
    // within a span the look stays and the bytes follow one another: only
    // its first glyph may start a new run
    const bool follows = count != 0 && text.data() == next;
    if (count == 0)
      sp.firstLook = look, first = text.data();
    else
      oneRun = oneRun && look == sp.firstLook && follows;
    const bool joins = follows && look == lastLook;
    for (size_t i = 0; i < text.size();) {
      const size_t at = i;
      const auto lead = static_cast<unsigned char>(text[i]);
      const uint32_t cp = lead < 0x80 ? (++i, lead) : NextCodePoint(text, i);
      const Glyph::Class cls = GlyphClassOf(cp);
      const double w = GlyphAdvance(cp, face, scale);
      const Segment::Class sc = cls == Glyph::Class::kBreak   ? Segment::Class::kBreak
                                : cls == Glyph::Class::kTab   ? Segment::Class::kTab
                                : cls == Glyph::Class::kSpace ? Segment::Class::kSpace
                                                              : Segment::Class::kWord;
      const uint32_t index = count++;
      if (open && open->cls == sc) {
        open->to = index + 1;
        open->width += w;
        // a segment of this span's own stays as uniform as it was
        if (at == 0) open->uniform = open->uniform && joins;
      } else {
        sp.segments.push_back({index, index + 1, sc, true, w});
        segmentAt = text.data() + at;
        open = sc == Segment::Class::kWord || sc == Segment::Class::kSpace ? &sp.segments.back()
                                                                           : nullptr;
      }
      // the rest of a word in printable ASCII at once, each character going
      // on in the word just joined or begun
      if (sc == Segment::Class::kWord) {
        double width = open->width;
        const size_t from = i;
        if (word) {
          for (; i < text.size(); ++i) {
            const double w = word[static_cast<unsigned char>(text[i])];
            if (w < 0) break;
            width += w;
          }
        } else {
          for (; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c <= 0x20 || c >= 0x7F) break;
            width += CodePointAdvance(c, face) * scale;
          }
        }
        open->width = width;
        count += static_cast<uint32_t>(i - from);
        open->to = count;
      }
    }
    lastLook = look;
    next = text.data() + text.size();
  }
  sp.count = count;
  for (const Segment &seg : sp.segments) {
    sp.total += seg.width;
    sp.simple =
        sp.simple && (seg.cls == Segment::Class::kWord || seg.cls == Segment::Class::kSpace);
    if (seg.cls == Segment::Class::kWord) sp.widestWord = std::max(sp.widestWord, seg.width);
  }
  sp.simple = sp.simple && oneRun;
  if (sp.simple && count != 0) {
    // spaces at the end are left off the line, unless they are all there
    // is; the text is one stretch of bytes
    const char *end = sp.segments.size() > 1 && sp.segments.back().cls == Segment::Class::kSpace
                          ? segmentAt
                          : next;
    sp.alone = std::string_view(first, static_cast<size_t>(end - first));
  }
}

// The glyphs of a shaped paragraph, made on the first call: each character
// with its advance, class and look, as ShapeParagraph measured them.
const std::vector<Glyph> &GlyphsOf(const ParagraphPlan &p, const std::vector<Look> &looks,
                                   Shaped &sp) {
  if (sp.glyphsMade) return sp.glyphs;
  sp.glyphsMade = true;
  sp.glyphs.clear();
  sp.glyphs.reserve(sp.count);
  for (const auto &[text, look] : p.spans) {
    if (text.empty()) continue;
    const Look &l = looks[look];
    const metrics::Face &face = FaceMetrics(l.face, l.bold, l.italic);
    const double scale = l.size;
    for (size_t i = 0; i < text.size();) {
      const size_t at = i;
      const auto lead = static_cast<unsigned char>(text[i]);
      const uint32_t cp = lead < 0x80 ? (++i, lead) : NextCodePoint(text, i);
      sp.glyphs.push_back(
          {text.substr(at, i - at), GlyphAdvance(cp, face, scale), GlyphClassOf(cp), look});
    }
  }
  return sp.glyphs;
}

// Shapes a frame's text into `s`, whose buffers are kept from frame to
// frame: paragraphs beyond this frame's are left as they are, unused.
void ShapeText(const FrameText &t, ShapedText &s) {
  if (s.paragraphs.size() < t.paragraphs.size()) s.paragraphs.resize(t.paragraphs.size());
  for (size_t i = 0; i < t.paragraphs.size(); ++i)
    ShapeParagraph(t.paragraphs[i], t.looks, s.paragraphs[i], s.advances);
  s.fontPitch.clear();
  s.fixedPitch.clear();
  for (const Look &l : t.looks)
    for (const bool font : {true, false}) {
      const auto [em, asc] = PitchOf(l, font);
      (font ? s.fontPitch : s.fixedPitch).push_back({em * l.size, asc * l.size});
    }
}

// Lists of lines and runs set before, emptied, for the next frame.
struct SetSpares {
  std::vector<std::vector<SetLine>> lines;
  SpareRuns runs;
};

// What laying out a frame's text at one scale gives: its height and its
// widest line.
struct Extent {
  double height = 0, widest = 0;
};

// The pitch of a paragraph's line whose looks need `natural` at `scale`.
double LinePitch(const ParagraphPlan &p, double natural, double scale) {
  if (p.exact > 0) return p.exact * scale;
  return std::max(natural * p.percent / 100, p.least * scale) + p.gap * scale;
}

// Lays out the frame's text at `scale` times its sizes in lines `width`
// wide. Measuring (`kMeasure`) gives the extent alone (the widest line only
// when `widest` asks) and leaves `out` as it is; `scratch` holds the lines
// meanwhile.
template <bool kMeasure>
Extent Layout(const FrameText &t, ShapedText &shaped, double scale, double width,
              std::vector<SetParagraph> &out, std::vector<BrokenLine> &scratch, bool widest = true,
              SetSpares *spares = nullptr) {
  if constexpr (!kMeasure) {
    // what the lines set before leave goes to the lines set now
    if (spares)
      for (SetParagraph &sp : out) {
        for (SetLine &l : sp.lines)
          if (l.line.runs.capacity() != 0 && spares->runs.size() < kMaxSpareLists) {
            l.line.runs.clear();
            spares->runs.push_back(std::move(l.line.runs));
          }
        if (sp.lines.capacity() != 0 && spares->lines.size() < kMaxSpareLists) {
          sp.lines.clear();
          spares->lines.push_back(std::move(sp.lines));
        }
      }
    out.clear();
  }
  SpareRuns *spareRuns = spares ? &spares->runs : nullptr;
  Extent e;
  double y = 0;
  size_t lines = 0;
  for (size_t pi = 0; pi < t.paragraphs.size(); ++pi) {
    const ParagraphPlan &p = t.paragraphs[pi];
    if (lines >= kMaxLinesPerFrame) break;
    const double left = p.left * scale, right = p.right * scale;
    const double rest = std::max(width - left - right, 1.0);
    const double first = std::max(rest - p.first * scale, 1.0);
    const std::vector<LookPitch> &pitches = shaped.pitches(p);
    Shaped &text = shaped.paragraphs[pi];
    if constexpr (kMeasure) {
      if (!widest && text.simple && text.total * scale * (1 + kOneLineMargin) <= first) {
        // the one line setting gives it, as below, without keeping it
        ++lines;
        y += p.above * scale;
        const LookPitch &lead = pitches[p.spans.empty() ? 0 : p.spans.front().second];
        const LookPitch &own = text.count != 0 ? pitches[text.firstLook] : lead;
        e.widest = std::max(e.widest, left + p.first * scale);
        y += LinePitch(p, std::max(0.0, own.pitch * scale), scale);
        y += p.below * scale;
        continue;
      }
    }
    scratch.clear();
    if ((!kMeasure || !widest) && text.simple &&
        text.total * scale * (1 + kOneLineMargin) <= first) {
      // what the breaker would give: one line, set when there is text,
      // its pitch the one look's, its text one run from the line's start.
      // Its width is the widths added up in another order than the
      // breaker's, which is why a measure that needs the widest line does
      // not come here: only a tabbed line's width is read once set.
      BrokenLine &one = scratch.emplace_back();
      one.set = text.count != 0;
      if (one.set) {
        const uint32_t look = text.firstLook;
        const LookPitch &lp = pitches[look];
        one.pitch = std::max(0.0, lp.pitch * scale);
        one.ascent = std::max(0.0, lp.ascent * scale);
        if constexpr (!kMeasure) {
          if (spareRuns && !spareRuns->empty()) {
            one.runs = std::move(spareRuns->back());
            spareRuns->pop_back();
          }
          one.runs.push_back({0, text.alone, look});
          one.width = text.total * scale;
        }
      }
    } else {
      BreakGlyphs<kMeasure>(GlyphsOf(p, t.looks, text), text.segments, first, rest, t.tabStop,
                            kMaxLinesPerFrame - lines, scale, pitches, scratch, spareRuns);
    }
    lines += scratch.size();
    y += p.above * scale;
    const LookPitch &lead = pitches[p.spans.empty() ? 0 : p.spans.front().second];
    SetParagraph *sp = nullptr;
    if constexpr (!kMeasure) {
      sp = &out.emplace_back();
      if (spares && !spares->lines.empty()) {
        sp->lines = std::move(spares->lines.back());
        spares->lines.pop_back();
      }
      sp->plan = &p;
      sp->lines.reserve(scratch.size());
    }
    for (size_t i = 0; i < scratch.size(); ++i) {
      BrokenLine &bl = scratch[i];
      const double indent = left + (i == 0 ? p.first * scale : 0);
      e.widest = std::max(e.widest, indent + bl.width);
      // a line of no text is as high as the paragraph's first look
      double pitch = bl.set ? bl.pitch : std::max(0.0, lead.pitch * scale);
      const double ascent = bl.set ? bl.ascent : std::max(0.0, lead.ascent * scale);
      const double natural = pitch;
      pitch = LinePitch(p, natural, scale);
      if constexpr (!kMeasure) {
        SetLine &sl = sp->lines.emplace_back();
        sl.line = std::move(bl);
        sl.indent = indent;
        sl.available = i == 0 ? first : rest;
        sl.top = y;
        // a line set closer than its font puts the baseline as far down as
        // the font's descent allows; a proportional spacing under 100 % at
        // four fifths of the line's new pitch, if that is higher (the
        // suite's baselines of go-oox-5.sdd's lines at 93 % sit there)
        sl.baseline = y + ascent - std::max(0.0, natural - pitch) * (ascent / natural);
        if (p.exact <= 0 && p.percent < 100)
          sl.baseline = y + std::min(ascent, natural * p.percent / 100 * kProportionalAscent);
      }
      y += pitch;
    }
    y += p.below * scale;
  }
  e.height = y;
  return e;
}

// What measuring a paragraph set as its one line reads, gathered once a
// frame from its plan, its shaping and its look's pitch, for the measures
// of the frame's sizes tried.
struct MeasureRow {
  const ParagraphPlan *plan;
  double total;  // the shaped width at scale 1
  double pitch;  // the pitch of the look its one line takes, at scale 1
  bool simple;
};

void MeasureRowsOf(const FrameText &t, const ShapedText &shaped, std::vector<MeasureRow> &rows) {
  rows.clear();
  for (size_t pi = 0; pi < t.paragraphs.size(); ++pi) {
    const ParagraphPlan &p = t.paragraphs[pi];
    const Shaped &text = shaped.paragraphs[pi];
    const std::vector<LookPitch> &pitches = shaped.pitches(p);
    const LookPitch &lead = pitches[p.spans.empty() ? 0 : p.spans.front().second];
    const LookPitch &own = text.count != 0 ? pitches[text.firstLook] : lead;
    rows.push_back({&p, text.total, own.pitch, text.simple});
  }
}

// Layout<true>'s extent (the widest line left out) when every paragraph is
// its one line at `scale`, from the rows alone, by the same sums in the
// same order; nothing when one is not.
std::optional<double> OneLineHeight(const std::vector<MeasureRow> &rows, double scale,
                                    double width) {
  if (rows.size() > kMaxLinesPerFrame) return std::nullopt;
  double y = 0;
  for (const MeasureRow &r : rows) {
    const ParagraphPlan &p = *r.plan;
    const double left = p.left * scale, right = p.right * scale;
    const double rest = std::max(width - left - right, 1.0);
    const double first = std::max(rest - p.first * scale, 1.0);
    if (!(r.simple && r.total * scale * (1 + kOneLineMargin) <= first)) return std::nullopt;
    y += p.above * scale;
    y += LinePitch(p, std::max(0.0, r.pitch * scale), scale);
    y += p.below * scale;
  }
  return y;
}

// The widest word of paragraphs that have no stored size, in drawing units.
double WidestWord(const FrameText &t, const ShapedText &shaped) {
  double widest = 0;
  for (size_t i = 0; i < t.paragraphs.size(); ++i) {
    if (t.paragraphs[i].sized) continue;
    widest = std::max(widest, shaped.paragraphs[i].widestWord);
  }
  return widest;
}

// Font families escaped for an attribute: a page uses a few, on every
// paragraph and change of look, and their quotes make each escape the slow
// kind.
class EscapedFamilies {
 public:
  const std::string &of(const std::string &family) {
    for (const auto &[raw, escaped] : kept_)
      if (raw == family) return escaped;
    if (kept_.size() == kMaxKept) kept_.pop_back();
    auto &[raw, escaped] = kept_.emplace_back(family, std::string());
    AppendXmlEscaped(escaped, raw);
    return escaped;
  }

 private:
  static constexpr size_t kMaxKept = 8;  // a page's families; more are escaped again
  std::vector<std::pair<std::string, std::string>> kept_;
};

// Shadowed letters cast a black shadow, black ones a light grey one, as the
// suite draws them (measured on Elternabend1998.sdd's title, whose blue,
// dark blue and black runs are shadowed).
std::string_view LetterShadowFill(const Look &l) {
  if (!l.shadow) return "none";
  return l.color.value_or(0) == 0 ? "#C0C0C0" : "#000000";
}

void AppendLookAttributes(MarkupWriter &a, const Look &l, const Look *base, double scale,
                          bool shadowPass, EscapedFamilies &families) {
  if (!base || l.family != base->family) {
    a.lit(" font-family=\"");
    a.put(families.of(l.family));
    a.put('"');
  }
  if (!base || l.size != base->size) {
    a.lit(" font-size=\"");
    a.num(l.size * scale);
    a.put('"');
  }
  if (!base ? l.bold : l.bold != base->bold) {
    if (l.bold)
      a.lit(" font-weight=\"bold\"");
    else
      a.lit(" font-weight=\"normal\"");
  }
  if (!base ? l.italic : l.italic != base->italic) {
    if (l.italic)
      a.lit(" font-style=\"italic\"");
    else
      a.lit(" font-style=\"normal\"");
  }
  const bool decorated = l.underline || l.strike;
  if (!base ? decorated : (l.underline != base->underline || l.strike != base->strike)) {
    a.lit(" text-decoration=\"");
    if (l.underline && l.strike)
      a.lit("underline line-through");
    else if (l.underline)
      a.lit("underline");
    else if (l.strike)
      a.lit("line-through");
    else
      a.lit("none");
    a.put('"');
  }
  if (shadowPass) {
    const std::string_view fill = LetterShadowFill(l);
    if (!base || fill != LetterShadowFill(*base)) {
      a.lit(" fill=\"");
      a.put(fill);
      a.put('"');
    }
  } else if (!base ? l.color.has_value() : l.color != base->color) {
    a.lit(" fill=\"");
    a.color(l.color.value_or(0));
    a.put('"');
  }
}

// How far shadowed letters' shadow falls down and right, in drawing units:
// a unit and a 25th of the characters' height, as the suite offsets it
// (600, 1,128 and 2,000 units high: 25, 46 and 81).
double LetterShadowOffset(double size) { return 1 + std::floor(size / 25); }

// A text shadow is the same text again, moved down and right.
void AppendShadowShift(MarkupWriter &svg, double offset) {
  svg.lit(" transform=\"translate(");
  svg.num(offset);
  svg.put(' ');
  svg.num(offset);
  svg.lit(")\"");
}

// A paragraph's bullet or number before its first line: where the
// paragraph's indents put it, or just before a line its alignment moves.
void AppendBullet(const FrameText &t, const SetParagraph &p, double scale, double left, double top,
                  bool shadowPass, double shadowOffset, EscapedFamilies &families,
                  MarkupWriter &svg) {
  if (p.lines.empty()) return;
  const SetLine &l = p.lines.front();
  const ParagraphStyle::Align align = p.plan->align;
  double x = left + p.plan->bulletAt * scale;
  if (align == ParagraphStyle::Align::kCenter || align == ParagraphStyle::Align::kRight) {
    const double start = left + l.indent +
                         (align == ParagraphStyle::Align::kCenter ? (l.available - l.line.width) / 2
                                                                  : l.available - l.line.width);
    x = start - (p.plan->left + p.plan->first - p.plan->bulletAt) * scale;
  }
  svg.lit("<text class=\"bullet\" x=\"");
  svg.num(x);
  svg.lit("\" y=\"");
  svg.num(top + l.baseline);
  svg.put('"');
  AppendLookAttributes(svg, t.looks[p.plan->bulletLook], nullptr, scale, shadowPass, families);
  if (shadowPass) AppendShadowShift(svg, shadowOffset);
  svg.put('>');
  svg.escaped(p.plan->bullet);
  svg.lit("</text>\n");
}

// The text of a laid-out frame, each paragraph one <text>, each line a
// chunk that starts at its own x (text-anchor places it), each change of
// look a <tspan> of its own.
// Whether line `l` of a justified paragraph is spread to its width: every
// line but the last and one a line break ends, as the suite sets them.
bool SpreadsLine(const SetParagraph &p, const SetLine &l) {
  if (p.plan->align != ParagraphStyle::Align::kJustify || l.line.tabbed || l.line.runs.empty() ||
      &l == &p.lines.back())
    return false;
  const SetLine &next = *(&l + 1);
  if (next.line.runs.empty() || next.line.runs.front().text.empty()) return false;
  // the runs are views of the paragraph's text: what stands before the next
  // line is a space where the line was broken, a break where it had to be
  const std::string_view text = next.line.runs.front().text;
  return text.data()[-1] != '\n' && l.available > l.line.width;
}

// A spread line: each word (with the spaces behind it) at its own x, the
// room the line leaves shared out over the gaps between words.
void WriteSpreadLine(const FrameText &t, const SetLine &l, const Look &base, double scale,
                     double x0, double baseline, bool shadowPass, EscapedFamilies &families,
                     MarkupWriter &svg) {
  const auto wordStarts = [](std::string_view text, size_t i) {
    return i > 0 && text[i - 1] == ' ' && text[i] != ' ';
  };
  size_t gaps = 0;
  for (size_t k = 0; k < l.line.runs.size(); ++k) {
    const std::string_view text = l.line.runs[k].text;
    for (size_t i = 1; i < text.size(); ++i) gaps += wordStarts(text, i);
    if (k > 0 && !text.empty() && text.data()[-1] == ' ' && text[0] != ' ') ++gaps;
  }
  const double extra = gaps ? (l.available - l.line.width) / static_cast<double>(gaps) : 0;
  double shared = 0;
  for (size_t k = 0; k < l.line.runs.size(); ++k) {
    const LineRun &r = l.line.runs[k];
    const Look &look = t.looks[r.look];
    if (k > 0 && !r.text.empty() && r.text.data()[-1] == ' ' && r.text[0] != ' ') shared += extra;
    for (size_t from = 0; from < r.text.size();) {
      size_t to = from + 1;
      while (to < r.text.size() && !wordStarts(r.text, to)) ++to;
      if (from > 0) shared += extra;
      const double before = TextAdvance(r.text.substr(0, from), look.bold, look.face, look.italic) *
                            look.size * scale;
      svg.lit("<tspan x=\"");
      svg.num(x0 + r.x + before + shared);
      svg.lit("\" y=\"");
      svg.num(baseline);
      svg.put('"');
      if (!(look == base)) AppendLookAttributes(svg, look, &base, scale, shadowPass, families);
      svg.put('>');
      svg.escaped(r.text.substr(from, to - from));
      svg.lit("</tspan>");
      from = to;
    }
  }
}

void WriteText(const FrameText &t, const std::vector<SetParagraph> &paras, double scale,
               double left, double top, bool shadowPass, double shadowOffset,
               EscapedFamilies &families, std::string &out) {
  MarkupWriter svg(out);
  for (const SetParagraph &p : paras) {
    if (p.plan->spans.empty() || std::none_of(p.lines.begin(), p.lines.end(), [](const SetLine &l) {
          return !l.line.runs.empty();
        }))
      continue;
    const Look &base = t.looks[p.plan->spans.front().second];
    const ParagraphStyle::Align align = p.plan->align;
    const bool anchored =
        align == ParagraphStyle::Align::kCenter || align == ParagraphStyle::Align::kRight;
    svg.lit("<text");
    AppendLookAttributes(svg, base, nullptr, scale, shadowPass, families);
    if (align == ParagraphStyle::Align::kCenter)
      svg.lit(" text-anchor=\"middle\"");
    else if (align == ParagraphStyle::Align::kRight)
      svg.lit(" text-anchor=\"end\"");
    if (shadowPass) AppendShadowShift(svg, shadowOffset);
    svg.lit(" xml:space=\"preserve\">");
    for (const SetLine &l : p.lines) {
      if (l.line.runs.empty()) continue;
      const double x0 = left + l.indent;
      // a line with tab stops keeps its runs where the stops put them
      const bool tabbed = l.line.tabbed || l.line.runs[0].x > 0.5;
      const double shift = align == ParagraphStyle::Align::kCenter
                               ? (l.available - l.line.width) / 2
                           : align == ParagraphStyle::Align::kRight ? l.available - l.line.width
                                                                    : 0;
      const double anchorX = align == ParagraphStyle::Align::kCenter  ? x0 + l.available / 2
                             : align == ParagraphStyle::Align::kRight ? x0 + l.available
                                                                      : x0;
      const double baseline = top + l.baseline;
      if (SpreadsLine(p, l)) {
        WriteSpreadLine(t, l, base, scale, x0, baseline, shadowPass, families, svg);
        continue;
      }
      for (size_t i = 0; i < l.line.runs.size(); ++i) {
        const LineRun &r = l.line.runs[i];
        svg.lit("<tspan");
        if (tabbed || i == 0) {
          svg.lit(" x=\"");
          svg.num(tabbed ? x0 + shift + r.x : anchorX);
          svg.lit("\" y=\"");
          svg.num(baseline);
          svg.put('"');
          if (tabbed && anchored) svg.lit(" text-anchor=\"start\"");
        }
        // a run in the paragraph's first look (most are) is that look
        const Look &look = t.looks[r.look];
        if (r.look != p.plan->spans.front().second && !(look == base))
          AppendLookAttributes(svg, look, &base, scale, shadowPass, families);
        svg.put('>');
        svg.escaped(r.text);
        svg.lit("</tspan>");
      }
    }
    svg.lit("</text>\n");
    if (!p.plan->bullet.empty())
      AppendBullet(t, p, scale, left, top, shadowPass, shadowOffset, families, svg);
  }
}

// Prompts of empty placeholders, when they are drawn at all.
constexpr uint32_t kPromptColor = 0x999999;

// What setting a frame's text needs besides the frame: kept from frame to
// frame of a page, so that each frame does not allocate it all again.
struct TextBuffers {
  FrameText text;
  SpareSpans spareSpans;
  Look probe;
  ShapedText shaped;
  std::vector<SetParagraph> paras;
  std::vector<BrokenLine> scratch;
  SetSpares setSpares;
  std::vector<MeasureRow> rows;
  EscapedFamilies families;
};

void AppendText(const Frame &f, const Box &frameBox, const Box &page, double defaultSize,
                double tabStop, bool prompt, TextBuffers &buffers, std::string &svg) {
  if (f.paragraphs.empty() || defaultSize <= 0) return;
  FrameText &t = buffers.text;
  DescribeText(f, defaultSize, t, buffers.spareSpans, buffers.probe);
  t.tabStop = tabStop;
  if (prompt)
    for (Look &l : t.looks) l.color = kPromptColor, l.shadow = false;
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
  for (const ParagraphPlan &p : t.paragraphs) allSized = allSized && p.sized;

  ShapeText(t, buffers.shaped);
  ShapedText &shaped = buffers.shaped;
  std::vector<SetParagraph> &paras = buffers.paras;
  std::vector<BrokenLine> &scratch = buffers.scratch;
  // the sizes are tried by measuring alone; the text is set once, at the
  // size found
  MeasureRowsOf(t, shaped, buffers.rows);
  auto measure = [&](double at, bool widest = false) {
    if (!widest)
      if (const std::optional<double> height = OneLineHeight(buffers.rows, at, width))
        return Extent{*height, 0};
    return Layout<true>(t, shaped, at, width, paras, scratch, widest);
  };
  double scale = 1;
  // text of no stored size starts small enough that its widest word fits
  if (!allSized) {
    const double widest = WidestWord(t, shaped);
    if (widest > frameWidth) scale = std::max(kMinFitScale, frameWidth / widest);
  }
  const Extent first = measure(scale, t.fitToSize);
  double height = first.height;
  if (t.fitToSize && height > 0) {
    const double widest = first.widest;
    scale = std::min(frameHeight / height, widest > 0 ? frameWidth / widest : 1e9);
    if (!(scale > 0)) scale = 1;
    height = measure(scale).height;
  }
  const bool shrink = !allSized || t.shrinkToFit;
  for (int step = 0;
       shrink && height > frameHeight && step < kFitSteps && scale * kFitStep >= kMinFitScale;
       ++step)
    height = measure(scale *= kFitStep).height;
  double top = b.y + padT;
  if (t.anchor == 1)
    top += (frameHeight - height) / 2;
  else if (t.anchor == 2)
    top += frameHeight - height;
  top = std::max(top, page.y);
  if (top + height > page.bottom()) top = std::max(page.y, page.bottom() - height);
  for (int step = 0; top + height > page.bottom() && step < kFitSteps; ++step) {
    height = measure(scale *= kFitStep).height;
    top = std::max(page.y, std::min(b.y + padT, page.bottom() - height));
  }
  Layout<false>(t, shaped, scale, width, paras, scratch, true, &buffers.setSpares);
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
    WriteText(t, paras, scale, left, top, true, LetterShadowOffset(size), buffers.families, svg);
  }
  WriteText(t, paras, scale, left, top, false, 0, buffers.families, svg);
}

// Definitions a page's shapes refer to (gradients, hatches, arrowheads),
// numbered per page.
struct Defs {
  std::string text;
  size_t next = 0;
  std::string id(const char *kind) { return kind + std::to_string(++next); }
};

std::string Stop(double offset, uint32_t rgb) {
  return "<stop offset=\"" + Num(std::clamp(offset, 0.0, 1.0) * 100) + "%\" stop-color=\"" +
         Color(rgb) + "\"/>";
}

// What a gradient or hatch fill without its item in the look draws, as the
// office suite draws it: the pool's default gradient, black at the top to
// white at the bottom, and, for a hatch, the suite's own blue all over.
constexpr FillStyle::Gradient kDefaultGradient{0, 0x000000, 0xFFFFFF, 0, 0, 50, 50, 100, 100, 0};
constexpr uint32_t kHatchWithoutItem = 0x3465A4;
// Hatch lines nearer than this many of their widths are drawn as one
// colour covering as much as they would.
constexpr double kHatchFlatWidths = 3;
// Hatch lines are as wide as this many hairlines: about the ink of the
// suite's device-pixel hatch lines in a picture of the page 400 pixels across
// (its lines across the pixels look lighter there, those along them darker;
// the hairline alone is too light for a pattern of them).
constexpr double kHatchHairlines = 2.0;

// A gradient fill as SVG, as the office suite draws these files' (measured
// on copies of a corpus file with each value patched): whatever its kind, a
// linear change from the first colour to the second along the stored angle
// (0: from the top down, turning counter-clockwise), over the whole extent of
// the `w` x `h` box in that direction, so each colour is pure at the corner
// or side it starts or ends at; the border is the share the first colour
// keeps before it starts to change. The centre, the intensities and the step
// count change nothing in the suite's drawing, so none of them is drawn.
// The gradient's units are the box's own: the vector is the one whose
// stripes are square to the angle on the page, not in the unit square.
std::string GradientPaint(const FillStyle::Gradient &g, double w, double h, Defs &defs) {
  const std::string id = defs.id("g");
  const double a = (g.angle % 3600) / 10.0 * 3.14159265358979 / 180;
  auto clean = [](double v) { return std::abs(v) < 1e-9 ? 0.0 : v; };
  const double ux = clean(std::sin(a)), uy = clean(std::cos(a));
  // the direction in the unit square, scaled so that it runs from the box's
  // first corner to the line through the opposite one
  double vx = 0, vy = 1;
  const double reach = std::abs(ux) * w + std::abs(uy) * h;
  const double norm = ux * ux * w * w + uy * uy * h * h;
  if (w > 0 && h > 0 && norm > 0) vx = ux * w * reach / norm, vy = uy * h * reach / norm;
  const double x1 = ux < 0 ? 1 : 0, y1 = uy < 0 ? 1 : 0;
  const double border = std::min(g.border, 100u) / 100.0;
  defs.text += "<linearGradient id=\"" + id + "\" x1=\"" + Frac(x1) + "\" y1=\"" + Frac(y1) +
               "\" x2=\"" + Frac(x1 + vx) + "\" y2=\"" + Frac(y1 + vy) + "\">" +
               Stop(border, g.from) + Stop(1, g.to) + "</linearGradient>\n";
  return "url(#" + id + ")";
}

// Hatch lines `distance` apart at the stored angle, crossed for a double
// hatch and once more at 45 degrees for a triple one, each `width` wide (the
// suite draws them a device pixel wide); lines nearer than their width
// leave nothing between them, and are their colour all over.
std::string HatchPaint(const FillStyle::Hatch &h, double width, Defs &defs, double &cover) {
  cover = 1;
  if (h.distance <= width) return Color(h.color);
  if (h.distance < width * kHatchFlatWidths) {
    // lines this close are their colour let through at the share of the
    // area they cover: a pattern of tiles a pixel or two wide is drawn
    // unevenly (librsvg rounds them to whole pixels)
    const double line = width / h.distance;
    const double diagonal = std::min(1.0, line * std::sqrt(2.0));
    const double clear =
        (1 - line) * (h.kind >= 1 ? 1 - line : 1) * (h.kind >= 2 ? 1 - diagonal : 1);
    cover = 1 - clear;
    return Color(h.color);
  }
  const std::string id = defs.id("h");
  const double d = h.distance;
  const std::string stroke =
      " stroke=\"" + Color(h.color) + "\" stroke-width=\"" + Num(width) + "\"";
  defs.text += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" + Num(d) +
               "\" height=\"" + Num(d) + "\" patternTransform=\"rotate(" +
               Num(-static_cast<double>(h.angle % 3600) / 10.0) + ")\">";
  defs.text += "<line x1=\"0\" y1=\"0\" x2=\"" + Num(d) + "\" y2=\"0\"" + stroke + "/>";
  if (h.kind >= 1)
    defs.text += "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"" + Num(d) + "\"" + stroke + "/>";
  if (h.kind >= 2)
    defs.text +=
        "<line x1=\"0\" y1=\"0\" x2=\"" + Num(d) + "\" y2=\"" + Num(d) + "\"" + stroke + "/>";
  defs.text += "</pattern>\n";
  return "url(#" + id + ")";
}

// An arrowhead's width and length in drawing units.
struct ArrowSize {
  double width = 0, length = 0;
};

// Its stored polygon's box, when it has one that encloses something.
bool PolygonBox(const LineStyle::Arrow &a, double &x0, double &x1, double &y0, double &y1) {
  for (size_t i = 0; i < a.polygon.size(); ++i) {
    const Point &p = a.polygon[i];
    x0 = i == 0 ? p.x : std::min<double>(x0, p.x), x1 = i == 0 ? p.x : std::max<double>(x1, p.x);
    y0 = i == 0 ? p.y : std::min<double>(y0, p.y), y1 = i == 0 ? p.y : std::max<double>(y1, p.y);
  }
  return a.polygon.size() >= 3 && x1 > x0 && y1 > y0;
}

// `width` wide (three line widths when not stored), as long as its polygon
// (else its stored box) makes it at that width.
ArrowSize SizeOf(const LineStyle::Arrow &a, double lineWidth) {
  ArrowSize z;
  z.width = a.width && *a.width > 0 ? *a.width : std::max(lineWidth * 3, 1.0);
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  if (PolygonBox(a, x0, x1, y0, y1))
    z.length = (y1 - y0) * z.width / (x1 - x0);
  else
    z.length = a.boxWidth > 0 && a.boxHeight > 0 ? z.width * a.boxHeight / a.boxWidth : z.width;
  return z;
}

// How much of the line an arrowhead takes at its end: the line stops a
// fifteenth of the head's width inside its base, whatever the line's width
// (measured on the office suite's drawings: heads 250 and 500 wide, 250 to
// 1500 long, centred or not, lines 0 to 400 wide), so a thick line's butt
// never shows past the tip.
double ArrowCut(const LineStyle::Arrow &a, double lineWidth) {
  const ArrowSize z = SizeOf(a, lineWidth);
  const double base = a.centered.value_or(false) ? z.length / 2 : z.length;
  return std::max(0.0, base - z.width / 15);
}

// An arrowhead: its stored polygon, whose tip is its top (least y), scaled
// to its width and laid along the line so that the tip is where the line
// ended before `cut` was taken off it (a centred one: its middle); `start`
// points it back along the line. Without a polygon, a triangle as long as
// its stored box makes it.
std::string ArrowMarker(const LineStyle::Arrow &a, double lineWidth, uint32_t color, bool start,
                        double cut, Defs &defs) {
  const std::string id = defs.id("m");
  const ArrowSize z = SizeOf(a, lineWidth);
  const double w = z.width, len = z.length;
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  std::string d;
  if (PolygonBox(a, x0, x1, y0, y1)) {
    const double s = w / (x1 - x0);
    for (const Point &p : a.polygon)
      d += (d.empty() ? "M " : " L ") + Num(start ? (p.y - y0) * s : (y1 - p.y) * s) + " " +
           Num((p.x - x0) * s);
    d += " Z";
  } else {
    d = start ? "M " + Num(len) + " 0 L 0 " + Num(w / 2) + " L " + Num(len) + " " + Num(w) + " Z"
              : "M 0 0 L " + Num(len) + " " + Num(w / 2) + " L 0 " + Num(w) + " Z";
  }
  const double tip = a.centered.value_or(false) ? len / 2 : start ? 0 : len;
  const double ref = start ? tip + cut : tip - cut;
  defs.text += "<marker id=\"" + id + "\" markerUnits=\"userSpaceOnUse\" markerWidth=\"" +
               Num(len) + "\" markerHeight=\"" + Num(w) + "\" refX=\"" + Num(ref) + "\" refY=\"" +
               Num(w / 2) + "\" orient=\"auto\" overflow=\"visible\"><path d=\"" + d +
               "\" fill=\"" + Color(color) + "\"/></marker>\n";
  return "url(#" + id + ")";
}

// Whether a line of these points has a first and a last segment to shorten:
// straight ones (a curve's ends are left as they are) that go somewhere.
template <typename P>
bool Shortenable(const std::vector<P> &pts) {
  if (pts.size() < 2) return false;
  if constexpr (std::is_same_v<P, PathPoint>) {
    constexpr uint32_t kControl = 2;
    if (pts[1].flags == kControl || pts[pts.size() - 2].flags == kControl) return false;
  }
  return (pts.front().x != pts[1].x || pts.front().y != pts[1].y) &&
         (pts.back().x != pts[pts.size() - 2].x || pts.back().y != pts[pts.size() - 2].y);
}

// Takes `startCut` off the line's first segment and `endCut` off its last,
// each moved along its own segment; false (the points unchanged) when a
// segment is not longer than what it would lose.
template <typename P>
bool Shorten(std::vector<P> &pts, double startCut, double endCut) {
  if (!Shortenable(pts)) return false;
  const size_t n = pts.size();
  auto length = [](const P &a, const P &b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
  };
  const double first = length(pts[0], pts[1]), last = length(pts[n - 2], pts[n - 1]);
  if (n == 2 ? startCut + endCut >= first : startCut >= first || endCut >= last) return false;
  auto toward = [](P &from, const P &to, double by, double len) {
    const double t = by / len;
    from.x = static_cast<int32_t>(std::lround(from.x + (to.x - from.x) * t));
    from.y = static_cast<int32_t>(std::lround(from.y + (to.y - from.y) * t));
  };
  const P second = pts[1], beforeLast = pts[n - 2];
  toward(pts.front(), second, startCut, first);
  toward(pts.back(), beforeLast, endCut, last);
  return true;
}

// The points of a line or of a path of one open polygon, whose ends are
// shortened under arrowheads; none for other shapes.
struct LinePoints {
  const std::vector<Point> *points = nullptr;
  const std::vector<PathPoint> *path = nullptr;
  bool fits(double startCut, double endCut) const {
    if (points) {
      std::vector<Point> trial = *points;
      return Shorten(trial, startCut, endCut);
    }
    if (path) {
      std::vector<PathPoint> trial = *path;
      return Shorten(trial, startCut, endCut);
    }
    return false;
  }
};

struct Paint {
  std::string attributes;           // fill, stroke and their details
  bool drawn = false;               // something of it shows
  bool filled = false;              // its inside is painted
  double strokeWidth = 0;           // its line's width; 0: no line
  std::string dashes;               // the line's dash array, if dashed
  double startCut = 0, endCut = 0;  // what the line's arrowheads take off its ends
};

// `line`: the points of a line whose ends are shortened under its
// arrowheads, where they are long enough; else (and for other shapes) the
// heads lie on its ends as they are.
// `box`: what a gradient spans; `hatchWidth`: the width of hatch lines.
Paint PaintOf(const Frame &f, bool closed, const LinePoints &line, const Box &box, double hairline,
              double hatchWidth, Defs &defs) {
  Paint p;
  std::string fill = "none";
  std::optional<double> fillOpacity;  // 0 to 1
  const ObjectStyle *st = f.style ? &*f.style : nullptr;
  if (closed && !(f.kind && TextKind(*f.kind))) {
    const FillStyle *fs = st && st->fill ? &*st->fill : nullptr;
    const uint32_t kind = fs && fs->style ? *fs->style : f.fillColor ? 1 : 0;
    if (kind == 1 && (fs && fs->color ? fs->color : f.fillColor))
      fill = Color(fs && fs->color ? *fs->color : *f.fillColor);
    else if (kind == 2)
      fill = GradientPaint(fs->gradient.value_or(kDefaultGradient), box.w, box.h, defs);
    else if (kind == 3)  // lines no distance apart: as the suite reads it, no hatch item
    {
      double cover = 1;
      fill = fs->hatch && fs->hatch->distance > 0 ? HatchPaint(*fs->hatch, hatchWidth, defs, cover)
                                                  : Color(kHatchWithoutItem);
      if (cover < 1) fillOpacity = cover;
    } else if (kind == 4 && fs && fs->color)
      fill = Color(*fs->color);  // the bitmap's pixels are not sent: its colour stands in
    if (fs && fs->transparency && *fs->transparency > 0 && fill != "none")
      fillOpacity = fillOpacity.value_or(1) * (100 - std::min(*fs->transparency, 100u)) / 100.0;
  }
  p.attributes = " fill=\"" + fill + "\"";
  if (fillOpacity) p.attributes += " fill-opacity=\"" + Frac(*fillOpacity) + "\"";
  p.drawn = p.filled = fill != "none";

  const LineStyle *ls = st && st->line ? &*st->line : nullptr;
  const uint32_t lineKind = ls && ls->style ? *ls->style : 1;
  if (lineKind == 0) {
    p.attributes += " stroke=\"none\"";
    return p;
  }
  const uint32_t color = ls && ls->color ? *ls->color : f.lineColor.value_or(0);
  const double width = ls && ls->width && *ls->width > 0 ? *ls->width : hairline;
  p.attributes += " stroke=\"" + Color(color) + "\" stroke-width=\"" + Num(width) + "\"";
  if (ls && ls->transparency && *ls->transparency > 0)
    p.attributes +=
        " stroke-opacity=\"" + Frac((100 - std::min(*ls->transparency, 100u)) / 100.0) + "\"";
  if (lineKind == 2 && ls && ls->dash) {
    const LineStyle::Dash &d = *ls->dash;
    // in drawing units whatever the style: the suite draws the relative
    // styles' lengths so too (not in line widths)
    auto len = [&](uint32_t v, double fallback) { return v > 0 ? v : fallback; };
    std::string dashes;
    const double gap = len(d.distance, width * 2);
    for (uint32_t i = 0; i < std::min(d.dots, 16u); ++i)
      dashes += Num(len(d.dotLength, width)) + " " + Num(gap) + " ";
    for (uint32_t i = 0; i < std::min(d.dashes, 16u); ++i)
      dashes += Num(len(d.dashLength, width * 4)) + " " + Num(gap) + " ";
    if (dashes.empty()) dashes = Num(width * 4) + " " + Num(gap) + " ";
    dashes.pop_back();
    p.attributes += " stroke-dasharray=\"" + dashes + "\"";
    p.dashes = std::move(dashes);
  }
  if (!closed && ls) {
    const bool start = ls->start && ls->start->points > 0, end = ls->end && ls->end->points > 0;
    if (line.points || line.path) {
      p.startCut = start ? ArrowCut(*ls->start, width) : 0;
      p.endCut = end ? ArrowCut(*ls->end, width) : 0;
      if (!line.fits(p.startCut, p.endCut)) p.startCut = p.endCut = 0;
    }
    if (start)
      p.attributes +=
          " marker-start=\"" + ArrowMarker(*ls->start, width, color, true, p.startCut, defs) + "\"";
    if (end)
      p.attributes +=
          " marker-end=\"" + ArrowMarker(*ls->end, width, color, false, p.endCut, defs) + "\"";
  }
  p.strokeWidth = width;
  p.drawn = true;
  return p;
}

// The shape's outline as an SVG element without its paint.
std::string ShapeElement(const Frame &f, Shape shape, const Box &b, const char *cls) {
  const std::string c = std::string(" class=\"") + cls + "\"";
  auto points = [&] {
    std::string s;
    for (const Point &p : f.points) s += (s.empty() ? "" : " ") + Num(p.x) + "," + Num(p.y);
    return s;
  };
  switch (shape) {
    case Shape::kRect: {
      std::string r = "<rect" + c + " x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" +
                      Num(b.w) + "\" height=\"" + Num(b.h) + "\"";
      // rounded corners, at most half the shorter side
      const double radius =
          std::min({static_cast<double>(f.geometry.cornerRadius.value_or(0)), b.w / 2, b.h / 2});
      if (radius > 0) r += " rx=\"" + Num(radius) + "\" ry=\"" + Num(radius) + "\"";
      return r;
    }
    case Shape::kEllipse:
      return "<ellipse" + c + " cx=\"" + Num(b.x + b.w / 2) + "\" cy=\"" + Num(b.y + b.h / 2) +
             "\" rx=\"" + Num(b.w / 2) + "\" ry=\"" + Num(b.h / 2) + "\"";
    case Shape::kLine:
      return "<line" + c + " x1=\"" + Num(f.points[0].x) + "\" y1=\"" + Num(f.points[0].y) +
             "\" x2=\"" + Num(f.points[1].x) + "\" y2=\"" + Num(f.points[1].y) + "\"";
    case Shape::kPolyline:
    case Shape::kPolygon:
      return std::string(shape == Shape::kPolygon ? "<polygon" : "<polyline") + c + " points=\"" +
             points() + "\"";
    case Shape::kArc:
      return "<path" + c + " d=\"" +
             ArcData(*f.kind, *f.geometry.arc, b, f.geometry.own.has_value()) + "\"";
    case Shape::kPath:
      return "<path" + c + " d=\"" + PathData(f.geometry.polygons) + "\"";
    case Shape::kNone:
      break;
  }
  return {};
}

// A shadow's colour when it names none.
constexpr uint32_t kShadowGrey = 0x808080;

// The opacity attribute of a shadow that lets something through; "" for one
// that does not.
std::string ShadowOpacity(const ShadowStyle &sh) {
  if (!sh.transparency || *sh.transparency == 0) return {};
  return " opacity=\"" + Frac((100 - std::min(*sh.transparency, 100u)) / 100.0) + "\"";
}

// The shadow an object's text casts, as the suite draws it: the object's own
// when it has one on (not an empty placeholder's prompt); null for none.
const ShadowStyle *TextShadow(const Frame &f) {
  if (f.paragraphs.empty() || f.styles.empty() || f.isPrompt() || !f.style || !f.style->shadow ||
      !f.style->shadow->on.value_or(false))
    return nullptr;
  return &*f.style->shadow;
}

// The frame with its text, bullets and numbers all in one colour, the text's
// own letter shadows left out: what its shadow is drawn from.
Frame InShadowColour(const Frame &f, uint32_t color) {
  Frame g = f;
  for (ParagraphStyle &p : g.styles) {
    for (StyledRun &r : p.runs) r.style.color = color, r.style.shadow = false;
    if (p.bulletFormat) p.bulletFormat->color = color;
  }
  return g;
}

// lineInside: a rectangle's line is drawn within its rectangle, not across
// its edge (the page's background rectangle, whose line the suite shows
// whole at the page's edge).
void AppendShape(const Frame &f, const Box &b, double hairline, bool pictureShown, Defs &defs,
                 std::string &svg, bool lineInside = false) {
  if (f.kind == kMeasureKind && f.geometry.measure && f.points.empty()) {
    Frame line = f;
    line.points = {f.geometry.measure->start, f.geometry.measure->end};
    AppendShape(line, b, hairline, pictureShown, defs, svg);
    return;
  }
  const Shape shape = ShapeOf(f, pictureShown);
  if (shape == Shape::kNone) return;
  if ((shape == Shape::kLine || shape == Shape::kPolyline || shape == Shape::kPolygon) &&
      f.points.size() < 2)
    return;
  const bool closed = Closed(f, shape);
  LinePoints line;
  if (shape == Shape::kLine || shape == Shape::kPolyline) line.points = &f.points;
  if (shape == Shape::kPath && f.geometry.polygons.size() == 1 && !closed)
    line.path = &f.geometry.polygons[0].points;
  const Paint paint = PaintOf(f, closed, line, b, hairline, hairline * kHatchHairlines, defs);
  if (!paint.drawn) return;
  // the line shortened under its arrowheads, which PaintOf placed for that
  std::optional<Frame> cut;
  if (paint.startCut > 0 || paint.endCut > 0) {
    cut.emplace(f);
    if (line.points) Shorten(cut->points, paint.startCut, paint.endCut);
    if (line.path) Shorten(cut->geometry.polygons[0].points, paint.startCut, paint.endCut);
  }
  const Frame &drawn = cut ? *cut : f;
  Box at = b;
  if (lineInside && shape == Shape::kRect && paint.strokeWidth > 0) {
    const double half = std::min({paint.strokeWidth / 2, b.w / 2, b.h / 2});
    at.x += half, at.y += half, at.w -= 2 * half, at.h -= 2 * half;
  }
  // the shadow: what the shape paints, its inside and its line, in the
  // shadow's colour, moved by its offset (an unfilled shape's shadow is its
  // line's, as the suite draws it)
  if (f.style && f.style->shadow && f.style->shadow->on.value_or(false)) {
    const ShadowStyle &sh = *f.style->shadow;
    const Point off = sh.offset.value_or(Point{});
    const std::string color = Color(sh.color.value_or(kShadowGrey));
    const bool stroked = paint.strokeWidth > 0;
    std::string attrs = " fill=\"" + (paint.filled ? color : std::string("none")) + "\" stroke=\"" +
                        (stroked ? color : std::string("none")) + "\"";
    if (stroked) attrs += " stroke-width=\"" + Num(paint.strokeWidth) + "\"";
    if (stroked && !paint.dashes.empty()) attrs += " stroke-dasharray=\"" + paint.dashes + "\"";
    attrs += ShadowOpacity(sh);
    svg += ShapeElement(drawn, shape, at, "shadow") + " transform=\"translate(" + Num(off.x) + " " +
           Num(off.y) + ")\"" + attrs + "/>\n";
  }
  svg += ShapeElement(drawn, shape, at, "shape") + paint.attributes + "/>\n";
}

// --- pictures

std::string Base64(std::string_view in) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; in.size() - i >= 3; i += 3) {
    const uint32_t v =
        uint32_t{uint8_t(in[i])} << 16 | uint32_t{uint8_t(in[i + 1])} << 8 | uint8_t(in[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kDigits[(v >> s) & 63];
  }
  if (in.size() - i == 1) {
    const uint32_t v = uint32_t{uint8_t(in[i])} << 16;
    out += kDigits[(v >> 18) & 63], out += kDigits[(v >> 12) & 63], out += "==";
  } else if (in.size() - i == 2) {
    const uint32_t v = uint32_t{uint8_t(in[i])} << 16 | uint32_t{uint8_t(in[i + 1])} << 8;
    out += kDigits[(v >> 18) & 63], out += kDigits[(v >> 12) & 63], out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Pixels of a bitmap converted to PNG at most (4096 x 4096).
constexpr uint64_t kMaxConvertedPixels = uint64_t{1} << 24;
// A metafile is drawn at twice a screen's 96 dots per inch of its frame, so
// that a page drawn larger or printed still shows its lines sharp, and at
// most this many pixels on its longer side.
constexpr double kMetafileDpi = 192;
constexpr double kMaxMetafilePixels = 2048;
constexpr double kUnitsPerInch = 2540;  // hundredths of a millimetre

// The picture a graphic object or an embedded object's replacement shows, as
// a media type and its bytes in base64: PNG, JPEG and GIF as stored, whole;
// bitmaps and TIFF converted to PNG by gdk-pixbuf (in the raster module),
// Windows and enhanced metafiles drawn by libwmf and libemf2svg there at a
// resolution fit for the size (in drawing units) the picture is stretched
// over. None for the rest, and for a picture cut short or one that cannot
// be read.
struct ShownImage {
  const char *type = nullptr;
  std::shared_ptr<const std::string> base64;  // shared with the document's other pages
};

}  // namespace

// What a document's pages have made of its pictures: each kept by its
// SHA-256 and the pixels it was drawn in (none for a picture shown as
// stored or a bitmap converted whole), null where it could not be made.
struct PagePictures::Impl {
  struct Key {
    std::string sha256;
    uint32_t width = 0, height = 0;
    auto operator<=>(const Key &) const = default;
  };
  std::map<Key, std::shared_ptr<const std::string>> kept;
  std::deque<Key> order;  // oldest first
  size_t bytes = 0;
  size_t conversions = 0;
  // what its library said of a picture it could not draw, or why it was not
  // handed to one, by the picture's index; at most one a picture of the
  // document
  std::map<size_t, std::string> failures;
  // the pages are drawn into pixels (PNG, PDF): a picture stored as it is
  // shown is first held to the pixels its header states
  bool drawn = false;

  const std::shared_ptr<const std::string> *find(const Key &key) const {
    const auto it = kept.find(key);
    return it == kept.end() ? nullptr : &it->second;
  }

  void keep(Key key, std::shared_ptr<const std::string> text) {
    const size_t size = text ? text->size() : 0;
    if (key.sha256.empty() || size > kMaxKeptPictureBytes) return;  // made again for each use
    while (!order.empty() &&
           (kept.size() >= kMaxKeptPictures || bytes + size > kMaxKeptPictureBytes)) {
      const auto it = kept.find(order.front());
      if (it != kept.end()) {
        bytes -= it->second ? it->second->size() : 0;
        kept.erase(it);
      }
      order.pop_front();
    }
    bytes += size;
    order.push_back(key);
    kept.emplace(std::move(key), std::move(text));
  }
};

PagePictures::PagePictures() : impl_(std::make_unique<Impl>()) {}
PagePictures::~PagePictures() = default;
size_t PagePictures::conversions() const { return impl_->conversions; }
const char *PagePictures::failure(size_t index) const {
  const auto it = impl_->failures.find(index);
  return it == impl_->failures.end() ? nullptr : it->second.c_str();
}
void PagePictures::drawIntoPixels() { impl_->drawn = true; }

namespace {

// Why a Windows or enhanced metafile is not handed to its reader; nullptr
// when it may be.
const char *MetafileFault(uint32_t format, std::string_view bytes) {
  return format == SDD_XPICTURE_WMF ? WmfFault(bytes) : EmfFault(bytes);
}

// The pixels a metafile stretched over `w` x `h` drawing units is drawn in.
std::pair<uint32_t, uint32_t> MetafilePixels(double w, double h) {
  double pw = w / kUnitsPerInch * kMetafileDpi, ph = h / kUnitsPerInch * kMetafileDpi;
  const double longer = std::max(pw, ph);
  if (longer > kMaxMetafilePixels)
    pw *= kMaxMetafilePixels / longer, ph *= kMaxMetafilePixels / longer;
  return {static_cast<uint32_t>(std::clamp(std::round(pw), 1.0, kMaxMetafilePixels)),
          static_cast<uint32_t>(std::clamp(std::round(ph), 1.0, kMaxMetafilePixels))};
}

std::optional<ShownImage> ShownPicture(const Frame &f, const Document &doc, double drawnW,
                                       double drawnH, PagePictures::Impl &made) {
  if (!f.kind || (*f.kind != 22 && *f.kind != 23) || !f.picture || !f.picture->index ||
      *f.picture->index >= doc.pictures.size())
    return std::nullopt;
  const size_t index = *f.picture->index;
  const Picture &p = doc.pictures[index];
  if (!p.complete || p.coding != SDD_XCODING_RAW || p.bytes.empty()) return std::nullopt;
  const std::string_view stored(reinterpret_cast<const char *>(p.bytes.data()), p.bytes.size());
  ShownImage s;
  PagePictures::Impl::Key key{p.sha256};
  if (p.format == SDD_XPICTURE_PNG || p.format == SDD_XPICTURE_JPEG ||
      p.format == SDD_XPICTURE_GIF) {
    // its decoder takes the header at its word: a picture stating more
    // pixels than are drawn is not handed to it (an SVG only carries it)
    if (made.drawn) {
      if (made.failures.contains(index)) return std::nullopt;  // told once
      const std::optional<StatedSize> stated = StatedPictureSize(p.format, stored);
      if (!stated || stated->pixels() == 0 || stated->pixels() > kMaxDrawnPixels) {
        std::string why = "its header states no size";
        if (stated)
          why = "its header states " + std::to_string(stated->width) + " x " +
                std::to_string(stated->height) + " pixels" +
                (stated->pixels() == 0
                     ? std::string()
                     : ", more than the " + std::to_string(kMaxDrawnPixels >> 20) + " M drawn");
        made.failures.emplace(index, std::move(why));
        return std::nullopt;
      }
      // nor one whose bytes could not give the pixels it states
      if (HoldsTooFewBytes(p.format, stored, *stated)) {
        made.failures.emplace(index, "its header states " + std::to_string(stated->width) + " x " +
                                         std::to_string(stated->height) +
                                         " pixels, more than its " + std::to_string(stored.size()) +
                                         " bytes can hold");
        return std::nullopt;
      }
    }
    s.type = p.mediaType();
    if (const auto *kept = made.find(key)) {
      s.base64 = *kept;
    } else {
      s.base64 = std::make_shared<const std::string>(Base64(stored));
      made.keep(std::move(key), s.base64);
    }
    return s;
  }
  const bool metafile = p.format == SDD_XPICTURE_WMF || p.format == SDD_XPICTURE_EMF;
  if (p.format != SDD_XPICTURE_BMP && p.format != SDD_XPICTURE_TIFF && !metafile)
    return std::nullopt;
  if (metafile && (!(drawnW > 0) || !(drawnH > 0))) return std::nullopt;  // nothing to draw it over
  if (metafile) std::tie(key.width, key.height) = MetafilePixels(drawnW, drawnH);
  s.type = "image/png";
  if (const auto *kept = made.find(key)) {
    if (!*kept) return std::nullopt;  // refused or failed before
    s.base64 = *kept;
    return s;
  }
  // a metafile whose records do not hold together is not handed to its
  // reader (PicturesDrawnAsFrames tells why)
  if (metafile && MetafileFault(p.format, stored) != nullptr) {
    made.keep(std::move(key), nullptr);
    return std::nullopt;
  }
  ++made.conversions;
  std::string png;
  const char *failure = nullptr;
  try {
    if (p.format == SDD_XPICTURE_WMF)
      png = Raster().wmfToPng(stored, key.width, key.height);
    else if (p.format == SDD_XPICTURE_EMF)
      png = Raster().emfToPng(stored, key.width, key.height);
    else
      png = Raster().imageToPng(stored, kMaxConvertedPixels);
    if (png.empty())
      failure = p.format == SDD_XPICTURE_WMF   ? "libwmf could not draw it"
                : p.format == SDD_XPICTURE_EMF ? "libemf2svg and librsvg could not draw it"
                                               : "gdk-pixbuf could not read it whole";
  } catch (const std::exception &) {
    failure = "the PNG and PDF renderer cannot be loaded";  // the rectangle stands for it
  }
  if (failure != nullptr) {
    made.failures.emplace(index, failure);
    made.keep(std::move(key), nullptr);
    return std::nullopt;
  }
  s.base64 = std::make_shared<const std::string>(Base64(png));
  made.keep(std::move(key), s.base64);
  return s;
}

// A picture in its frame `b` as a data URI, never a reference outside the
// page: stretched over the frame and what its crop cuts off each side, which
// a viewport the frame's size clips; mirrored left to right when stored so.
void AppendPicture(const FramePicture &fp, const ShownImage &p, const Box &b, std::string &svg) {
  const Rect c = fp.crop.value_or(Rect{});
  const double l = c.left, t = c.top, w = b.w + c.left + c.right, h = b.h + c.top + c.bottom;
  if (!(w > 0) || !(h > 0)) return;
  const bool cropped = c.left != 0 || c.top != 0 || c.right != 0 || c.bottom != 0;
  if (cropped)
    svg += "<svg x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" + Num(b.w) +
           "\" height=\"" + Num(b.h) + "\" viewBox=\"0 0 " + Num(b.w) + " " + Num(b.h) + "\">";
  const double x = cropped ? -l : b.x, y = cropped ? -t : b.y;
  svg += "<image class=\"picture\" x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) +
         "\" height=\"" + Num(h) + "\" preserveAspectRatio=\"none\"";
  if (fp.mirrored) svg += " transform=\"matrix(-1 0 0 1 " + Num(2 * x + w) + " 0)\"";
  svg += " href=\"data:" + std::string(p.type) + ";base64," + *p.base64 + "\"/>";
  svg += cropped ? "</svg>\n" : "\n";
}

// Lines, measure lines, paths and connectors store their points where they
// are drawn; the angles of the others turn their own rectangle.
bool PointsAsDrawn(const Frame &f) {
  return f.kind && (*f.kind == 2 || *f.kind == kMeasureKind || PathKind(*f.kind));
}

// An object's rotation as an SVG transform of its own rectangle `own`,
// counter-clockwise on the page about that rectangle's top left corner.
// Without its own rectangle the frame `b` bounds the turned object, which
// then turns about its centre. The shear is not drawn: the office suite
// draws a sheared rectangle, text frame, ellipse, graphic or embedded object
// as it is before the shear, turned by its rotation alone (copies of
// go-oox-5.sdd with a shear patched into its objects showed it).
std::string TurnOf(const Geometry &g, const Box &own, const Box &b) {
  const int32_t rotation = g.rotation % 36000;
  if (rotation == 0) return {};
  const std::string at = g.own.has_value() ? Num(own.x) + " " + Num(own.y)
                                           : Num(b.x + b.w / 2) + " " + Num(b.y + b.h / 2);
  return " transform=\"rotate(" + Num(-rotation / 100.0) + " " + at + ")\"";
}

// Where a turned object's text is set before it is turned, and how it is
// turned. Text frames and rectangles: in their own rectangle, turned with
// it. An ellipse or a part of one, a line, a path or a connector: in its
// frame, the box of what is drawn as it is turned, turned by the object's
// rotation about that box's top left corner and never sheared, as the office
// suite sets it (measured on a turned arc's title: its lines break at the
// frame's width; the suite's reader of these files sets the text of every
// kind but the rectangles' in the frame).
struct TextTurn {
  Box box;
  std::string transform;  // empty: set as it is
};

bool TextInFrame(const Frame &f) {
  if (!f.kind || !f.geometry.own) return false;
  const uint32_t k = *f.kind;
  return k == 2 || (k >= 4 && k <= 7) || PathKind(k);
}

TextTurn TurnedText(const Frame &f, const Box &own, const Box &b, const std::string &turn) {
  const bool framed = TextInFrame(f);
  // sheared only: the text stays in the rectangle the shape is drawn in
  if (turn.empty()) return {framed || f.geometry.shear % 36000 == 0 ? b : own, {}};
  if (!framed) return {own, turn};
  const int32_t rotation = f.geometry.rotation % 36000;
  if (rotation == 0) return {b, {}};
  return {
      b, " transform=\"rotate(" + Num(-rotation / 100.0) + " " + Num(b.x) + " " + Num(b.y) + ")\""};
}

// A master page's rectangle without text that spans the page inside its
// borders is the page's background: it carries the page's fill, which the
// output does not have, so it is not drawn (as a black box it would frame
// every page).
// A master page's rectangle without text that spans the page.
bool PageSized(const Frame &f, const Box &b, const Box &page) {
  return f.master && f.kind == 3u && f.paragraphs.empty() && b.w >= kBackgroundShare * page.w &&
         b.h >= kBackgroundShare * page.h;
}

bool IsBackground(const Frame &f, const Box &b, const Box &page) {
  return !f.style && PageSized(f, b, page);
}

// A master page's background fills the page only where the layer of its
// background rectangle shows.
bool MasterGroundShows(const Section &s, const PageBackground &ground) {
  if (ground.source != PageBackground::Source::kMaster) return true;
  for (const Frame &f : s.frames)
    if (f.master && f.placeholder == PlaceholderKind::kBackground &&
        f.masterPage == ground.masterPage && !s.shows(f))
      return false;
  return true;
}

}  // namespace

void AppendSvgNumber(std::string &out, double v) { AppendNum(out, v); }

double TextAdvance(std::string_view text, bool bold, FontFace face, bool italic) {
  const metrics::Face &f = FaceMetrics(face, bold, italic);
  double w = 0;
  for (size_t i = 0; i < text.size();) w += CodePointAdvance(NextCodePoint(text, i), f);
  return w;
}

FontFace FaceOfFamilyList(std::string_view family) {
  static constexpr std::pair<std::string_view, FontFace> kStands[] = {
      {"Liberation Serif", FontFace::kLiberationSerif},
      {"Liberation Sans Narrow", FontFace::kLiberationSansNarrow},  // before its wider kin
      {"Liberation Sans", FontFace::kLiberationSans},
      {"Liberation Mono", FontFace::kLiberationMono},
      {"DejaVu Serif", FontFace::kDejaVuSerif},
      {"DejaVu Sans Mono", FontFace::kLiberationMono}};  // whose widths it takes
  for (const auto &[name, face] : kStands)
    if (family.find(name) != std::string_view::npos) return face;
  return FontFace::kDejaVuSans;
}

std::vector<TextLine> BreakLines(std::string_view text, double width, bool bold, double tabStop,
                                 size_t maxLines) {
  std::vector<Glyph> glyphs;
  AppendGlyphs(text, FaceMetrics(FontFace::kDejaVuSans, bold, false), 1, 0, glyphs);
  const std::vector<LookPitch> pitches = {{0, 0}};
  std::vector<BrokenLine> broken;
  BreakGlyphs<false>(glyphs, SegmentsOf(glyphs), width, width, tabStop, maxLines, 1, pitches,
                     broken);
  std::vector<TextLine> out(broken.size());
  for (size_t i = 0; i < broken.size(); ++i) {
    out[i].width = broken[i].width;
    out[i].tabbed = broken[i].tabbed;
    for (const LineRun &r : broken[i].runs) out[i].runs.push_back({r.x, std::string(r.text), 0});
  }
  return out;
}

namespace {

std::vector<std::string> DrawnAsFrames(const Document &doc, const PagePictures *drawn) {
  std::vector<std::string> out;
  for (size_t i = 0; i < doc.pictures.size(); ++i) {
    const Picture &p = doc.pictures[i];
    if (!p.complete || p.coding != SDD_XCODING_RAW) continue;
    const bool metafile = p.format == SDD_XPICTURE_WMF || p.format == SDD_XPICTURE_EMF ||
                          p.format == SDD_XPICTURE_SVM || p.format == SDD_XPICTURE_MET ||
                          p.format == SDD_XPICTURE_PICT || p.format == SDD_XPICTURE_EPS;
    // what the pages tried and the library could not draw
    const char *failed = drawn ? drawn->failure(i) : nullptr;
    if (!metafile && failed == nullptr) continue;
    // Windows and enhanced metafiles are drawn by libwmf and libemf2svg
    // unless their records are at fault
    const std::string_view bytes(reinterpret_cast<const char *>(p.bytes.data()), p.bytes.size());
    const bool read = p.format == SDD_XPICTURE_WMF || p.format == SDD_XPICTURE_EMF;
    const char *fault = read ? MetafileFault(p.format, bytes) : nullptr;
    if (read && fault == nullptr && failed == nullptr) continue;
    std::string upper = p.formatName();
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const uint32_t slide = p.uses.empty() ? 0 : p.uses.front().slide;
    const std::string why = failed  ? std::string(failed)
                            : fault ? std::string("it cannot be read: ") + fault
                                    : "no reader for it here";
    out.push_back((slide ? "slide " + std::to_string(slide) + ": " : std::string()) +
                  "picture in " + upper + " format drawn as its frame (" + why + ")");
  }
  return out;
}

}  // namespace

std::vector<std::string> PicturesDrawnAsFrames(const Document &doc) {
  return DrawnAsFrames(doc, nullptr);
}

std::vector<std::string> PicturesDrawnAsFrames(const Document &doc, const PagePictures &drawn) {
  return DrawnAsFrames(doc, &drawn);
}

std::string RenderSvgPage(const Document &doc, const Section &s, size_t number,
                          const SvgOptions &options) {
  PagePictures pictures;
  return RenderSvgPage(doc, s, number, options, pictures);
}

std::string RenderSvgPage(const Document &doc, const Section &s, size_t number,
                          const SvgOptions &options, PagePictures &pictures) {
  const Box vb = ViewBox(s);
  const double font = std::max(vb.w, vb.h) * kFontShare;
  const double hairline = std::max(vb.w, vb.h) / 1000;
  const double tabStop = doc.extended ? kLookTabStop : kTabStop;
  std::string svg;
  // room for the page at once, not grown by doubling as it is written: about
  // what a frame and a paragraph take besides the text itself
  size_t expected = 2048 + 128 * s.frames.size();
  for (const Frame &f : s.frames)
    for (const std::string &p : f.paragraphs) expected += 160 + 2 * p.size();
  svg.reserve(expected);
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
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
  // an empty placeholder's prompt is not drawn, as on a shown slide, nor a
  // master page's object on a layer the page does not show
  for (const Frame &f : s.frames)
    if ((!f.isPrompt() || options.placeholders) && s.shows(f)) order.push_back(&f);
  std::stable_partition(order.begin(), order.end(), [](const Frame *f) { return f->master; });
  Defs defs;
  // what fills the page, under everything on it; the page's own background
  // takes the place of its master page's background rectangle
  const PageBackground *ground = s.background && s.background->fill ? &*s.background : nullptr;
  if (ground && !MasterGroundShows(s, *ground)) ground = nullptr;
  if (ground) {
    Frame page{s.page, 0, {}};
    page.kind = 3;
    page.style.emplace().fill = *ground->fill;
    page.style->line.emplace().style = 0;
    std::string fill;
    AppendShape(page, vb, hairline, false, defs, fill);
    if (!fill.empty()) svg += "<g class=\"background\">\n" + fill + "</g>\n";
  }
  const bool ownGround = ground && ground->source == PageBackground::Source::kPage;
  TextBuffers buffers;
  for (const Frame *f : order) {
    const Box b = BoxOf(f->rect);
    if (ownGround && f->master && PageSized(*f, b, vb)) continue;
    // the object as it is before its angles turn it: its own rectangle
    const Box own = f->geometry.own ? BoxOf(*f->geometry.own) : b;
    const std::string turn = TurnOf(f->geometry, own, b);
    {
      MarkupWriter g(svg);
      if (f->master)
        g.lit("<g class=\"frame master\" data-flags=\"");
      else
        g.lit("<g class=\"frame\" data-flags=\"");
      g.whole(f->flags);
      g.put('"');
      if (f->kind) {
        g.lit(" data-kind=\"");
        g.whole(*f->kind);
        g.put('"');
      }
      g.lit(">\n");
    }
    const TextTurn text = TurnedText(*f, own, b, turn);
    auto appendText = [&](const Frame &shown, std::string &out) {
      if (text.transform.empty()) {
        AppendText(shown, text.box, vb, font, tabStop, shown.isPrompt(), buffers, out);
      } else if (!shown.paragraphs.empty()) {
        // turned text is set in its box, which need not lie on the page
        // before it is turned
        Box reach = vb;
        reach.x = std::min(vb.x, text.box.x), reach.y = std::min(vb.y, text.box.y);
        reach.w = std::max(vb.right(), text.box.right()) - reach.x;
        reach.h = std::max(vb.bottom(), text.box.bottom()) - reach.y;
        out += "<g class=\"turn\"" + text.transform + ">\n";
        AppendText(shown, text.box, reach, font, tabStop, shown.isPrompt(), buffers, out);
        out += "</g>\n";
      }
    };
    // an object's shadow falls from its text too, under the whole object
    if (const ShadowStyle *sh = TextShadow(*f)) {
      std::string shadow;
      appendText(InShadowColour(*f, sh->color.value_or(kShadowGrey)), shadow);
      if (!shadow.empty()) {
        const Point off = sh->offset.value_or(Point{});
        svg += "<g class=\"shadow\" transform=\"translate(" + Num(off.x) + " " + Num(off.y) +
               ")\"" + ShadowOpacity(*sh) + ">\n" + shadow + "</g>\n";
      }
    }
    if (!IsBackground(*f, b, vb)) {
      std::string shape;
      const Rect crop = f->picture ? f->picture->crop.value_or(Rect{}) : Rect{};
      const std::optional<ShownImage> picture = ShownPicture(
          *f, doc, own.w + crop.left + crop.right, own.h + crop.top + crop.bottom, pictures.impl());
      AppendShape(*f, own, hairline, picture.has_value(), defs, shape,
                  f->master && f->placeholder == PlaceholderKind::kBackground);
      if (picture) AppendPicture(*f->picture, *picture, own, shape);
      if (!shape.empty() && !turn.empty() && !PointsAsDrawn(*f))
        shape = "<g class=\"turn\"" + turn + ">\n" + shape + "</g>\n";
      svg += shape;
    }
    if (options.outlines)
      svg += "<rect class=\"outline\" x=\"" + Num(b.x) + "\" y=\"" + Num(b.y) + "\" width=\"" +
             Num(b.w) + "\" height=\"" + Num(b.h) + "\" fill=\"none\" stroke=\"#999\"" +
             " stroke-width=\"" + Num(font / 20) + "\"/>\n";
    appendText(*f, svg);
    svg += "</g>\n";
  }
  if (!defs.text.empty()) svg += "<defs>\n" + defs.text + "</defs>\n";
  svg += "</svg>\n";
  return svg;
}

std::vector<std::string> RenderSvg(const Document &doc, const SvgOptions &options) {
  std::vector<std::string> out;
  PagePictures pictures;  // each converted once for every page
  for (size_t i = 0; i < doc.sections.size(); ++i)
    out.push_back(RenderSvgPage(doc, doc.sections[i], i + 1, options, pictures));
  return out;
}

}  // namespace sddhost
