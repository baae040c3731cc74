// SPDX-License-Identifier: Apache-2.0
// The host's side of the attributes: made compound files through the real
// filter into the Document model and its JSON, and the corpus files' looks
// as the suite shows them.
#include <gtest/gtest.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include "host_test_util.h"
#include "real_filter_test.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"
#include "testing/style_pool_builder.h"

using namespace sddhost;
using nlohmann::ordered_json;
namespace item = sddtest::item;

namespace {

// Converts files with the real filter and checks that the attributes of shapes, paragraphs and
// characters arrive in the Document model and in the JSON or SVG rendered from it. MadeDocument
// writes one compound file that two tests share: one expects all its attributes, the other
// converts it plainly and expects none. Style pool items and sets are referred to by the numbers
// their builder hands back, so they are made first and the objects that name them afterwards. The
// remaining tests build a file of their own for corner radii and read one from the corpus.
class HostAttributes : public hosttest::RealFilterTest {};

// One slide: a box with a dashed red line and a gradient, a text whose
// paragraph is centred and whose runs are blue and bold; names in
// Windows-1252.
std::string MadeDocument(const hosttest::TempDir &dir) {
  // p.item stores one value and returns the number that sets, styles and text runs use to refer to
  // it. The same id stands both in the pair and in the call, and the two have to agree.
  sddtest::StylePoolBuilder p;
  const uint16_t line =
      p.set(1017, {{1000, p.item(1000, item::U16(2))},
                   {1003, p.item(1003, item::NamedColour("Rot", 0xFF0000))},
                   {1002, p.item(1002, item::I32(50))},
                   {1005, p.item(1005, item::Arrow("a", {{5, 0}, {10, 20}, {0, 20}}))}});
  const uint16_t fill = p.set(
      1047,
      {{1018, p.item(1018, item::U16(2))},
       {1020,
        p.item(1020, item::Gradient("g", 2, 0xFFFF00, 0x0000FF, 300, 5, 40, 60, 100, 90, 8), 1)}});
  // The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows: "\xdfe" would be one escape too large for a char. "M\xfcnchen" needs no split, as n
  // is no hex digit.
  p.style(
      "Gr\xfc\xdf"
      "e",
      "", 2,
      {{4006, p.item(4006, item::Font(5, 2, 0, "M\xfcnchen Sans"))},
       {4007, p.item(4007, item::FontHeight(564), 1)},
       {4003, p.item(4003, item::U8(3))},
       {3999, p.item(3999, item::Bullet(6, 0x000080, 0, 2, "StarBats", 1200, 1, 0x22, 75))}});
  // These two belong to no set and no style. Only the runs of the text below refer to them, so
  // their values must show on those runs alone.
  const uint16_t blue = p.item(4005, item::Colour(0x0000FF));
  const uint16_t bold = p.item(4009, item::U8(8));
  sddtest::DrawingBuilder d;
  d.masterPage(28000, 21000).end();
  sddtest::PageLayout slide;
  slide.pageValue = 1;
  d.page(slide);
  sddtest::Object box = sddtest::Object::Box({100, 100, 5000, 3000}, 3);
  // The first slots take the line and the fill set. 0xFFF0 fills the slots for which no set was
  // made, and the test expects no shadow from them.
  box.attributes = sddtest::ObjectAttributes{{line, fill, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0},
                                             "Gr\xfc\xdf"
                                             "e",
                                             2};
  d.object(box);
  // Run ranges count stored bytes, with the end left out. In "Blue \xe4 bold" 0 to 4 is "Blue" and
  // 7 to 11 is "bold", so the uncovered 4 to 7 must come back as a third run, " \xe4 ". In UTF-8
  // the same letter takes two bytes, so ranges applied after conversion would be off by one.
  sddtest::Object text =
      sddtest::Object::TextBox({100, 4000, 9000, 6000}, {sddtest::Paragraph("Blue \xe4 bold")
                                                             .styled("Gr\xfc\xdf"
                                                                     "e")
                                                             .run({4005, blue, 0, 4})
                                                             .run({4009, bold, 7, 11})});
  text.attributes = box.attributes;
  // The text keeps the box's style name but not its line and fill sets, so its paragraph
  // attributes come from the style and its runs.
  text.attributes->sets[0] = 0xFFF0;
  text.attributes->sets[1] = 0xFFF0;
  d.object(text).end();
  const sddtest::Bytes draw = d.finish(), style = p.finish();
  const sddtest::Bytes info = sddtest::BuildDocumentInfo({});
  const std::string path = dir / "made.sdd";
  hosttest::WriteCompound(
      path, {{SDD_STREAM_DRAWING, draw}, {SDD_STREAM_STYLES, style}, {SDD_STREAM_INFO, info}});
  return path;
}

TEST_F(HostAttributes, MadeDocumentIntoTheModelAndJson) {
  const ConvertResult r = Convert(MadeDocument(dir));
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.doc.sections.size(), 1u);
  // Frames come in the order the objects were added: the box first, then the text. The ASSERTs on
  // sizes and optionals in this test guard the indexing and dereferencing that follow them.
  const std::vector<Frame> &frames = r.doc.sections[0].frames;
  ASSERT_EQ(frames.size(), 2u);

  const Frame &box = frames[0];
  ASSERT_TRUE(box.style);
  EXPECT_EQ(box.style->styleName, "Grüße");  // converted from Windows-1252
  EXPECT_TRUE(box.style->styleFound);
  ASSERT_TRUE(box.style->line);
  EXPECT_EQ(box.style->line->style, SDD_XLINE_DASHED);
  EXPECT_EQ(box.style->line->color, 0xFF0000u);
  EXPECT_EQ(box.style->line->width, 50);
  EXPECT_FALSE(box.style->line->transparency);  // not given: absent
  ASSERT_TRUE(box.style->fill && box.style->fill->gradient);
  EXPECT_EQ(box.style->fill->style, SDD_XFILL_GRADIENT_KIND);
  EXPECT_EQ(box.style->fill->gradient->kind, 2u);
  EXPECT_EQ(box.style->fill->gradient->from, 0xFFFF00u);
  EXPECT_EQ(box.style->fill->gradient->to, 0x0000FFu);
  EXPECT_EQ(box.style->fill->gradient->angle, 300u);
  EXPECT_FALSE(box.style->shadow);
  ASSERT_TRUE(box.style->line->end);
  // The number of points and the polygon itself are separate fields, so both are checked against
  // the three points given to Arrow.
  EXPECT_EQ(box.style->line->end->points, 3u);
  ASSERT_EQ(box.style->line->end->polygon.size(), 3u);
  EXPECT_EQ(box.style->line->end->polygon[1].x, 10);
  EXPECT_EQ(box.style->line->end->polygon[1].y, 20);
  EXPECT_FALSE(box.style->line->start);
  EXPECT_TRUE(box.paragraphs.empty());

  const Frame &text = frames[1];
  ASSERT_EQ(text.paragraphs.size(), 1u);
  ASSERT_EQ(text.styles.size(), 1u);
  const ParagraphStyle &p = text.styles[0];
  // Alignment and bullet are set nowhere on the paragraph itself. They come from the items of the
  // style it names.
  EXPECT_EQ(p.alignment, SDD_XALIGN_CENTER);
  EXPECT_EQ(p.styleName, "Grüße");
  ASSERT_TRUE(p.bulletFormat);
  EXPECT_EQ(p.bulletFormat->kind, SDD_XBULLET_SYMBOL);
  EXPECT_EQ(p.bulletFormat->symbol, 0x22u);
  EXPECT_EQ(p.bulletFormat->font, "StarBats");
  EXPECT_FALSE(p.bullet);  // the state is not given
  ASSERT_EQ(p.runs.size(), 3u);
  // However the paragraph is cut up, its runs put together must give its whole text, with nothing
  // lost or doubled at a border.
  std::string joined;
  for (const StyledRun &run : p.runs) joined += run.text;
  EXPECT_EQ(joined, text.paragraphs[0]);
  EXPECT_EQ(p.runs[0].text, "Blue");
  EXPECT_EQ(p.runs[0].style.color, 0x0000FFu);
  // The run's own item gives only the colour. Font, family and size are filled in from the
  // paragraph's style, while weight, which neither gives, stays absent.
  EXPECT_EQ(p.runs[0].style.font, "München Sans");
  EXPECT_EQ(p.runs[0].style.fontFamily, SDD_XFONT_SWISS);
  EXPECT_EQ(p.runs[0].style.size, 564u);
  EXPECT_FALSE(p.runs[0].style.weight);
  EXPECT_EQ(p.runs[1].text, " ä ");
  EXPECT_FALSE(p.runs[1].style.color);
  EXPECT_EQ(p.runs[2].text, "bold");
  EXPECT_EQ(p.runs[2].style.weight, 8u);

  const ordered_json j = RenderJson(r.doc);
  const ordered_json &jf = j["sections"][0]["frames"];
  EXPECT_EQ(jf[0]["style"]["line"]["style"], "dash");
  EXPECT_EQ(jf[0]["style"]["line"]["color"], "#ff0000");
  EXPECT_EQ(jf[0]["style"]["fill"]["gradient"]["kind"], "radial");
  // A value that is not given has no key in the JSON at all, rather than null or a default.
  EXPECT_FALSE(jf[0]["style"]["line"].contains("transparency"));
  EXPECT_FALSE(jf[0].contains("paragraphStyles"));
  const ordered_json &ps = jf[1]["paragraphStyles"][0];
  EXPECT_EQ(ps["align"], "center");
  EXPECT_EQ(ps["bulletFormat"]["kind"], "symbol");
  EXPECT_EQ(ps["bulletFormat"]["scale"], 75);
  EXPECT_EQ(jf[0]["style"]["line"]["end"]["polygon"],
            ordered_json::parse("[[5,0],[10,20],[0,20]]"));
  EXPECT_EQ(ps["style"], "Grüße");
  EXPECT_EQ(ps["styleFamily"], "graphic");
  EXPECT_EQ(ps["runs"][0]["text"], "Blue");
  EXPECT_EQ(ps["runs"][0]["color"], "#0000ff");
  EXPECT_EQ(ps["runs"][0]["fontFamily"], "swiss");
  // The model keeps the weight as the number 8, while the JSON turns it into a plain "bold".
  EXPECT_EQ(ps["runs"][2]["bold"], true);
  EXPECT_FALSE(ps["runs"][1].contains("weight"));
}

// A rectangle's, a text frame's and a title's corner radius among their
// items (the misc set) reaches the model and rounds the picture's corners;
// an ellipse's is no radius, nor is one of 0.
TEST_F(HostAttributes, CornerRadiusFromTheItems) {
  sddtest::StylePoolBuilder p;
  // Both sets hold the same item and differ only in its value, so the square case shows that a
  // stored 0 gives an absent radius, not a radius of 0.
  const uint16_t round = p.set(1126, {{1097, p.item(1097, item::I32(400))}});
  const uint16_t square = p.set(1126, {{1097, p.item(1097, item::I32(0))}});
  const uint16_t line = p.set(1017, {{1000, p.item(1000, item::U16(1))}});
  sddtest::DrawingBuilder d;
  d.masterPage(28000, 21000).end();
  sddtest::PageLayout slide;
  slide.pageValue = 1;
  d.page(slide);
  struct Made {
    uint16_t kind, misc;
    std::optional<int32_t> radius;
  };
  // Kinds 3, 16 and 20 take the radius from the round set. Kind 4 is given the very same set and
  // must ignore it.
  const Made made[] = {
      {3, round, 400}, {16, round, 400}, {20, round, 400}, {4, round, {}}, {3, square, {}}};
  int32_t x = 100;
  for (const Made &m : made) {
    sddtest::Object o = sddtest::Object::Box({x, 100, x + 4000, 3000}, m.kind);
    o.attributes = sddtest::ObjectAttributes{{line, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0, m.misc}, "", 2};
    d.object(o);
    // Each shape is 4000 wide and the step is 5000, so the left edges are 100, 5100, 10100, 15100
    // and 20100. The searches in the SVG below find a shape by that number.
    x += 5000;
  }
  d.end();
  const std::string path = dir / "round.sdd";
  hosttest::WriteCompound(path, {{SDD_STREAM_DRAWING, d.finish()},
                                 {SDD_STREAM_STYLES, p.finish()},
                                 {SDD_STREAM_INFO, sddtest::BuildDocumentInfo({})}});
  const ConvertResult r = Convert(path);
  ASSERT_TRUE(r.ok) << r.error;
  const std::vector<Frame> &frames = r.doc.sections[0].frames;
  // The loop indexes made by the frame's number, so the counts have to match first.
  ASSERT_EQ(frames.size(), std::size(made));
  for (size_t i = 0; i < frames.size(); ++i)
    EXPECT_EQ(frames[i].geometry.cornerRadius, made[i].radius) << i;
  const std::string svg = RenderSvg(r.doc, {})[0];
  // The height is 3000 - 100 = 2900. The expected text ties the radius to the first shape's
  // position and size.
  EXPECT_NE(svg.find("<rect class=\"shape\" x=\"100\" y=\"100\" width=\"4000\" height=\"2900\" "
                     "rx=\"400\" ry=\"400\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("x=\"5100\" y=\"100\" width=\"4000\" height=\"2900\" rx=\"400\""),
            std::string::npos);
  // This is the fifth shape, the one with radius 0. The two searches above show that rx follows
  // directly after the height when there is one, which gives this absence its meaning.
  EXPECT_EQ(svg.find("x=\"20100\" y=\"100\" width=\"4000\" height=\"2900\" rx="),
            std::string::npos);
}

// Plainly the same document has no attributes anywhere.
TEST_F(HostAttributes, PlainHasNone) {
  const ConvertResult r = Convert(MadeDocument(dir), false);
  ASSERT_TRUE(r.ok) << r.error;
  for (const Frame &f : r.doc.sections[0].frames) {
    EXPECT_FALSE(f.style);
    EXPECT_TRUE(f.styles.empty());
  }
  // The JSON must leave the keys out altogether, so a reader of plain output meets no empty
  // styles.
  const ordered_json j = RenderJson(r.doc);
  for (const ordered_json &f : j["sections"][0]["frames"]) {
    EXPECT_FALSE(f.contains("style"));
    EXPECT_FALSE(f.contains("paragraphStyles"));
  }
}

// Elternabend1998.sdd as the suite shows it: the title 32 pt in blue, the
// greeting blue italic.
TEST_F(HostAttributes, ElternabendAsTheSuiteShowsIt) {
  const ConvertResult r = Convert(std::string(SDD_CORPUS_DIR) +
                                  "/fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd");
  ASSERT_TRUE(r.ok) << r.error;
  // The checks on the looks run only when a run with the right text turns up. These flags make the
  // test fail if either run is missing.
  bool title = false, greeting = false;
  for (const Section &s : r.doc.sections)
    for (const Frame &f : s.frames)
      for (const ParagraphStyle &p : f.styles)
        for (const StyledRun &run : p.runs) {
          // The whole text has to match, so the title must arrive as one run and not in pieces.
          if (run.text == "Elternabend") {
            title = true;
            // The size is in hundredths of a millimetre: 32 pt is 32 * 2540 / 72, about 1128.
            EXPECT_EQ(run.style.size, 1128u);
            EXPECT_EQ(run.style.color, 0x0047FFu);
            EXPECT_EQ(run.style.shadow, true);
          }
          if (run.text == "Freundliche Grüsse") {
            greeting = true;
            EXPECT_EQ(run.style.posture, 2u);
            EXPECT_EQ(run.style.color, 0x0000FFu);
            EXPECT_EQ(run.style.font, "times");
          }
        }
  EXPECT_TRUE(title);
  EXPECT_TRUE(greeting);
  EXPECT_TRUE(r.doc.warnings.empty());
}

}  // namespace
