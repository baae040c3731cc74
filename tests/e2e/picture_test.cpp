// SPDX-License-Identifier: Apache-2.0
// The pictures as a person would check them: every corpus file (and two
// made documents that push the layout) drawn by sddconv svg, rendered to PNG
// by librsvg's rsvg-convert, and checked per picture: the PNG is made, it
// has the page's stored orientation, no text line reaches outside the page,
// and every word of the text output is in the picture's text.
#include <gtest/gtest.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "process_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Height above and below the baseline, in em, of the faces the pictures'
// metrics stand for (DejaVu Sans, Liberation Sans, Serif, Mono, DejaVu Serif,
// Liberation Sans Narrow).
struct Extent {
  double ascent, descent;
};
Extent ExtentOf(sddhost::FontFace face) {
  switch (face) {
    case sddhost::FontFace::kLiberationSans:
      return {0.905, 0.212};
    case sddhost::FontFace::kLiberationSerif:
      return {0.891, 0.216};
    case sddhost::FontFace::kLiberationMono:
      return {0.833, 0.300};
    case sddhost::FontFace::kDejaVuSerif:
      return {0.93, 0.24};
    case sddhost::FontFace::kLiberationSansNarrow:
      return {0.936, 0.212};
    case sddhost::FontFace::kDejaVuSans:
      break;
  }
  return {0.93, 0.24};
}
// Drawing units a line may stand past the page (rounding of the written
// numbers, a tenth of a unit each).
constexpr double kSlack = 1.0;

using proctest::Q;
using proctest::Slurp;

// The command's exit status (-1 when it did not exit), its standard output
// into `out` when one is given.
int Shell(const std::string &cmd, std::string *out = nullptr) {
  proctest::Result r = proctest::Run(cmd);
  if (out) out->append(r.out);
  return r.status;
}

std::string Unescape(std::string s) {
  static const std::pair<const char *, const char *> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto &[from, to] : kEntities)
    for (size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, strlen(from), to);
  return s;
}

struct Line {
  double x, y, size;  // x: where the line starts, whatever its anchor
  double width;       // in drawing units, with the metrics of its faces
  std::string text;
  double ascent = 0, descent = 0;  // drawing units, the largest of its pieces'
};

struct Picture {
  double x = 0, y = 0, w = 0, h = 0;  // the view box: the page
  std::vector<Line> lines;
};

// An attribute's value in a start tag, or "" when it has none.
std::string Attribute(const std::string &tag, const std::string &name) {
  const std::regex re("[ \\n]" + name + "=\"([^\"]*)\"");
  std::smatch m;
  return std::regex_search(tag, m, re) ? m[1].str() : std::string();
}

// How a piece of text is set: inherited from its <text>, changed by a <tspan>.
struct Look {
  double size = 0;
  sddhost::FontFace face = sddhost::FontFace::kDejaVuSans;
  bool bold = false, italic = false;
  void take(const std::string &tag) {
    if (const std::string v = Attribute(tag, "font-size"); !v.empty()) size = std::stod(v);
    if (const std::string v = Attribute(tag, "font-family"); !v.empty())
      face = sddhost::FaceOfFamilyList(Unescape(v));
    if (const std::string v = Attribute(tag, "font-weight"); !v.empty()) bold = v == "bold";
    if (const std::string v = Attribute(tag, "font-style"); !v.empty()) italic = v == "italic";
  }
};

// The lines of the picture's text: each chunk (a <tspan> with an x) starts a
// line at its anchor; <tspan>s without one go on the line before.
Picture Parse(const std::string &svg) {
  Picture p;
  std::smatch m;
  static const std::regex viewBox(R"re(viewBox="([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)")re");
  if (std::regex_search(svg, m, viewBox))
    p.x = std::stod(m[1]), p.y = std::stod(m[2]), p.w = std::stod(m[3]), p.h = std::stod(m[4]);
  static const std::regex text(R"re((<text [^>]*>)(.*?)</text>)re");
  static const std::regex span(R"re((<tspan[^>]*>)([^<]*)</tspan>)re");
  for (auto t = std::sregex_iterator(svg.begin(), svg.end(), text); t != std::sregex_iterator();
       ++t) {
    const std::string head = (*t)[1], body = (*t)[2];
    if (Attribute(head, "transform").find("translate") != std::string::npos) continue;  // shadow
    Look base;
    base.take(head);
    const std::string textAnchor = Attribute(head, "text-anchor");
    std::vector<std::pair<Line, std::string>> lines;  // with each line's anchor
    for (auto s = std::sregex_iterator(body.begin(), body.end(), span); s != std::sregex_iterator();
         ++s) {
      const std::string tag = (*s)[1];
      Look look = base;
      look.take(tag);
      const std::string piece = Unescape((*s)[2]);
      const double w = sddhost::TextAdvance(piece, look.bold, look.face, look.italic) * look.size;
      const std::string x = Attribute(tag, "x");
      if (!x.empty() || lines.empty()) {
        const std::string a = Attribute(tag, "text-anchor");
        lines.push_back(
            {{x.empty() ? 0 : std::stod(x), std::stod(Attribute(tag, "y")), look.size, 0, ""},
             a.empty() ? textAnchor : a});
      }
      Line &l = lines.back().first;
      l.size = std::max(l.size, look.size);
      l.ascent = std::max(l.ascent, ExtentOf(look.face).ascent * look.size);
      l.descent = std::max(l.descent, ExtentOf(look.face).descent * look.size);
      l.width += w;
      l.text += piece;
    }
    for (auto &[l, anchor] : lines) {
      if (anchor == "middle") l.x -= l.width / 2;
      if (anchor == "end") l.x -= l.width;
      p.lines.push_back(l);
    }
  }
  return p;
}

// Width and height of a PNG, from its header.
std::pair<uint32_t, uint32_t> PngSize(const std::string &png) {
  auto be = [&](size_t at) {
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  if (png.size() < 24 || png.compare(1, 3, "PNG") != 0) return {0, 0};
  return {be(16), be(20)};
}

std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class Pictures : public proctest::DirTest {
 protected:
  Pictures() : DirTest("sddpic") {}
  void SetUp() override {
    DirTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(Shell("command -v rsvg-convert >/dev/null"), 0)
        << "rsvg-convert (librsvg2-bin, scripts/install-deps) is needed";
  }

  // Every check, on every picture of one document.
  void Check(const fs::path &doc) {
    SCOPED_TRACE(doc.string());
    const std::string conv = std::string(SDDCONV) + " ";
    std::string jsonText, text;
    ASSERT_EQ(Shell(conv + "json " + Q(doc.string()), &jsonText), 0);
    ASSERT_EQ(Shell(conv + "text --no-notes " + Q(doc.string()), &text), 0);
    const fs::path out = dir / doc.stem();
    ASSERT_EQ(Shell(conv + "svg -q " + Q(doc.string()) + " -o " + Q(out.string())), 0);
    const json j = json::parse(jsonText);
    const json &sections = j["sections"];

    // the text output, section by section (a form feed line between them)
    std::vector<std::string> texts(1);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line == "\f")
        texts.emplace_back();
      else
        texts.back() += line + "\n";
    }
    ASSERT_EQ(texts.size(), sections.size());

    for (size_t i = 0; i < sections.size(); ++i) {
      SCOPED_TRACE("picture " + std::to_string(i + 1));
      const fs::path svgPath =
          out / (doc.filename().string() + "-" + std::to_string(i + 1) + ".svg");
      const fs::path pngPath = fs::path(svgPath).replace_extension(".png");
      ASSERT_EQ(Shell("rsvg-convert -w 600 " + Q(svgPath.string()) + " -o " + Q(pngPath.string())),
                0);
      const auto [pw, ph] = PngSize(Slurp(pngPath));
      ASSERT_GT(pw, 0u);
      ASSERT_GT(ph, 0u);
      const json &page = sections[i]["page"];
      EXPECT_EQ(pw > ph, page["orientation"] == "landscape") << pw << "x" << ph;

      const Picture pic = Parse(Slurp(svgPath));
      EXPECT_EQ(pic.w, page["width"].get<double>());
      EXPECT_EQ(pic.h, page["height"].get<double>());
      std::string drawn;
      for (const Line &l : pic.lines) {
        EXPECT_GE(l.x + kSlack, pic.x) << l.text;
        EXPECT_LE(l.x + l.width, pic.x + pic.w + kSlack) << l.text;
        EXPECT_GE(l.y - l.ascent + kSlack, pic.y) << l.text;
        EXPECT_LE(l.y + l.descent, pic.y + pic.h + kSlack) << l.text;
        drawn += l.text;
      }
      // a word split over two lines still reads whole with the lines joined
      for (const std::string &w : Words(texts[i]))
        EXPECT_NE(drawn.find(w), std::string::npos) << "\"" << w << "\" is not drawn";
    }
  }
};

TEST_F(Pictures, EveryCorpusFileLooksRight) {
  const std::vector<fs::path> files = proctest::CorpusFiles(SDD_CORPUS_DIR);
  ASSERT_FALSE(files.empty());
  for (const fs::path &f : files) Check(f);
  Check(SDD_SAMPLE);
}

// Text that cannot fit as it stands: a long paragraph in a small frame at the
// page's foot, a word wider than its frame, a frame partly off the page.
TEST_F(Pictures, CrowdedFramesStayOnThePageAndKeepEveryWord) {
  std::string words;
  for (int i = 0; i < 120; ++i) words += "word" + std::to_string(i) + " ";
  const json d = {
      {"properties", {{"title", "Crowded"}}},
      {"layers", {{{"id", 1}, {"name", "LAYER_BACKGRNDOBJ"}}}},
      {"masterPages", {{{"width", 20000}, {"height", 15000}}}},
      {"pages",
       {{{"value", 1},
         {"objects",
          {{{"kind", 16}, {"rect", {1000, 13000, 6000, 14500}}, {"paragraphs", {words}}},
           {{"kind", 16},
            {"rect", {15000, 1000, 16000, 2000}},
            {"paragraphs", {"Donaudampfschifffahrtsgesellschaftskapitaen"}}},
           {{"kind", 16},
            {"rect", {18000, 7000, 26000, 9000}},
            {"paragraphs", {"off the edge"}}}}}}}}};
  const fs::path description = dir / "crowded.json", doc = dir / "crowded.sdd";
  std::ofstream(description) << d.dump();
  ASSERT_EQ(Shell(std::string(SDDMAKE) + " " + Q(description.string()) + " " + Q(doc.string())), 0);
  Check(doc);
}

}  // namespace
