// SPDX-License-Identifier: Apache-2.0
// The SVG page drawn from the decoded look: fonts and their fallbacks, runs
// in their looks, paragraphs' alignment, indents and spacing, the frame's
// anchoring, and objects' lines, fills, arrowheads and shadows. Documents
// are built in code, as the collector would hold them.
#include <gtest/gtest.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "svg_fonts.h"
#include "testing/picture_builder.h"

using namespace sddhost;

namespace {

size_t Count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

Document Deck(std::vector<Frame> frames) {
  Document d;
  d.path = "look.sdd";
  d.extended = true;
  Section s;
  s.pageSize = PageSize{28000, 21000, true};
  s.frames = std::move(frames);
  d.sections.push_back(std::move(s));
  return d;
}

std::string Svg(const Document &d) { return RenderSvgPage(d, d.sections[0], 1); }

TextStyle Font(const char *name, uint32_t size) {
  TextStyle t;
  t.font = name;
  t.size = size;
  return t;
}

Frame TextFrame(Rect r, std::vector<std::pair<std::string, TextStyle>> runs,
                ParagraphStyle::Align align = ParagraphStyle::Align::kLeft) {
  Frame f{r, 256, {}};
  f.kind = 16;
  ParagraphStyle p;
  p.align = align;
  std::string text;
  for (auto &[t, style] : runs) {
    text += t;
    p.runs.push_back({t, style});
  }
  f.paragraphs.push_back(text);
  f.styles.push_back(p);
  return f;
}

TEST(SvgFonts, StoredNamesFallBackToAFaceOfTheirMetrics) {
  struct Case {
    std::optional<std::string> name;
    std::optional<uint32_t> family, pitch;
    FontFace face;
    const char *list;
  } cases[] = {
      {"Times New Roman",
       {},
       {},
       FontFace::kLiberationSerif,
       "'Times New Roman', 'Liberation Serif', serif"},
      {"Arial", 5, {}, FontFace::kLiberationSans, "'Arial', 'Liberation Sans', sans-serif"},
      {"Courier New",
       {},
       {},
       FontFace::kLiberationMono,
       "'Courier New', 'Liberation Mono', monospace"},
      {"Tahoma", {}, {}, FontFace::kDejaVuSans, "'Tahoma', 'DejaVu Sans', sans-serif"},
      {"Arial Narrow",
       5,
       {},
       FontFace::kLiberationSansNarrow,
       "'Arial Narrow', 'Liberation Sans Narrow', sans-serif"},
      // names fontconfig does not know are its default face whatever their
      // class, DejaVu Sans Mono at a fixed pitch (so the suite drew copies of
      // testField.sda naming "Qwerty Roman", "Qwerty Sans", "Qwerty Mono")
      {"Baskerville Old",
       3,
       {},
       FontFace::kDejaVuSans,
       "'Baskerville Old', 'DejaVu Sans', sans-serif"},
      {"Gill Sans", 5, {}, FontFace::kDejaVuSans, "'Gill Sans', 'DejaVu Sans', sans-serif"},
      {"Typewriter", 0, 1, FontFace::kLiberationMono,
       "'Typewriter', 'DejaVu Sans Mono', monospace"},
      {"Lucida Console",
       2,
       {},
       FontFace::kDejaVuSans,
       "'Lucida Console', 'DejaVu Sans', sans-serif"},
      // fontconfig's serif stand-ins, and a URW face by Liberation's widths
      {"Georgia", 3, {}, FontFace::kDejaVuSerif, "'Georgia', 'DejaVu Serif', serif"},
      {"Zapf Chancery",
       4,
       {},
       FontFace::kLiberationSerif,
       "'Zapf Chancery', 'Liberation Serif', serif"},
      // no name: today's face; a name that is all quotes and controls: none
      {{}, {}, {}, FontFace::kDejaVuSans, "DejaVu Sans, sans-serif"},
      {"\"'\\\x01", 3, {}, FontFace::kLiberationSerif, "'Liberation Serif', serif"},
      // alternatives as stored, each in the list, the first known one's metrics
      {"Times New Roman;Times",
       3,
       {},
       FontFace::kLiberationSerif,
       "'Times New Roman', 'Times', 'Liberation Serif', serif"},
      {"Fancy;Arial;Fancy",
       {},
       {},
       FontFace::kLiberationSans,
       "'Fancy', 'Arial', 'Liberation Sans', sans-serif"},
      {"  O'Brien, Sans  ",
       {},
       {},
       FontFace::kDejaVuSans,
       "'OBrien Sans', 'DejaVu Sans', sans-serif"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name.value_or("(none)"));
    const FontChoice f = ChooseFont(c.name, c.family, c.pitch);
    EXPECT_EQ(f.face, c.face);
    EXPECT_EQ(f.family, c.list);
    EXPECT_EQ(FaceOfFamilyList(f.family), c.face);
  }
}

TEST(SvgFonts, WidthsAreEachFacesOwn) {
  // "Hello" in 1/2048 em: Liberation Serif 1479+909+569+569+1024, Sans 1479+1139+455+455+1139
  EXPECT_NEAR(TextAdvance("Hello", false, FontFace::kLiberationSerif) * 2048, 4550, 1);
  EXPECT_NEAR(TextAdvance("Hello", false, FontFace::kLiberationSans) * 2048, 4667, 1);
  EXPECT_NEAR(TextAdvance("iiii", false, FontFace::kLiberationMono) * 2048, 4 * 1229, 1);
  // Liberation Sans Narrow: 1212+934+373+373+934
  EXPECT_NEAR(TextAdvance("Hello", false, FontFace::kLiberationSansNarrow) * 2048, 3826, 1);
  EXPECT_GT(TextAdvance("Hello", true, FontFace::kLiberationSerif),
            TextAdvance("Hello", false, FontFace::kLiberationSerif));
}

TEST(SvgLook, RunsKeepTheirLooksInOneLineAnchoredByTheAlignment) {
  TextStyle italicRed = Font("Times New Roman", 800);
  italicRed.posture = 2;
  italicRed.color = 0xFF0000;
  italicRed.underline = 1;
  TextStyle bold = Font("Times New Roman", 800);
  bold.weight = 8;
  const std::string svg = Svg(
      Deck({TextFrame({2000, 2000, 26000, 5000}, {{"Freundliche ", bold}, {"Grüsse", italicRed}},
                      ParagraphStyle::Align::kCenter)}));
  EXPECT_NE(svg.find("font-family=\"&apos;Times New Roman&apos;, &apos;Liberation Serif&apos;, "
                     "serif\" font-size=\"800\" font-weight=\"bold\" text-anchor=\"middle\""),
            std::string::npos)
      << svg;
  // the line starts at the frame's centre (2000 + 250 + 23500 / 2); the second
  // run follows the first in the same chunk
  EXPECT_NE(svg.find("<tspan x=\"14000\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<tspan font-weight=\"normal\" font-style=\"italic\" "
                     "text-decoration=\"underline\" fill=\"#FF0000\">Grüsse</tspan>"),
            std::string::npos)
      << svg;
}

TEST(SvgLook, TextTheRunsDoNotHoldIsDrawnOnceInTheLookBesideIt) {
  // the host put a file name into a field: the paragraph holds it, the runs
  // do not
  TextStyle red = Font("Arial", 500);
  red.color = 0xFF0000;
  Frame f = TextFrame({0, 0, 20000, 2000}, {{"File: ", Font("Arial", 500)}, {" end", red}});
  f.paragraphs[0] = "File: deck.sdd end";
  const std::string svg = Svg(Deck({f}));
  EXPECT_NE(svg.find(">File: deck.sdd</tspan><tspan fill=\"#FF0000\"> end</tspan>"),
            std::string::npos)
      << svg;
  EXPECT_EQ(Count(svg, "deck.sdd"), 1u);
}

TEST(SvgLook, AnEmptyParagraphIsAsHighAsTheDrawingsDefaultCharacters) {
  Frame f = TextFrame({0, 0, 20000, 10000}, {{"A", Font("Times New Roman", 400)}});
  for (const char *text : {"", "B"}) {
    ParagraphStyle p;
    p.runs.push_back({text, Font("Times New Roman", 400)});
    f.paragraphs.push_back(text);
    f.styles.push_back(p);
  }
  const std::string svg = Svg(Deck({f}));
  // Liberation Serif pitches (1825 + 443) / 2048 em: "A" 442.97 at 400, the
  // empty line 936.87 at 846 (not 400); each baseline the ascent (356.45)
  // below its line's top, inside the insets of a frame that stores none (250,
  // 125); the empty line draws nothing
  EXPECT_NE(svg.find("<tspan x=\"250\" y=\"481.4\">A</tspan>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<tspan x=\"250\" y=\"1861.3\">B</tspan>"), std::string::npos) << svg;
  EXPECT_EQ(Count(svg, "<text "), 2u);
}

TEST(SvgLook, TextWrapsAtTheFrameWidthInItsStoredSize) {
  const std::string words = "one two three four five six seven eight nine ten eleven twelve";
  const std::string svg =
      Svg(Deck({TextFrame({1000, 1000, 9000, 3000}, {{words, Font("Arial", 600)}})}));
  // each line no wider than the frame less its insets (8000 - 500), and the
  // size stays as stored however many lines it takes
  const std::regex span(R"re(<tspan x="([\d.]+)" y="([\d.]+)">([^<]*)</tspan>)re");
  size_t lines = 0;
  std::string joined;
  for (auto m = std::sregex_iterator(svg.begin(), svg.end(), span); m != std::sregex_iterator();
       ++m, ++lines) {
    EXPECT_EQ(std::stod((*m)[1]), 1250);
    EXPECT_LE(TextAdvance((*m)[3].str(), false, FontFace::kLiberationSans) * 600, 7500 + 1);
    joined += (*m)[3].str() + " ";
  }
  EXPECT_EQ(lines, 3u) << svg;
  EXPECT_EQ(Count(svg, "font-size=\"600\""), 1u);
  EXPECT_NE(joined.find("ten eleven"), std::string::npos);
}

TEST(SvgLook, TextWrapsAlikeInEveryLookWhateverFramesShareItsPage) {
  // more faces and sizes than a page keeps measured, each look twice in
  // turn: a frame's markup is what it is on a page of its own, and each
  // line fits the frame as its characters' advances add up
  const std::string words =
      "one!two ~three four \xC3\xBC"
      "five six seven~ eight nine ten eleven";
  struct Case {
    const char *font;
    uint32_t size;
    bool bold;
    FontFace face;
  } cases[] = {
      {"Arial", 600, false, FontFace::kLiberationSans},
      {"Arial", 700, false, FontFace::kLiberationSans},
      {"Arial", 600, true, FontFace::kLiberationSans},
      {"Times New Roman", 600, false, FontFace::kLiberationSerif},
      {"Courier New", 500, false, FontFace::kLiberationMono},
      {"Times New Roman", 750, true, FontFace::kLiberationSerif},
  };
  const auto frameOf = [&](const Case &c, int32_t top) {
    TextStyle style = Font(c.font, c.size);
    if (c.bold) style.weight = 8;
    return TextFrame({1000, top, 9000, top + 1500}, {{words, style}});
  };
  const auto blocks = [](const std::string &svg) {
    std::vector<std::string> out;
    for (size_t at = svg.find("<g class=\"frame\""); at != std::string::npos;
         at = svg.find("<g class=\"frame\"", at + 1))
      out.push_back(svg.substr(at, svg.find("</g>\n", at) - at));
    return out;
  };
  std::vector<Frame> frames;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(cases); ++i)
      frames.push_back(
          frameOf(cases[i], static_cast<int32_t>(1000 + 1500 * (round * std::size(cases) + i))));
  const std::vector<std::string> shared = blocks(Svg(Deck(frames)));
  ASSERT_EQ(shared.size(), frames.size());
  const std::regex span(R"re(<tspan x="[\d.]+" y="[\d.]+">([^<]*)</tspan>)re");
  for (size_t k = 0; k < frames.size(); ++k) {
    const Case &c = cases[k % std::size(cases)];
    SCOPED_TRACE(std::string(c.font) + " " + std::to_string(c.size) + (c.bold ? " bold" : ""));
    const std::vector<std::string> alone = blocks(Svg(Deck({frames[k]})));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(shared[k], alone[0]);
    size_t lines = 0;
    for (auto m = std::sregex_iterator(alone[0].begin(), alone[0].end(), span);
         m != std::sregex_iterator(); ++m, ++lines)
      EXPECT_LE(TextAdvance((*m)[1].str(), c.bold, c.face) * c.size, 7500 + 1) << (*m)[1];
    EXPECT_GE(lines, 2u) << alone[0];
  }
}

TEST(SvgLook, TextOfNoStoredSizeShrinksStepByStepUntilItsLinesFitTheFrame) {
  // paragraphs without runs take the page's default size (a 45th of its
  // longer side) and lines 1.2 of it apart; a frame too low for them sets
  // them a tenth smaller at each step, at the first step that fits. A
  // paragraph too wide for its line at a size is at least two lines there.
  const double size = 28000.0 / 45;
  struct Case {
    std::vector<std::string> paragraphs;
    int32_t width, height;
  } cases[] = {
      {{"One", "Two", "Three"}, 8000, 1500},
      {{"Alone"}, 8000, 700},
      {{"The quick brown fox jumps over the lazy dog once again", "Two", "Three"}, 10000, 2500},
      {{"Wide enough to break on its own line", "x", "y", "z"}, 6000, 3500},
  };
  const std::regex sized(R"re(font-size="([\d.]+)")re");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.paragraphs.front());
    Frame f{{1000, 1000, 1000 + c.width, 1000 + c.height}, 256, {}};
    f.kind = 16;
    f.paragraphs = c.paragraphs;
    const std::string svg = Svg(Deck({f}));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, sized)) << svg;
    const double shown = std::stod(m[1]);
    const double steps = std::log(shown / size) / std::log(0.9);
    EXPECT_NEAR(steps, std::round(steps), 0.01) << shown;
    EXPECT_GE(std::round(steps), 1) << "the frame holds the text at its size";
    const double pad = std::min(125.0, c.height / 8.0);
    const double room = c.height - 2 * pad;
    const double across = c.width - 2 * std::min(250.0, c.width / 8.0);
    const auto leastHeight = [&](double at) {
      double lines = 0;
      for (const std::string &p : c.paragraphs)
        lines += TextAdvance(p, false) * at > across ? 2 : 1;
      return lines * 1.2 * at;
    };
    const size_t lines = Count(svg, "<tspan x=");
    EXPECT_LE(static_cast<double>(lines) * 1.2 * shown, room + 1) << svg;
    EXPECT_GT(leastHeight(shown / 0.9), room) << svg;
    EXPECT_GE(lines, c.paragraphs.size());
  }
}

TEST(SvgLook, IndentsSpacingAndTheVerticalAnchorPlaceTheLines) {
  Frame f = TextFrame({0, 0, 20000, 10000}, {{"Indented", Font("Arial", 1000)}});
  f.styles[0].leftIndent = 1000;
  f.styles[0].firstLineIndent = 500;
  f.styles[0].spaceAbove = 300;
  f.styles[0].lineSpacing = ParagraphStyle::LineSpacing{0, 1, 0, 200, 0};  // 200 %
  f.style.emplace().textFrame.emplace();
  f.style->textFrame->verticalAnchor = 2;  // bottom
  f.style->textFrame->insetLeft = 100;
  f.style->textFrame->insetBottom = 100;
  f.kind = 3;  // a rectangle's text keeps the distances its look stores
  const std::string svg = Svg(Deck({f}));
  // x: inset 100 + left indent 1000 + first line 500. One line of Liberation
  // Sans 1000 high pitches (1854 + 434) / 2048 * 1000 at 200 %: 2234.4; with
  // the 300 above, the paragraph ends at the bottom inset, so the line's top
  // is at 10000 - 100 - 2234.4 and its baseline the ascent (905.3) below it
  EXPECT_NE(svg.find("<tspan x=\"1600\" y=\"8570.9\">Indented</tspan>"), std::string::npos) << svg;
  // a text object's rectangle is its text's own: no distances (the suite
  // drew go-oox-5.sdd's labels so, storing 250 or 1,000)
  f.kind = 16;
  const std::string text = Svg(Deck({f}));
  EXPECT_NE(text.find("<tspan x=\"1500\" y=\"8670.9\">Indented</tspan>"), std::string::npos)
      << text;
}

TEST(SvgLook, LinesArePitchedByTheFaceTheStoredNameResolvesTo) {
  // Times, Helvetica and Courier resolve to the URW faces, an em from ascent
  // to descent (the suite's baselines of Elternabend1998.sdd's "times" sit
  // so); the names Liberation stands for keep its taller lines
  struct Case {
    const char *name;
    bool italic;
    double baseline, pitch;  // at 1000 units
  } cases[] = {
      {"Times New Roman", false, 891.1, 1107.4},
      {"Arial", false, 905.3, 1117.2},
      {"times", false, 683, 1000},
      {"Times", true, 683, 1000},
      {"Helvetica", false, 729, 1000},
      {"Helvetica", true, 900, 1150},
      {"Courier", false, 603, 1000},
      {"Courier New", false, 832.5, 1132.8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.italic ? " italic" : ""));
    TextStyle st = Font(c.name, 1000);
    st.posture = c.italic ? 1 : 0;
    Frame f = TextFrame({0, 0, 20000, 10000}, {{"One", st}});
    f.paragraphs.push_back("Two");
    f.styles.push_back(f.styles[0]);
    f.styles[1].runs[0].text = "Two";
    f.style.emplace().textFrame.emplace();  // no insets stored: none
    const std::string svg = Svg(Deck({f}));
    const std::regex span(R"re(<tspan x="0" y="([\d.]+)">(One|Two)</tspan>)re");
    std::vector<double> ys;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), span); m != std::sregex_iterator();
         ++m)
      ys.push_back(std::stod((*m)[1]));
    ASSERT_EQ(ys.size(), 2u) << svg;
    EXPECT_NEAR(ys[0], c.baseline, 0.06);
    EXPECT_NEAR(ys[1] - ys[0], c.pitch, 0.11);
  }
}

TEST(SvgLook, TabsStopEveryHalfInchAsTheSuiteSetsThemAndPlainPicturesKeepTheirs) {
  // "A" is 667/1000 em of Arial (DejaVu Sans: 1401/2048) wide: one fits
  // before the first stop, four run past it to the second; the suite's stops
  // are 1270 apart whatever the drawing's model stores (1250 and 2500 drew
  // alike), the plain picture's 1250 as always
  struct Case {
    const char *text;
    bool extended;
    double stop;  // from the line's start to the run behind the tab
  } cases[] = {
      {"A\tB", true, 1270},
      {"AAAA\tB", true, 2540},
      {"A\tB", false, 1250},
      {"AAAA\tB", false, 2500},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.extended ? " extended" : " plain"));
    Frame f = TextFrame({0, 0, 20000, 5000}, {{c.text, Font("Arial", 500)}});
    f.style.emplace().textFrame.emplace();  // no insets
    Document d = Deck({f});
    if (!c.extended) {
      // as a plain document holds it: the text alone
      d.extended = false;
      d.sections[0].frames[0].styles.clear();
      d.sections[0].frames[0].style.reset();
    }
    const std::string svg = Svg(d);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        svg, m, std::regex(R"re(<tspan x="([\d.]+)" y="[\d.]+">A+</tspan><tspan x="([\d.]+)")re")))
        << svg;
    EXPECT_EQ(std::stod(m[2]) - std::stod(m[1]), c.stop) << svg;
  }
}

TEST(SvgLook, ProportionalSpacingUnderAWholeSetsTheBaselineAtFourFifthsOfThePitch) {
  // Arial at 1000: a line of (1854 + 434) / 2048 * 1000 = 1117.2, the
  // ascent 905.3. Under 100 % the baseline sits at 0.8 of the new pitch
  // (go-oox-5.sdd's lines at 93 %, as the suite sets them), over it as the
  // font puts it
  struct Case {
    uint32_t percent;
    double baseline, pitch;
  } cases[] = {{100, 905.3, 1117.2}, {93, 831.2, 1039.0}, {50, 446.9, 558.6}, {150, 905.3, 1675.8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.percent);
    Frame f = TextFrame({0, 0, 20000, 10000}, {{"One\nTwo", Font("Arial", 1000)}});
    f.styles[0].lineSpacing = ParagraphStyle::LineSpacing{0, 1, 0, c.percent, 0};
    f.style.emplace().textFrame.emplace();
    const std::string svg = Svg(Deck({f}));
    const std::regex span(R"re(<tspan x="0" y="([\d.]+)">(One|Two)</tspan>)re");
    std::vector<double> ys;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), span); m != std::sregex_iterator();
         ++m)
      ys.push_back(std::stod((*m)[1]));
    ASSERT_EQ(ys.size(), 2u) << svg;
    EXPECT_NEAR(ys[0], c.baseline, 0.06);
    EXPECT_NEAR(ys[1] - ys[0], c.pitch, 0.11);
  }
}

TEST(SvgLook, JustifiedLinesAreSpreadToTheirWidthButTheLastAndThoseABreakEnds) {
  // the suite spreads every line of a justified paragraph over the frame's
  // width but its last and one a line break ends (a copy of Bevoelkerung.sdd
  // with its paragraphs justified drew so)
  const std::string words = "one two three four five six seven eight nine ten";
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "a break after four" : "wrapped");
    std::string text = words;
    if (broken) text.replace(text.find(" five"), 1, "\n");
    Frame f = TextFrame({0, 0, 6000, 5000}, {{text, Font("Arial", 500)}},
                        ParagraphStyle::Align::kJustify);
    f.style.emplace().textFrame.emplace();  // no insets: lines 6000 wide
    const std::string svg = Svg(Deck({f}));
    const std::regex span(R"re(<tspan x="([\d.]+)" y="([\d.]+)">([^<]*)</tspan>)re");
    std::vector<std::vector<std::pair<double, std::string>>> lines;
    std::string lastY;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), span); m != std::sregex_iterator();
         ++m) {
      if ((*m)[2].str() != lastY) lines.emplace_back(), lastY = (*m)[2].str();
      lines.back().emplace_back(std::stod((*m)[1]), (*m)[3].str());
    }
    ASSERT_GE(lines.size(), 2u) << svg;
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto &l = lines[i];
      std::string joined;
      for (const auto &[x, t] : l) joined += t;
      const bool last = i + 1 == lines.size();
      const bool beforeBreak = broken && joined.find("four") != std::string::npos;
      SCOPED_TRACE(joined);
      EXPECT_EQ(l.front().first, 0);
      if (last || beforeBreak) {
        EXPECT_EQ(l.size(), 1u);  // as set: one run from the line's start
        continue;
      }
      // spread: each word at its own x, the last ending at the line's end
      ASSERT_GT(l.size(), 1u);
      std::string end = l.back().second;
      end.erase(end.find_last_not_of(' ') + 1);
      EXPECT_NEAR(l.back().first + TextAdvance(end, false, FontFace::kLiberationSans) * 500, 6000,
                  0.2);
      for (size_t k = 1; k < l.size(); ++k) EXPECT_GT(l[k].first, l[k - 1].first);
    }
  }
}

Frame Box(uint32_t kind, Rect r) {
  Frame f{r, 2048, {}};
  f.kind = kind;
  f.style.emplace();
  return f;
}

TEST(SvgLook, ObjectsDrawTheirLinesFillsAndShadows) {
  Frame none = Box(3, {1000, 1000, 5000, 5000});
  none.style->line.emplace().style = 0;
  none.style->fill.emplace().style = 0;  // nothing to draw
  Frame gradient = Box(3, {6000, 1000, 10000, 5000});
  gradient.style->line.emplace().style = 0;
  gradient.style->fill.emplace().style = 2;
  gradient.style->fill->gradient = FillStyle::Gradient{0, 0x0000FF, 0xFFFFFF, 900, 20, 0, 0};
  gradient.style->shadow = ShadowStyle{true, 0x808080, Point{200, 300}, 50};
  Frame radial = Box(3, {11000, 1000, 15000, 5000});
  radial.style->fill.emplace().style = 2;
  radial.style->fill->gradient = FillStyle::Gradient{2, 0xFF0000, 0x00FF00, 0, 0, 50, 50};
  Frame hatch = Box(3, {16000, 1000, 20000, 5000});
  hatch.style->fill.emplace().style = 3;
  hatch.style->fill->hatch = FillStyle::Hatch{1, 0x123456, 200, 450};
  Frame solid = Box(3, {21000, 1000, 25000, 5000});
  solid.style->fill.emplace().style = 1;
  solid.style->fill->color = 0x99CCFF;
  solid.style->fill->transparency = 25;
  solid.style->line.emplace().width = 50;
  solid.style->line->color = 0x336699;
  const std::string svg = Svg(Deck({none, gradient, radial, hatch, solid}));
  EXPECT_EQ(Count(svg, "class=\"shape\""), 4u) << svg;
  EXPECT_EQ(svg.find("x=\"1000\" y=\"1000\""), std::string::npos);
  // a linear gradient turned 90 degrees runs from the left to the right,
  // the first colour kept for the border's 20 %
  EXPECT_NE(svg.find("<linearGradient id=\"g1\" x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">"
                     "<stop offset=\"20%\" stop-color=\"#0000FF\"/>"
                     "<stop offset=\"100%\" stop-color=\"#FFFFFF\"/></linearGradient>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("fill=\"url(#g1)\" stroke=\"none\""), std::string::npos);
  EXPECT_NE(svg.find("transform=\"translate(200 300)\" fill=\"#808080\" "
                     "stroke=\"none\" opacity=\"0.5\""),
            std::string::npos)
      << svg;
  EXPECT_LT(svg.find("class=\"shadow\""), svg.find("fill=\"url(#g1)\""));
  // a radial one is drawn as the suite draws it: changing from the top down
  EXPECT_NE(svg.find("<linearGradient id=\"g2\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
                     "<stop offset=\"0%\" stop-color=\"#FF0000\"/>"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<pattern id=\"h3\" patternUnits=\"userSpaceOnUse\" width=\"200\" "
                     "height=\"200\" patternTransform=\"rotate(-45)\">"),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("fill=\"#99CCFF\" fill-opacity=\"0.75\" stroke=\"#336699\" "
                     "stroke-width=\"50\""),
            std::string::npos)
      << svg;
  EXPECT_EQ(Count(svg, "<defs>"), 1u);
}

// Fills as the office suite draws them: every gradient kind changes along
// its angle from corner to opposite corner of the box, stripes square to the
// angle on the page (here a box twice as wide as high), whatever its centre
// and intensities; a fill whose item is missing takes the default gradient;
// hatch lines too close to be told apart are their colour all over.
TEST(SvgLook, GradientsAndHatchesAreDrawnAsTheSuiteDrawsThem) {
  struct Case {
    const char *what;
    uint32_t style;
    std::optional<FillStyle::Gradient> gradient;
    std::optional<FillStyle::Hatch> hatch;
    std::string expect;
  };
  using G = FillStyle::Gradient;
  const Case cases[] = {
      {"45 degrees",
       2,
       G{0, 0xFF0000, 0x00FF00, 450, 0, 50, 50},
       {},
       "fill=\"url(#g1)\"|<linearGradient id=\"g1\" x1=\"0\" y1=\"0\" x2=\"1.2\" y2=\"0.6\">"
       "<stop offset=\"0%\" stop-color=\"#FF0000\"/><stop offset=\"100%\" "
       "stop-color=\"#00FF00\"/>"},
      {"135 degrees, from the lower left",
       2,
       G{0, 0xFF0000, 0x00FF00, 1350, 0, 50, 50},
       {},
       "x1=\"0\" y1=\"1\" x2=\"1.2\" y2=\"0.4\""},
      {"270 degrees, from the right",
       2,
       G{0, 0xFF0000, 0x00FF00, 2700, 0, 50, 50},
       {},
       "x1=\"1\" y1=\"0\" x2=\"0\" y2=\"0\""},
      {"a radial one off centre, dimmed, with a border",
       2,
       G{2, 0x112233, 0x445566, 0, 30, 20, 80, 50, 10, 4},
       {},
       "x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\"><stop offset=\"30%\" stop-color=\"#112233\"/>"
       "<stop offset=\"100%\" stop-color=\"#445566\"/>"},
      {"an axial one",
       2,
       G{1, 0x112233, 0x445566, 900, 0, 50, 50},
       {},
       "x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\"><stop offset=\"0%\" stop-color=\"#112233\"/>"
       "<stop offset=\"100%\" stop-color=\"#445566\"/></linearGradient>"},
      {"no gradient item",
       2,
       {},
       {},
       "<stop offset=\"0%\" stop-color=\"#000000\"/><stop offset=\"100%\" "
       "stop-color=\"#FFFFFF\"/>"},
      {"hatch lines 200 apart",
       3,
       {},
       FillStyle::Hatch{0, 0x123456, 200, 0},
       "fill=\"url(#h1)\"|width=\"200\" height=\"200\" patternTransform=\"rotate(0)\">"
       "<line x1=\"0\" y1=\"0\" x2=\"200\" y2=\"0\" stroke=\"#123456\" "
       "stroke-width=\"56\"/></pattern>"},
      {"hatch lines closer than their width",
       3,
       {},
       FillStyle::Hatch{1, 0x123456, 50, 0},
       "fill=\"#123456\""},
      {"double hatch lines under three widths apart: their colour at what they cover",
       3,
       {},
       FillStyle::Hatch{1, 0x123456, 100, 0},
       "fill=\"#123456\" fill-opacity=\"0.806\""},
      {"no hatch item", 3, {}, {}, "fill=\"#3465A4\""},
      {"hatch lines no distance apart",
       3,
       {},
       FillStyle::Hatch{0, 0x123456, 0, 0},
       "fill=\"#3465A4\""},
  };
  for (const Case &c : cases) {
    Frame f = Box(3, {1000, 1000, 5000, 3000});
    f.style->line.emplace().style = 0;
    f.style->fill.emplace().style = c.style;
    f.style->fill->gradient = c.gradient;
    f.style->fill->hatch = c.hatch;
    const std::string svg = Svg(Deck({f}));
    for (size_t at = 0, bar; at <= c.expect.size(); at = bar + 1) {
      bar = std::min(c.expect.find('|', at), c.expect.size());
      EXPECT_NE(svg.find(c.expect.substr(at, bar - at)), std::string::npos) << c.what << "\n"
                                                                            << svg;
    }
    EXPECT_EQ(svg.find("radialGradient"), std::string::npos) << c.what;
  }
}

// A shadow is what its shape paints, in the shadow's colour: an unfilled
// shape's is its line alone, as wide (and dashed) as the line.
TEST(SvgLook, AShadowPaintsWhatItsShapePaints) {
  struct Case {
    const char *what;
    uint32_t fill, line;
    std::string shadow;
  };
  const Case cases[] = {
      {"filled, no line", 1, 0, "fill=\"#404040\" stroke=\"none\"/>"},
      {"a line, unfilled", 0, 1, "fill=\"none\" stroke=\"#404040\" stroke-width=\"120\"/>"},
      {"filled, a dashed line", 1, 2,
       "fill=\"#404040\" stroke=\"#404040\" stroke-width=\"120\" "
       "stroke-dasharray=\"500 200\"/>"},
  };
  for (const Case &c : cases) {
    Frame f = Box(3, {1000, 1000, 5000, 3000});
    f.style->fill.emplace().style = c.fill;
    f.style->fill->color = 0x99CCFF;
    LineStyle &ls = f.style->line.emplace();
    ls.style = c.line;
    ls.width = 120;
    ls.dash = LineStyle::Dash{0, 0, 0, 1, 500, 200};
    f.style->shadow = ShadowStyle{true, 0x404040, Point{300, 200}, {}};
    const std::string svg = Svg(Deck({f}));
    EXPECT_NE(svg.find("class=\"shadow\" x=\"1000\" y=\"1000\" width=\"4000\" height=\"2000\" "
                       "transform=\"translate(300 200)\" " +
                       c.shadow),
              std::string::npos)
        << c.what << "\n"
        << svg;
  }
}

// An object's shadow falls from its text too: the text again in the
// shadow's colour, moved by its offset, under the object (so a filled
// object's shadow of text shows only past its edge), as the suite draws it.
TEST(SvgLook, AnObjectsShadowFallsFromItsTextToo) {
  TextStyle red = Font("Arial", 600);
  red.color = 0xFF0000;
  Frame f = TextFrame({1000, 1000, 9000, 3000}, {{"Shadowed", red}});
  f.kind = 3;  // a rectangle with text, whose fill is drawn
  f.style.emplace().shadow = ShadowStyle{true, 0x404040, Point{300, 200}, 40};
  f.style->fill.emplace().style = 1;
  f.style->fill->color = 0xFFFF00;
  const std::string svg = Svg(Deck({f}));
  const size_t shadow =
      svg.find("<g class=\"shadow\" transform=\"translate(300 200)\" opacity=\"0.6\">");
  ASSERT_NE(shadow, std::string::npos) << svg;
  const size_t end = svg.find("</g>", shadow);
  const std::string cast = svg.substr(shadow, end - shadow);
  EXPECT_NE(cast.find("fill=\"#404040\""), std::string::npos) << cast;
  EXPECT_EQ(cast.find("#FF0000"), std::string::npos) << cast;
  EXPECT_NE(cast.find(">Shadowed</tspan>"), std::string::npos) << cast;
  // under the object's own shadow, fill and text
  EXPECT_LT(shadow, svg.find("class=\"shadow\" x="));
  EXPECT_LT(svg.find("fill=\"#FFFF00\""), svg.find("fill=\"#FF0000\""));
  EXPECT_EQ(Count(svg, ">Shadowed</tspan>"), 2u);
  // without a shadow, or as an empty placeholder's prompt: the text once
  f.style->shadow->on = false;
  EXPECT_EQ(Count(Svg(Deck({f})), ">Shadowed</tspan>"), 1u);
}

// A text, title or outline frame draws its line where its look has one,
// never its fill, as the suite draws them; a rectangle draws both.
TEST(SvgLook, TextFramesDrawTheirLineNotTheirFill) {
  struct Case {
    uint32_t kind;
    std::optional<uint32_t> line;
    const char *shape;  // the rectangle's paint, or "" for none drawn
  };
  const Case cases[] = {
      {16, 1, "fill=\"none\" stroke=\"#000000\" stroke-width=\"28\""},
      {20, 1, "fill=\"none\" stroke=\"#000000\" stroke-width=\"28\""},
      {21, 2, "fill=\"none\" stroke=\"#000000\" stroke-width=\"28\""},
      {16, 0, ""},
      {20, {}, ""},
      {3, 1, "fill=\"#FFFF00\" stroke=\"#000000\" stroke-width=\"28\""},
  };
  for (const Case &c : cases) {
    Frame f = TextFrame({1000, 1000, 9000, 3000}, {{"Framed", Font("Arial", 600)}});
    f.kind = c.kind;
    f.style.emplace().fill.emplace().style = 1;
    f.style->fill->color = 0xFFFF00;
    if (c.line) f.style->line.emplace().style = *c.line;
    const std::string svg = Svg(Deck({f}));
    const size_t rect = svg.find("<rect class=\"shape\" x=\"1000\" y=\"1000\" width=\"8000\"");
    if (*c.shape == 0) {
      EXPECT_EQ(rect, std::string::npos) << c.kind << "\n" << svg;
    } else {
      ASSERT_NE(rect, std::string::npos) << c.kind << "\n" << svg;
      EXPECT_EQ(svg.substr(svg.find(" fill=", rect), std::strlen(c.shape) + 1),
                std::string(" ") + c.shape)
          << c.kind << "\n"
          << svg;
    }
  }
}

TEST(SvgLook, ShapesAreDrawnAsWhatTheyAre) {
  Frame ellipse = Box(4, {1000, 1000, 5000, 3000});
  Frame sector = Box(5, {6000, 1000, 10000, 5000});
  // the frame bounds the part drawn: a quarter (three o'clock to twelve) with
  // its centre at the frame's lower left, the right half of an ellipse
  // twice as high as it is wide
  sector.geometry.arc = Arc{5, 0, 9000};
  Frame arc = Box(6, {6000, 1000, 10000, 5000});
  arc.geometry.arc = Arc{6, 27000, 9000};  // the right half, counter-clockwise
  Frame curve = Box(10, {0, 0, 10000, 10000});
  curve.geometry.polygons.push_back(
      {{{1000, 8000, 0}, {2000, 6000, 2}, {4000, 6000, 2}, {5000, 8000, 0}, {6000, 9000, 0}},
       false,
       true});
  Frame polygon = Box(8, {0, 0, 10000, 10000});
  polygon.geometry.polygons.push_back({{{100, 100, 0}, {900, 100, 0}, {500, 900, 0}}, true, false});
  // a measure line: the line between its end points, as the office suite
  // draws it; a caption: its tail, open, the suite drawing nothing else of it
  Frame measure = Box(29, {12000, 1000, 20000, 3000});
  measure.geometry.measure = Geometry::Measure{{12000, 2500}, {20000, 1500}, false};
  Frame caption = Box(25, {12000, 5000, 20000, 9000});
  caption.geometry.polygons.push_back(
      {{{12000, 5000, 0}, {16000, 5000, 0}, {16000, 7000, 0}, {19000, 9000, 0}}, false, false});
  const std::string svg = Svg(Deck({ellipse, sector, arc, curve, polygon, measure, caption}));
  EXPECT_NE(svg.find("<ellipse class=\"shape\" cx=\"3000\" cy=\"2000\" rx=\"2000\" ry=\"1000\""),
            std::string::npos)
      << svg;
  EXPECT_NE(
      svg.find(
          "<path class=\"shape\" d=\"M 6000 5000 L 10000 5000 A 4000 4000 0 0 0 6000 1000 Z\""),
      std::string::npos)
      << svg;
  EXPECT_NE(svg.find("d=\"M 6000 5000 A 4000 2000 0 0 0 6000 1000\" fill=\"none\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("d=\"M 1000 8000 C 2000 6000 4000 6000 5000 8000 L 6000 9000\" fill=\"none\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("d=\"M 100 100 L 900 100 L 500 900 Z\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("data-kind=\"29\">\n<line class=\"shape\" x1=\"12000\" y1=\"2500\" "
                     "x2=\"20000\" y2=\"1500\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("data-kind=\"25\">\n<path class=\"shape\" d=\"M 12000 5000 L 16000 5000 L "
                     "16000 7000 L 19000 9000\" fill=\"none\""),
            std::string::npos)
      << svg;
}

TEST(SvgLook, TurnedObjectsTurnAboutTheirOwnRectanglesCorner) {
  // a label turned a quarter counter-clockwise: set in its own rectangle,
  // which the turn stands up on the frame's left edge
  Frame label = TextFrame({2500, 4000, 4500, 9000}, {{"Vertical", Font("Arial", 500)}});
  label.geometry.own = Rect{2500, 9000, 7500, 11000};
  label.geometry.rotation = 9000;
  // a shear is not drawn (the office suite draws a sheared object as it is
  // before the shear): the rectangle stands in its own rectangle, and a
  // sheared text frame's text is set there, not in the sheared frame
  Frame sheared = Box(3, {2000, 15000, 12000, 19000});
  sheared.geometry.own = Rect{4000, 15000, 12000, 19000};
  sheared.geometry.shear = 2000;
  Frame shearedText = TextFrame({13000, 15000, 23000, 19000}, {{"Leaning", Font("Arial", 500)}});
  shearedText.geometry.own = Rect{15000, 15000, 23000, 19000};
  shearedText.geometry.shear = 2000;
  // stored points are where they are drawn: the angle leaves them alone
  Frame polygon = Box(8, {0, 0, 1000, 1000});
  polygon.geometry.rotation = 3000;
  polygon.geometry.polygons.push_back({{{100, 100, 0}, {900, 100, 0}, {500, 900, 0}}, true, false});
  // an arc's own rectangle is its whole ellipse
  Frame arc = Box(6, {3276, 6275, 17724, 9724});
  arc.geometry.arc = Arc{6, 4500, 13500};
  arc.geometry.own = Rect{600, 6500, 20400, 26500};
  // without its own rectangle an object turns about its frame's centre
  Frame turned = Box(3, {20000, 1000, 24000, 3000});
  turned.geometry.rotation = -4500;
  const std::string svg = Svg(Deck({label, sheared, shearedText, polygon, arc, turned}));
  struct Case {
    const char *what, *expected;
  } cases[] = {
      {"the label's turn", "<g class=\"turn\" transform=\"rotate(-90 2500 9000)\">\n<text"},
      {"the sheared rectangle as its own",
       "data-kind=\"3\">\n<rect class=\"shape\" x=\"4000\" y=\"15000\" width=\"8000\" "
       "height=\"4000\""},
      {"the sheared frame's text in its own rectangle", "<tspan x=\"15250\" y=\"15"},
      {"the polygon as stored", "data-kind=\"8\">\n<path class=\"shape\" d=\"M 100 100"},
      {"the arc of its ellipse",
       "<path class=\"shape\" d=\"M 17500.4 9428.9 A 9900 10000 0 0 0 3499.6 9428.9\""},
      {"the turn about the centre", "transform=\"rotate(45 22000 2000)\""},
  };
  for (const Case &c : cases) EXPECT_NE(svg.find(c.expected), std::string::npos) << c.what << svg;
  // the label's text stands in its own rectangle before the turn
  const std::smatch m = [&] {
    std::smatch r;
    std::regex_search(
        svg, r,
        std::regex(
            "rotate\\(-90 2500 9000\\)\">\n<text[^>]*><tspan x=\"([0-9.]+)\" y=\"([0-9.]+)\""));
    return r;
  }();
  ASSERT_EQ(m.size(), 3u) << svg;
  EXPECT_GE(std::stod(m[1]), 2500);
  EXPECT_LT(std::stod(m[1]), 7500);
  EXPECT_GT(std::stod(m[2]), 9000);
  EXPECT_LT(std::stod(m[2]), 11000);
  EXPECT_EQ(svg.find("skewX"), std::string::npos) << svg;
  EXPECT_EQ(Count(svg, "class=\"turn\""), 2u) << svg;  // the label's text, the turn
}

// A turned ellipse or part of one sets its text in its frame (what is drawn,
// as it is turned) and turns it by its rotation about the frame's corner,
// never shearing it, as the office suite does: a title turned with its arc
// breaks at the frame's width (15000 less its insets: "... der" fits), not
// at the part drawn of its ellipse (14000 less them); a rectangle's stays
// in its own rectangle.
TEST(SvgLook, TheTextOfATurnedEllipseIsSetInItsFrame) {
  const char *title = "Einladung zum Elternabend der Marsupilamis";
  Frame arc = TextFrame({3276, 6275, 18276, 9724}, {{title, Font("Times New Roman", 1128)}});
  arc.kind = 6;
  arc.geometry.arc = Arc{6, 4500, 13500};
  arc.geometry.own = Rect{600, 6500, 20400, 26979};
  arc.geometry.rotation = 3000;
  Frame sheared = TextFrame({2000, 12000, 8000, 15000}, {{"Sheared", Font("Arial", 500)}});
  sheared.kind = 4;
  sheared.geometry.own = Rect{3000, 12000, 8000, 15000};
  sheared.geometry.shear = 2000;
  Frame rect = TextFrame({20000, 12000, 26000, 18000}, {{"Rect", Font("Arial", 500)}});
  rect.kind = 3;
  rect.geometry.own = Rect{21000, 13000, 25000, 17000};
  rect.geometry.rotation = 3000;
  // a turned polyline's text: in its frame too
  Frame polyline = TextFrame({2000, 20000, 10000, 24000}, {{"Along", Font("Arial", 500)}});
  polyline.kind = 9;
  polyline.geometry.own = Rect{3000, 21000, 9000, 23000};
  polyline.geometry.rotation = 4500;
  polyline.geometry.polygons.push_back({{{2000, 24000, 0}, {10000, 20000, 0}}, false, false});
  const std::string svg = Svg(Deck({arc, sheared, rect, polyline}));
  struct Case {
    const char *what;
    std::string pattern;
  } cases[] = {
      {"the arc's title: in its frame, turned about its corner, broken at its width",
       "<g class=\"turn\" transform=\"rotate\\(-30 3276 6275\\)\">\n<text[^>]*><tspan "
       "x=\"3526\" y=\"[6-9][0-9]{3}[0-9.]*\">Einladung zum Elternabend der</tspan><tspan "
       "x=\"3526\" y=\"[0-9.]+\">Marsupilamis</tspan>"},
      {"the sheared ellipse: as it is, its text in its frame",
       "<ellipse class=\"shape\" cx=\"5500\" cy=\"13500\" rx=\"2500\" "
       "ry=\"1500\"[^>]*/>\n<text[^>]*>"
       "<tspan x=\"2250\" y=\"1[234][0-9.]+\">Sheared</tspan>"},
      {"the polyline's: in its frame, turned about its corner",
       "<g class=\"turn\" transform=\"rotate\\(-45 2000 20000\\)\">\n<text[^>]*><tspan "
       "x=\"2250\" y=\"2[0-3][0-9.]+\">Along</tspan>"},
      {"the rectangle's: in its own rectangle, turned about its corner",
       "<g class=\"turn\" transform=\"rotate\\(-30 21000 13000\\)\">\n<text[^>]*><tspan "
       "x=\"21250\" y=\"1[3-6][0-9.]+\">Rect</tspan>"},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(std::regex_search(svg, std::regex(c.pattern))) << c.what << "\n" << svg;
}

TEST(SvgLook, LinesHaveTheirDashesAndArrowheads) {
  Frame line = Box(2, {0, 0, 10000, 0});
  line.points = {{1000, 1000}, {9000, 1000}};
  LineStyle &ls = line.style->line.emplace();
  ls.style = 2;
  ls.width = 100;
  ls.color = 0x000080;
  // a style relative to the line's width, whose lengths the suite draws in
  // drawing units all the same
  ls.dash = LineStyle::Dash{2, 1, 100, 2, 300, 200};
  ls.end = LineStyle::Arrow{3, 1000, 2000, 400, false};
  const std::string svg = Svg(Deck({line}));
  EXPECT_NE(svg.find("stroke-dasharray=\"100 200 300 200 300 200\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("marker-end=\"url(#m1)\""), std::string::npos);
  EXPECT_EQ(svg.find("marker-start"), std::string::npos);
  // 400 wide, as long as its stored box (1000 x 2000) makes it: 800; the
  // line stops a fifteenth of its width (26.7) inside its base, so 773.3
  // short of its end, where the tip stays
  EXPECT_NE(svg.find("x1=\"1000\" y1=\"1000\" x2=\"8227\" y2=\"1000\""), std::string::npos) << svg;
  EXPECT_NE(svg.find("<marker id=\"m1\" markerUnits=\"userSpaceOnUse\" markerWidth=\"800\" "
                     "markerHeight=\"400\" refX=\"26.7\" refY=\"200\""),
            std::string::npos)
      << svg;
}

TEST(SvgLook, ArrowheadsAreTheirStoredPolygons) {
  // a barbed head, tip at the top of its box (y 0), its barbs reaching back
  // past a notch; stored twice as large as it is drawn
  const std::vector<Point> barbed = {{500, 0}, {1000, 1000}, {500, 600}, {0, 1000}, {500, 0}};
  // the line (1000 to 9000) stops a fifteenth of the head's width (33.3)
  // inside its base: a head at the end takes 466.7 off it, a centred one
  // 216.7; the marker's reference is where the line now stops
  struct Case {
    const char *what;
    bool start, centered;
    const char *marker;
    const char *line;
  } cases[] = {
      {"the end: the tip on the line's end", false, false,
       "markerWidth=\"500\" markerHeight=\"500\" refX=\"33.3\" refY=\"250\" orient=\"auto\" "
       "overflow=\"visible\"><path d=\"M 500 250 L 0 500 L 200 250 L 0 0 L 500 250 Z\"",
       "x1=\"1000\" y1=\"1000\" x2=\"8533\" y2=\"1000\""},
      {"the start: pointing back along the line", true, false,
       "refX=\"466.7\" refY=\"250\" orient=\"auto\" overflow=\"visible\"><path d=\"M 0 250 L 500 "
       "500 L 300 250 L 500 0 L 0 250 Z\"",
       "x1=\"1467\" y1=\"1000\" x2=\"9000\" y2=\"1000\""},
      {"centred on the end", false, true, "refX=\"33.3\" refY=\"250\"",
       "x1=\"1000\" y1=\"1000\" x2=\"8783\" y2=\"1000\""},
  };
  for (const Case &c : cases) {
    Frame line = Box(2, {0, 0, 10000, 0});
    line.points = {{1000, 1000}, {9000, 1000}};
    LineStyle &ls = line.style->line.emplace();
    ls.style = 1;
    (c.start ? ls.start : ls.end) = LineStyle::Arrow{5, 1000, 1000, 500, c.centered, barbed};
    const std::string svg = Svg(Deck({line}));
    EXPECT_NE(svg.find(c.marker), std::string::npos) << c.what << "\n" << svg;
    EXPECT_NE(svg.find(c.line), std::string::npos) << c.what << "\n" << svg;
    EXPECT_NE(svg.find(c.start ? "marker-start=\"url(#m1)\"" : "marker-end=\"url(#m1)\""),
              std::string::npos)
        << c.what;
  }
}

// Heads 300 wide and long (a triangle of their stored box) take 280 off
// each end they stand on; a line too short for them, a curve's end and an
// arc keep their ends, the heads' tips on them.
TEST(SvgLook, ArrowheadsShortenTheLinesUnderThem) {
  auto arrowed = [](Frame f, bool start, bool end) {
    LineStyle &ls = f.style->line.emplace();
    ls.style = 1;
    ls.width = 200;
    if (start) ls.start = LineStyle::Arrow{3, 300, 300, 300, false};
    if (end) ls.end = LineStyle::Arrow{3, 300, 300, 300, false};
    return f;
  };
  Frame line = Box(2, {0, 0, 10000, 10000});
  line.points = {{1000, 1000}, {1000, 5000}};
  Frame tiny = line;
  tiny.points = {{1000, 1000}, {1000, 1500}};  // 500: less than both heads' 560
  Frame connector = Box(24, {0, 0, 10000, 10000});
  connector.geometry.polygons.push_back(
      {{{1000, 1000, 0}, {4000, 1000, 0}, {4000, 5000, 0}}, false, false});
  Frame curve = Box(10, {0, 0, 10000, 10000});
  curve.geometry.polygons.push_back(
      {{{1000, 8000, 0}, {2000, 6000, 2}, {4000, 6000, 2}, {5000, 8000, 0}, {6000, 9000, 0}},
       false,
       true});
  Frame arc = Box(6, {6000, 1000, 10000, 5000});
  arc.geometry.arc = Arc{6, 27000, 9000};
  const struct Case {
    const char *what;
    Frame frame;
    bool start, end;
    const char *shape;
    std::vector<const char *> refs;  // of the markers, in order
  } cases[] = {
      {"a line, both ends",
       arrowed(line, true, true),
       true,
       true,
       "x1=\"1000\" y1=\"1280\" x2=\"1000\" y2=\"4720\"",
       {"refX=\"280\"", "refX=\"20\""}},
      {"a line, its end only",
       arrowed(line, false, true),
       false,
       true,
       "x1=\"1000\" y1=\"1000\" x2=\"1000\" y2=\"4720\"",
       {"refX=\"20\""}},
      {"a line too short for its heads",
       arrowed(tiny, true, true),
       true,
       true,
       "x1=\"1000\" y1=\"1000\" x2=\"1000\" y2=\"1500\"",
       {"refX=\"0\"", "refX=\"300\""}},
      {"a connector: its first and last segments",
       arrowed(connector, true, true),
       true,
       true,
       "d=\"M 1280 1000 L 4000 1000 L 4000 4720\"",
       {"refX=\"280\"", "refX=\"20\""}},
      {"a curve: its ends as they are",
       arrowed(curve, true, true),
       true,
       true,
       "d=\"M 1000 8000 C 2000 6000 4000 6000 5000 8000 L 6000 9000\"",
       {"refX=\"0\"", "refX=\"300\""}},
      {"an arc: its ends as they are",
       arrowed(arc, false, true),
       false,
       true,
       "d=\"M 6000 5000 A 4000 2000 0 0 0 6000 1000\"",
       {"refX=\"300\""}},
  };
  for (const Case &c : cases) {
    const std::string svg = Svg(Deck({c.frame}));
    EXPECT_NE(svg.find(c.shape), std::string::npos) << c.what << "\n" << svg;
    size_t at = 0;
    for (const char *ref : c.refs) {
      at = svg.find(ref, at);
      EXPECT_NE(at, std::string::npos) << c.what << ": " << ref << "\n" << svg;
    }
    EXPECT_EQ(Count(svg, "<marker"), c.refs.size()) << c.what;
  }
}

TEST(SvgLook, PicturesAreDataUrisAndWhatSvgCannotShowIsItsRectangle) {
  struct Case {
    const char *what;
    uint32_t kind, format, coding;
    bool complete;
    std::optional<Rect> crop;
    bool mirrored;
    std::vector<const char *> expected;  // in this order
  } cases[] = {
      {"a PNG, stretched over its frame",
       22,
       SDD_XPICTURE_PNG,
       SDD_XCODING_RAW,
       true,
       {},
       false,
       {"<image class=\"picture\" x=\"1000\" y=\"2000\" width=\"4000\" height=\"3000\" "
        "preserveAspectRatio=\"none\" href=\"data:image/png;base64,PCY+IgBi/w==\"/>"}},
      {"an embedded object's JPEG replacement",
       23,
       SDD_XPICTURE_JPEG,
       SDD_XCODING_RAW,
       true,
       {},
       false,
       {"href=\"data:image/jpeg;base64,PCY+IgBi/w==\""}},
      {"a cropped GIF: a viewport the frame's size clips it",
       22,
       SDD_XPICTURE_GIF,
       SDD_XCODING_RAW,
       true,
       Rect{500, 0, 1500, 1000},
       false,
       {"<svg x=\"1000\" y=\"2000\" width=\"4000\" height=\"3000\" viewBox=\"0 0 4000 3000\">",
        "<image class=\"picture\" x=\"-500\" y=\"0\" width=\"6000\" height=\"4000\"",
        "href=\"data:image/gif;base64,", "</svg>"}},
      {"mirrored",
       22,
       SDD_XPICTURE_PNG,
       SDD_XCODING_RAW,
       true,
       {},
       true,
       {"transform=\"matrix(-1 0 0 1 6000 0)\" href=\"data:image/png;base64,"}},
      {"a metafile: its rectangle",
       22,
       SDD_XPICTURE_WMF,
       SDD_XCODING_RAW,
       true,
       {},
       false,
       {"<rect class=\"shape\" x=\"1000\" y=\"2000\" width=\"4000\" height=\"3000\""}},
      {"a PNG cut short: its rectangle",
       22,
       SDD_XPICTURE_PNG,
       SDD_XCODING_RAW,
       false,
       {},
       false,
       {"<rect class=\"shape\""}},
      {"coded pixels: its rectangle",
       23,
       SDD_XPICTURE_BMP,
       SDD_XCODING_ZLIB_DIB,
       true,
       {},
       false,
       {"<rect class=\"shape\""}},
  };
  for (const Case &c : cases) {
    Frame f = Box(c.kind, {1000, 2000, 5000, 5000});
    f.picture.emplace().index = 0;
    f.picture->crop = c.crop;
    f.picture->mirrored = c.mirrored;
    Document d = Deck({f});
    Picture &p = d.pictures.emplace_back();
    p.format = c.format;
    p.coding = c.coding;
    p.complete = c.complete;
    p.bytes = {'<', '&', '>', '"', 0, 'b', 0xFF};  // whatever the bytes, they stay in base64
    const std::string svg = Svg(d);
    size_t at = 0;
    for (const char *e : c.expected) {
      at = svg.find(e, at);
      EXPECT_NE(at, std::string::npos) << c.what << ": " << e << "\n" << svg;
    }
    const bool image = std::string(c.expected[0]).find("<rect") == std::string::npos;
    EXPECT_EQ(Count(svg, "<image"), image ? 1u : 0u) << c.what;
    // nothing outside the page is ever referred to
    EXPECT_EQ(Count(svg, "href="), Count(svg, "href=\"data:")) << c.what;
  }
}

TEST(SvgLook, ThePageBackgroundLiesUnderTheMasterPageAndThePage) {
  Frame masterGround = Box(3, {0, 0, 28000, 21000});
  masterGround.master = true;
  masterGround.style->fill.emplace().style = 1;
  masterGround.style->fill->color = 0x00FF00;
  Frame logo = Box(4, {1000, 1000, 2000, 2000});
  logo.master = true;
  Frame own = Box(3, {5000, 5000, 9000, 9000});
  FillStyle gradient;
  gradient.style = 2;
  gradient.gradient = FillStyle::Gradient{0, 0xFF0000, 0x0000FF};
  struct Case {
    const char *what;
    PageBackground::Source source;
    bool masterGroundDrawn;
  } cases[] = {
      {"the page's own background takes the master's place", PageBackground::Source::kPage, false},
      {"the master page's background, under its rectangle", PageBackground::Source::kMaster, true},
  };
  for (const Case &c : cases) {
    // the page's own first: the master page's objects are still drawn behind it
    Document d = Deck({own, masterGround, logo});
    d.sections[0].background = PageBackground{c.source, 0, gradient};
    const std::string svg = Svg(d);
    const size_t ground = svg.find(
        "<g class=\"background\">\n<rect class=\"shape\" x=\"0\" y=\"0\" "
        "width=\"28000\" height=\"21000\" fill=\"url(#g1)\"");
    const size_t green = svg.find("fill=\"#00FF00\""), ellipse = svg.find("<ellipse"),
                 square = svg.find("x=\"5000\" y=\"5000\"");
    ASSERT_NE(ground, std::string::npos) << c.what << "\n" << svg;
    EXPECT_EQ(green != std::string::npos, c.masterGroundDrawn) << c.what << "\n" << svg;
    ASSERT_NE(ellipse, std::string::npos);
    ASSERT_NE(square, std::string::npos);
    EXPECT_LT(ground, ellipse) << c.what;
    EXPECT_LT(ellipse, square) << c.what;
    if (c.masterGroundDrawn) {
      EXPECT_LT(green, ellipse) << c.what;
    }
  }
}

// The suite shows the master page's background rectangle's line whole at
// the page's edge, where a line drawn across the edge would lose its outer
// half: it is drawn within the rectangle; any other rectangle spanning the
// Shadowed letters, as the suite draws them: the text again under itself,
// a unit and a 25th of its height down and right, black under coloured
// letters and light grey under black ones.
TEST(SvgLook, ShadowedLettersFallAsTheSuiteDrawsThem) {
  struct Case {
    uint32_t size;
    const char *shift;
  } cases[] = {{600, "translate(25 25)"}, {1128, "translate(46 46)"}, {2000, "translate(81 81)"}};
  for (const Case &c : cases) {
    TextStyle blue = Font("Arial", c.size), black = blue, plain = blue;
    blue.color = 0x0000FF, black.color = 0x000000, plain.color = 0x008000;
    blue.shadow = true, black.shadow = true;
    const std::string svg = Svg(Deck({TextFrame(
        {1000, 1000, 20000, 5000}, {{"Blue", blue}, {" black", black}, {" plain", plain}})}));
    const std::string shadow = std::string("fill=\"#000000\" transform=\"") + c.shift + "\"";
    const size_t at = svg.find(shadow);
    ASSERT_NE(at, std::string::npos) << c.size << "\n" << svg;
    const size_t end = svg.find("</text>", at);
    const std::string text = svg.substr(at, end - at);
    EXPECT_NE(text.find(">Blue</tspan><tspan fill=\"#C0C0C0\"> black</tspan><tspan "
                        "fill=\"none\"> plain</tspan>"),
              std::string::npos)
        << text;
    // the letters themselves after their shadow, in their own colours
    EXPECT_NE(svg.find("fill=\"#0000FF\"", end), std::string::npos) << svg;
  }
}

// page keeps its line across its edge.
TEST(SvgLook, TheBackgroundRectanglesLineLiesWithinThePage) {
  struct Case {
    const char *what;
    bool background;
    std::optional<int32_t> width;
    uint32_t line;
    const char *rect;  // its element's start, or "" for none drawn
  } cases[] = {
      {"hairline", true, {}, 1, "x=\"14\" y=\"14\" width=\"27972\" height=\"20972\""},
      {"200 wide", true, 200, 1, "x=\"100\" y=\"100\" width=\"27800\" height=\"20800\""},
      {"dashed", true, 60, 2, "x=\"30\" y=\"30\" width=\"27940\" height=\"20940\""},
      {"no line", true, 200, 0, ""},
      {"not the background", false, 200, 1, "x=\"0\" y=\"0\" width=\"28000\" height=\"21000\""},
  };
  for (const Case &c : cases) {
    Frame ground = Box(3, {0, 0, 28000, 21000});
    ground.master = true;
    if (c.background) ground.placeholder = PlaceholderKind::kBackground;
    ground.style->fill.emplace().style = 0;
    LineStyle &line = ground.style->line.emplace();
    line.style = c.line;
    line.width = c.width;
    const std::string svg = Svg(Deck({ground}));
    const size_t rect = svg.find("<rect class=\"shape\"");
    if (*c.rect == 0) {
      EXPECT_EQ(rect, std::string::npos) << c.what << "\n" << svg;
      continue;
    }
    ASSERT_NE(rect, std::string::npos) << c.what << "\n" << svg;
    EXPECT_EQ(svg.compare(rect + 19, std::strlen(c.rect) + 1, std::string(" ") + c.rect), 0)
        << c.what << "\n"
        << svg;
  }
  // without its look, as in a plain picture, it is not drawn at all
  Frame plain{{0, 0, 28000, 21000}, 2048, {}};
  plain.kind = 3;
  plain.master = true;
  plain.placeholder = PlaceholderKind::kBackground;
  EXPECT_EQ(Svg(Deck({plain})).find("class=\"shape\""), std::string::npos);
}

TEST(SvgLook, BulletsAndNumbersStandBeforeTheirParagraphs) {
  // one paragraph per case, hanging: the text at 1000, the bullet at 0
  struct Case {
    const char *text;
    bool shown;
    uint32_t kind, symbol, start;
    const char *font;
    const char *expected;  // the bullet's element, or nothing
  } cases[] = {
      {"dot", true, SDD_XBULLET_SYMBOL, 34, 0, "StarBats",
       "<text class=\"bullet\" x=\"1000\" y=\"%\" font-family=\"&apos;DejaVu Sans&apos;, "
       "sans-serif\" font-size=\"250\" fill=\"#FF0000\">\xE2\x80\xA2</text>"},
      {"dash", true, SDD_XBULLET_SYMBOL, '-', 0, "Times New Roman", ">-</text>"},
      {"first", true, SDD_XBULLET_ARABIC, 0, 3, "Arial", ">3.</text>"},
      {"second", true, SDD_XBULLET_ARABIC, 0, 3, "Arial", ">4.</text>"},
      {"plain", false, SDD_XBULLET_ARABIC, 0, 3, "Arial", nullptr},
      {"again", true, SDD_XBULLET_UPPER_ROMAN, 0, 4, "Arial", ">IV.</text>"},
      {"next", true, SDD_XBULLET_UPPER_ROMAN, 0, 4, "Arial", ">V.</text>"},
      {"letters", true, SDD_XBULLET_LOWER_LETTER, 0, 28, "Arial", ">ab.</text>"},
  };
  Frame f = TextFrame({0, 0, 20000, 20000}, {{cases[0].text, Font("Arial", 500)}});
  f.paragraphs.clear();
  f.styles.clear();
  for (const Case &c : cases) {
    ParagraphStyle p;
    p.runs.push_back({c.text, Font("Arial", 500)});
    p.leftIndent = 2000;
    p.firstLineIndent = -1000;
    p.bullet = c.shown;
    p.bulletFormat = ParagraphStyle::Bullet{};  // clang cannot emplace() a nested aggregate here
    ParagraphStyle::Bullet &b = *p.bulletFormat;
    b.kind = c.kind, b.symbol = c.symbol, b.start = c.start, b.scale = 50, b.color = 0xFF0000;
    b.font = c.font;
    f.paragraphs.push_back(c.text);
    f.styles.push_back(p);
  }
  f.style.emplace().textFrame.emplace().insetLeft = 0;
  const std::string svg = Svg(Deck({f}));
  size_t at = 0;
  for (const Case &c : cases) {
    // the paragraph's text starts at its indent, behind the bullet
    const size_t text = svg.find(std::string(">") + c.text + "</tspan>", at);
    ASSERT_NE(text, std::string::npos) << c.text << "\n" << svg;
    EXPECT_NE(svg.rfind("<tspan x=\"2000\"", text), std::string::npos) << c.text;
    const size_t next = svg.find("<text", svg.find("</text>", text));
    const size_t bullet = svg.find("<text class=\"bullet\"", text);
    if (!c.expected) {
      EXPECT_GT(bullet, next) << c.text << "\n" << svg;
    } else {
      ASSERT_NE(bullet, std::string::npos) << c.text;
      const std::string element = svg.substr(bullet, svg.find('\n', bullet) - bullet);
      const std::string want = c.expected;
      const size_t cut = want.find('%');
      if (cut == std::string::npos) {
        EXPECT_NE(element.find(want), std::string::npos) << c.text << ": " << element;
      } else {
        EXPECT_EQ(element.substr(0, cut), want.substr(0, cut)) << element;
        EXPECT_NE(element.find(want.substr(want.find('"', cut))), std::string::npos) << element;
      }
    }
    at = text;
  }
}

// The bytes of base64 text.
std::string FromBase64(std::string_view s) {
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : s) {
    const char *at =
        std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", c);
    if (c == '=' || !at) break;
    v = v << 6 | static_cast<uint32_t>(
                     at - "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    if ((bits += 6) >= 8) out += static_cast<char>(v >> (bits -= 8) & 0xFF);
  }
  return out;
}

TEST(SvgLook, BitmapsBecomePngsThroughTheImageLibraryAndLiesAreRefused) {
  const sddtest::Bytes &bmp = sddtest::SampleBitmap();  // 3 x 2, 24 bits
  sddtest::Bytes huge = bmp, cut = bmp, garbage(bmp.size(), 0x5A);
  // the header says 60,000 x 60,000 pixels: refused before any is decoded
  for (size_t at : {size_t{18}, size_t{22}}) {
    huge[at] = 0x60, huge[at + 1] = 0xEA, huge[at + 2] = 0, huge[at + 3] = 0;
  }
  cut.resize(cut.size() - 10);
  garbage[0] = 'B', garbage[1] = 'M';
  struct Case {
    const char *what;
    const sddtest::Bytes *bytes;
    bool shown;
  } cases[] = {
      {"a bitmap", &bmp, true},
      {"one whose header's size lies", &huge, false},
      {"one whose pixels the bytes do not hold", &cut, false},
      {"no bitmap at all", &garbage, false},
  };
  for (const Case &c : cases) {
    Frame f = Box(22, {1000, 2000, 5000, 5000});
    f.picture.emplace().index = 0;
    Document d = Deck({f});
    Picture &p = d.pictures.emplace_back();
    p.format = SDD_XPICTURE_BMP;
    p.bytes.assign(c.bytes->begin(), c.bytes->end());
    const std::string svg = Svg(d);
    const std::string uri = "href=\"data:image/png;base64,";
    const size_t at = svg.find(uri);
    EXPECT_EQ(at != std::string::npos, c.shown) << c.what << "\n" << svg;
    EXPECT_EQ(svg.find("<rect class=\"shape\"") != std::string::npos, !c.shown) << c.what;
    if (at == std::string::npos) continue;
    const std::string png = FromBase64(svg.substr(at + uri.size(), svg.find('"', at + uri.size())));
    ASSERT_GE(png.size(), 24u) << c.what;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // IHDR: 3 x 2
    EXPECT_EQ(png.substr(16, 8), std::string("\0\0\0\3\0\0\0\2", 8)) << c.what;
  }
}

TEST(SvgLook, EmptyPlaceholdersAreHiddenOrGreyWhenAskedFor) {
  Frame prompt =
      TextFrame({1000, 1000, 20000, 3000}, {{"Click to add a title", Font("Arial", 900)}});
  prompt.kind = 20;
  prompt.placeholder = PlaceholderKind::kTitle;
  Frame real = TextFrame({1000, 5000, 20000, 7000}, {{"Content", Font("Arial", 900)}});
  const Document d = Deck({prompt, real});
  const std::string hidden = RenderSvgPage(d, d.sections[0], 1);
  EXPECT_EQ(hidden.find("Click to add"), std::string::npos);
  EXPECT_NE(hidden.find("Content"), std::string::npos);
  const std::string shown = RenderSvgPage(d, d.sections[0], 1, {.placeholders = true});
  const size_t at = shown.find("Click to add a title");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(shown.rfind("fill=\"#999999\"", at), std::string::npos);
  EXPECT_EQ(Count(shown, "#999999"), 1u);  // the real text keeps its colour
}

TEST(SvgLook, WithoutAttributesThePictureIsAsBefore) {
  Frame f{{1000, 1000, 9000, 3000}, 256, {"Plain text"}};
  f.kind = 16;
  Frame box{{0, 0, 500, 500}, 2048, {}};
  box.kind = 3;
  const std::string svg = Svg(Deck({f, box}));
  EXPECT_NE(svg.find("<text font-family=\"DejaVu Sans, sans-serif\""), std::string::npos);
  EXPECT_NE(svg.find("<rect class=\"shape\" x=\"0\" y=\"0\" width=\"500\" height=\"500\" "
                     "fill=\"none\" stroke=\"#000000\""),
            std::string::npos)
      << svg;
  EXPECT_EQ(svg.find("<defs>"), std::string::npos);
}

}  // namespace

// A page keeps its text buffers from frame to frame: whatever an earlier
// frame left in them (more paragraphs, longer ones, other looks, tabs and
// breaks) must not reach a later frame's text.
TEST(SvgLook, EachFrameIsSetAsItIsAloneOnItsPage) {
  TextStyle big = Font("Arial", 900), small = Font("Courier New", 300);
  small.weight = 8;
  Frame many = TextFrame({1000, 1000, 9000, 6000},
                         {{"A long first paragraph with words\tand a tab ", big},
                          {"then another look\nacross a line break, and an overlongwordthatmust"
                           "besplitacrosslinesbecauseitneverfits",
                           small}});
  for (const char *more : {"second", "  third with spaces  ", "", "fourth \t\t tabbed"}) {
    ParagraphStyle p;
    p.runs.push_back({more, small});
    many.paragraphs.push_back(more);
    many.styles.push_back(p);
  }
  std::vector<Frame> frames = {
      many,
      TextFrame({12000, 1000, 3000, 2000}, {{"one line", small}}, ParagraphStyle::Align::kCenter),
      TextFrame({1000, 9000, 800, 3000}, {{"narrow frame, text fitted down", big}}),
      TextFrame({12000, 9000, 9000, 3000}, {{"x", big}, {" y", small}}),
  };
  // more font families than a page keeps escaped, each name with markup,
  // and the first again after the others
  static const char *const kNames[] = {"A&B 0", "A&B 1", "A&B 2", "A&B 3", "A&B 4", "A&B 5",
                                       "A&B 6", "A&B 7", "A&B 8", "A&B 9", "A&B 0", "A&B 1"};
  for (size_t i = 0; i < std::size(kNames); ++i)
    frames.push_back(TextFrame({1000 + 2000 * static_cast<int32_t>(i % 10), 14000,
                                2800 + 2000 * static_cast<int32_t>(i % 10), 15000},
                               {{"named", Font(kNames[i], 400)}}));
  // a page's frames: from the first frame to the definitions or the end
  const auto framesOf = [](const std::string &svg) {
    const size_t from = svg.find("<g class=\"frame");
    const size_t defs = svg.find("<defs>");
    return svg.substr(from, (defs == std::string::npos ? svg.find("</svg>") : defs) - from);
  };
  std::string alone;
  for (const Frame &f : frames) alone += framesOf(Svg(Deck({f})));
  const std::string together = framesOf(Svg(Deck(frames)));
  EXPECT_EQ(together, alone);
  // the test means something only if the frames' text is there
  EXPECT_NE(together.find(">second<"), std::string::npos) << together;
  EXPECT_NE(together.find(">one line<"), std::string::npos) << together;
  EXPECT_EQ(Count(together, "&apos;A&amp;B 0&apos;"), 2u) << together;
}
