// SPDX-License-Identifier: Apache-2.0
// Attributes on made documents: each case builds the style sheets' pools
// and a page whose objects and paragraphs name their items, and is read
// plainly (no attribute record, the text as without pools) and with the
// extended output (the records as docs/extended-output.md has them).
#include "format/attributes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>

#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

constexpr uint16_t kGraphic = 2, kPresentation = 0xAFFE;
constexpr uint16_t kNone = 0xFFF0, kDefault = 0xFFFE;

PageLayout Slide() {
  PageLayout p;
  p.pageValue = 1;
  return p;
}

/// An object with attributes: its sets (line, fill, text, shadow,
/// outliner, misc) and style.
Object Styled(Object o, const std::string &style,
              std::array<uint16_t, 6> sets = {kNone, kNone, kNone, kNone, kNone, kNone},
              uint16_t family = kGraphic) {
  ObjectAttributes a;
  for (size_t i = 0; i < 6; ++i) a.sets[i] = sets[i];
  a.style = style;
  a.family = family;
  o.attributes = a;
  return o;
}

Object Text(std::vector<Paragraph> paragraphs, const std::string &style = "Standard") {
  return Styled(Object::TextBox({1, 2, 3, 4}, std::move(paragraphs)), style);
}

struct Case {
  const char *name;
  std::function<void(StylePoolBuilder &, DrawingBuilder &)> build;
  const char *plain;     // the plain text outline
  const char *extended;  // the attribute outline
};

const Case kCases[] = {
    {"runs over the paragraph's style: colour, size, weight, posture",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       const uint16_t size = p.item(4007, item::FontHeight(494), 1);
       p.style("Standard", "", kGraphic,
               {{4007, size}, {4006, p.item(4006, item::Font(5, 2, 0, "Helvetica"))}});
       const uint16_t blue = p.item(4005, item::Colour(0x0000FF));
       const uint16_t italic = p.item(4012, item::U8(2));
       const uint16_t bold = p.item(4009, item::U8(8));
       d.page(Slide())
           .object(Text({Paragraph("abcdef")
                             .styled("Standard")
                             .run({4005, blue, 0, 3})
                             .run({4012, italic, 2, 5})
                             .run({4009, bold, 5, 6})}))
           .end();
     },
     "[abcdef|]",
     "[{S Standard/2}{P Standard/2}{T Helvetica/5 494 #0000ff}ab{T Helvetica/5 494 p2 #0000ff}c"
     "{T Helvetica/5 494 p2}de{T Helvetica/5 494 w8}f|]"},
    {"own items over the style's, over its parent's, over the defaults",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.defaultItem(4005, item::Colour(0xFF0000));
       p.defaultItem(4007, item::FontHeight(100), 1);
       p.style("Base", "", kGraphic,
               {{4007, p.item(4007, item::FontHeight(300), 1)}, {4009, p.item(4009, item::U8(8))}});
       p.style("Child", "Base", kGraphic, {{4007, p.item(4007, item::FontHeight(200), 1)}});
       const uint16_t normal = p.item(4009, item::U8(5));
       d.page(Slide())
           .object(Text({Paragraph("x").styled("Child", kGraphic, {{4009, normal}})}, "Child"))
           .end();
     },
     "[x|]", "[{S Child/2}{P Child/2}{T 200 w5 #ff0000}x|]"},
    {"a set that names no item: the style's is not taken",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.style("Standard", "", kGraphic, {{4009, p.item(4009, item::U8(8))}});
       d.page(Slide())
           .object(Text({Paragraph("x").styled("Standard", kGraphic, {{4009, kNone}})}))
           .end();
     },
     "[x|]", "[{S Standard/2}{P Standard/2}{T}x|]"},
    {"paragraph: alignment, indents, spacing, line spacing, level, bullet",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.style("Outline 1", "", kPresentation,
               {{4003, p.item(4003, item::U8(3))},
                {4000, p.item(4000, item::Indents(1000, 200, -300, 1100), 2)},
                {4001, p.item(4001, item::Spacing(50, 120), 1)},
                {4002, p.item(4002, item::LineSpacing(90, 0, 0, 0, 1))},
                {3998, p.item(3998, item::U16(2))},
                {3996, p.item(3996, item::U16(1))}});
       d.page(Slide())
           .object(Text({Paragraph("one").styled("Outline 1", kPresentation), Paragraph("two")},
                        "Outline 1"))
           .end();
     },
     "[one|two|]",
     "[{S? Outline 1/2}{W11:0}{P a3 ind:1100,200,-300 sp:50,120 ls:0,1,0,90,0 lvl2 bul1 Outline "
     "1/45054}{T}one|{P}{T}two|]"},
    {"a bullet item: its kind, symbol, font and scale, shown or not",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.style(
           "Outline", "", kPresentation,
           {{3999, p.item(3999, item::Bullet(6, 0x000080, 0, 2, "StarBats", 1200, 1, 0x22, 75))},
            {3996, p.item(3996, item::U16(1))}});
       const uint16_t numbered =
           p.item(3999, item::Bullet(4, 0x000000, 5, 0, "Arial", 600, 3, 0, 100));
       const uint16_t off = p.item(3996, item::U16(0));
       Object o =
           Styled(Object::TextBox({1, 2, 3, 4},
                                  {Paragraph("dot").styled("Outline", kPresentation),
                                   Paragraph("three").styled("Outline", kPresentation,
                                                             {{3999, numbered}, {3996, off}})}),
                  "Outline", {kNone, kNone, kNone, kNone, kNone, kNone}, kPresentation);
       d.page(Slide()).object(o).end();
     },
     "[dot|three|]",
     "[{S Outline/45054}{P bul1 Outline/45054}{B k6 s34 n1 %75 w1200 #000080 StarBats/0}{T}dot|"
     "{P bul0 Outline/45054}{B k4 s0 n3 %100 w600 #000000 Arial/5}{T}three|]"},
    {"an object's line: none, solid with width and colour, dash, arrowheads",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       const uint16_t none = p.set(1017, {{1000, p.item(1000, item::U16(0))}});
       const uint16_t solid =
           p.set(1017, {{1000, p.item(1000, item::U16(2))},
                        {1002, p.item(1002, item::I32(35))},
                        {1003, p.item(1003, item::NamedColour("Red", 0xFF0000))},
                        {1001, p.item(1001, item::Dash("Fine", 0, 2, 20, 1, 100, 50))},
                        {1004, p.item(1004, item::Arrow("Arrow", {{0, 0}, {100, 300}, {200, 0}}))},
                        {1006, p.item(1006, item::I32(250))},
                        {1008, p.item(1008, item::U8(1))},
                        {1005, p.item(1005, item::Arrow("", {}))}});
       p.style("Standard", "", kGraphic, {});
       d.page(Slide())
           .object(Styled(Object::Box({1, 2, 3, 4}, 3), "Standard",
                          {none, kNone, kNone, kNone, kNone, kNone}))
           .object(Styled(Object::Box({1, 2, 3, 4}, 2), "Standard",
                          {solid, kNone, kNone, kNone, kNone, kNone}))
           .end();
     },
     "[][]",
     "[{S Standard/2}{line s0}][{S Standard/2}{line s2 w35 #ff0000 dash:0,2,20,1,100,50 "
     "start:3,200x300 sw250 sc1 end:0,0x0}{start 0,0;100,300;200,0}]"},
    {"an object's fill: solid, gradient, hatch, bitmap",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       const uint16_t solid = p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                           {1019, p.item(1019, item::NamedColour("", 0x99CCFF))},
                                           {1023, p.item(1023, item::U16(40))}});
       const uint16_t gradient =
           p.set(1047, {{1018, p.item(1018, item::U16(2))},
                        {1020, p.item(1020,
                                      item::Gradient("Sun", 2, 0xFFFF00, 0xFF8000, 450, 10, 30, 70,
                                                     100, 80, 16),
                                      1)}});
       const uint16_t hatch =
           p.set(1047, {{1018, p.item(1018, item::U16(3))},
                        {1021, p.item(1021, item::Hatch("Grid", 1, 0x008000, 150, 300))}});
       const uint16_t bitmap = p.set(1047, {{1018, p.item(1018, item::U16(4))},
                                            {1022, p.item(1022, item::NamedIndex("Sky", 3))}});
       p.style("Standard", "", kGraphic, {});
       auto box = [&](uint16_t fill) {
         return Styled(Object::Box({1, 2, 3, 4}, 3), "Standard",
                       {kNone, fill, kNone, kNone, kNone, kNone});
       };
       d.page(Slide()).object(box(solid)).object(box(gradient)).object(box(hatch));
       d.object(box(bitmap)).end();
     },
     "[][][][]",
     "[{S Standard/2}{fill s1 #99ccff t40}][{S Standard/2}{fill s2 "
     "grad:2,#ffff00,#ff8000,450,10,30,70,100,80,16}][{S Standard/2}{fill s3 "
     "hatch:1,#008000,150,300}][{S Standard/2}{fill s4 bmp}]"},
    {"shadow and text frame from the object's style",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.style("Shadowed", "", kGraphic,
               {{1067, p.item(1067, item::U8(1))},
                {1068, p.item(1068, item::NamedColour("Grey", 0x808080))},
                {1069, p.item(1069, item::I32(200))},
                {1070, p.item(1070, item::I32(-100))},
                {1071, p.item(1071, item::U16(50))},
                {1105, p.item(1105, item::U16(2))},
                {1110, p.item(1110, item::U16(1))},
                {1101, p.item(1101, item::I32(250))},
                {1102, p.item(1102, item::I32(260))},
                {1103, p.item(1103, item::I32(125))},
                {1104, p.item(1104, item::I32(130))},
                {1099, p.item(1099, item::U8(0))},
                {1109, p.item(1109, item::U8(1))},
                {1100, p.item(1100, item::U16(1))},
                {1098, p.item(1098, item::I32(900))}});
       d.page(Slide()).object(Styled(Object::Box({1, 2, 3, 4}, 3), "Shadowed")).end();
     },
     "[]",
     "[{S Shadowed/2}{shadow on1 #808080 200,-100 t50}{frame v2 h1 l250 r260 t125 b130 gh0 gw1 "
     "fit1 min900}]"},
    {"the outliner set of the object over its style, under the paragraph",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.style("Title", "", kPresentation, {{4003, p.item(4003, item::U8(0))}});
       const uint16_t centred = p.item(4003, item::U8(3));
       const uint16_t outliner = p.set(1096, {{4003, centred}});
       const uint16_t right = p.item(4003, item::U8(1));
       Object o =
           Styled(Object::TextBox({1, 2, 3, 4},
                                  {Paragraph("a").styled("Title", kPresentation),
                                   Paragraph("b").styled("Title", kPresentation, {{4003, right}})}),
                  "Title", {kNone, kNone, kNone, kNone, outliner, kNone}, kPresentation);
       d.page(Slide()).object(o).end();
     },
     "[a|b|]", "[{S Title/45054}{P a3 Title/45054}{T}a|{P a1 Title/45054}{T}b|]"},
    {"a direct item in a style and the pool's default by surrogate",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       p.defaultItem(4007, item::FontHeight(777), 1);
       PoolEntry direct{4005, 0, item::Colour(0x123456), 0};
       p.style("Standard", "", kGraphic, {direct, {4007, kDefault}});
       d.page(Slide()).object(Text({Paragraph("z").styled("Standard")})).end();
     },
     "[z|]", "[{S Standard/2}{P Standard/2}{T 777 #123456}z|]"},
    {"a tab and a field in place keep the look of their placeholder",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       const uint16_t red = p.item(4005, item::Colour(0xFF0000));
       p.style("Standard", "", kGraphic, {});
       d.page(Slide())
           .object(Text({Paragraph("a\xff"
                                   "b")
                             .styled("Standard")
                             .run({4034, 0, 1, 2})  // the tab, as a version 4 pool numbers it
                             .run({4005, red, 1, 3})}))
           .end();
     },
     "[a b|]", "[{S Standard/2}{P Standard/2}{T}a{T #ff0000}\tb|]"},
    {"an object record of version 10: two bytes in front of each surrogate",
     [](StylePoolBuilder &p, DrawingBuilder &d) {
       const uint16_t none = p.set(1017, {{1000, p.item(1000, item::U16(0))}});
       Object o =
           Styled(Object::Box({1, 2, 3, 4}, 3), "Old", {none, kNone, kNone, kNone, kNone, kNone});
       o.recordVersion = 10;
       p.style("Old", "", kGraphic, {});
       d.page(Slide()).object(o).end();
     },
     "[]", "[{S Old/2}{line s0}]"},
};

class Attributes : public testing::TestWithParam<Case> {};

std::pair<std::string, std::vector<Call>> ReadCase(const Case &c, bool extended) {
  StylePoolBuilder p;
  DrawingBuilder d;
  c.build(p, d);
  DrawHarness h(d.finish(), p.finish());
  if (extended) h.attributes();
  h.section();
  h.read();
  EXPECT_EQ(h.rec.protocolErrors, 0);
  if (extended) {
    EXPECT_TRUE(h.proc->doc.attributes.usable);
    EXPECT_FALSE(h.proc->doc.attributes.failed);
  }
  return {extended ? AttributeOutline(h.rec) : Outline(h.rec), h.rec.calls};
}

TEST_P(Attributes, PlainAndExtended) {
  const Case &c = GetParam();
  const auto [plain, calls] = ReadCase(c, false);
  EXPECT_EQ(plain, std::string(c.plain) + "<E>");
  for (const Call &call : calls)
    EXPECT_FALSE(call.id == SDD_OUT_VECTOR_ITEM && call.a[0] >= SDD_XITEM_PARAGRAPH_STYLE &&
                 call.a[0] <= SDD_XITEM_OBJECT_STYLE)
        << call.str();
  std::string extended = ReadCase(c, true).first;
  EXPECT_EQ(extended, c.extended);
}

INSTANTIATE_TEST_SUITE_P(Documents, Attributes, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           std::string n;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

// Ids as older pools number them, mapped to the newest version's by the
// maps the files store.
TEST(AttributeIds, OlderVersionsMapToTheNewest) {
  struct IdCase {
    uint16_t stored;
    bool text;
    uint16_t version;
    uint16_t newest;
  };
  const IdCase cases[] = {
      {4009, true, 3, 4009},   // the weight, unchanged from version 3 on
      {4019, true, 3, 4034},   // version 3's tab
      {4022, true, 3, 4037},   // version 3's field
      {4008, true, 2, 4009},   // version 2's weight moved one up in 3
      {4005, true, 4, 4005},   // the newest version: as stored
      {1030, false, 2, 1047},  // version 2's fill set
      {1127, false, 3, 1172}, {1000, false, 1, 1000},
      {5000, true, 3, 5000},  // outside every map: as stored
  };
  for (const IdCase &c : cases)
    EXPECT_EQ(sdd::NewestWhich(c.stored, c.text, c.version), c.newest)
        << c.stored << " of version " << c.version;
}

// A placeholder's tab or field run is numbered as the text pool's version
// does: 4019 and 4022 up to version 3, 4034 and 4037 in version 4 (where
// 4019 is another item). Without pools, version 3's numbers. (The pools
// made here hold no field array, so a field is not found.)
TEST(Attributes, PlaceholderRunsByThePoolsVersion) {
  struct RunCase {
    uint16_t textVersion;  // 0: no pools at all
    uint16_t tab, field;
    const char *text;  // the extended outline of "a<tab>b<field>"
  };
  const RunCase cases[] = {
      {4, 4034, 4037, "a\tb<f?></f>{W3:0}|"},
      {4, 4019, 4022, "a b |"},  // other items in version 4: placeholders no run explains
      {3, 4019, 4022, "a\tb<f?></f>{W3:0}|"},
      {0, 4019, 4022, "a\tb<f100>1</f>|"},
  };
  for (const RunCase &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "version " << c.textVersion << ", runs " << c.tab << "/" << c.field);
    Paragraph para = Paragraph(
                         "a\xff"
                         "b\xff")
                         .run({c.tab, 0, 1, 2})
                         .run({c.field, 0, 3, 4});
    DrawingBuilder d;
    Bytes style;
    if (c.textVersion != 0) {
      StylePoolBuilder p;
      p.textVersion = c.textVersion;
      p.style("Standard", "", kGraphic, {});
      style = p.finish();
      d.page(Slide()).object(Text({para.styled("Standard")})).end();
    } else {
      StyleSheetBuilder s;
      s.fieldArray({Field::PageNumber()});
      style = s.finish();
      d.page(Slide()).object(Object::TextBox({1, 2, 3, 4}, {para})).end();
    }
    DrawHarness h(d.finish(), style);
    h.attributes();
    h.section();
    h.read();
    const std::string out = ExtendedOutline(h.rec);
    const size_t at = out.find("a");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, out.find(']', at) - at), c.text) << out;
  }
}

// Damaged pools: a warning once per document, no attribute records, the
// text as ever.
TEST(Attributes, PoolsCutShortWarnOnce) {
  StylePoolBuilder p;
  p.style("Standard", "", kGraphic, {{4009, p.item(4009, item::U8(8))}});
  Bytes style = p.finish();
  style.resize(40);  // inside the graphic pool
  DrawingBuilder d;
  d.page(Slide())
      .object(Text({Paragraph("a").styled("Standard")}))
      .object(Text({Paragraph("b").styled("Standard")}))
      .end();
  DrawHarness h(d.finish(), style);
  h.attributes();
  EXPECT_TRUE(h.proc->doc.attributes.failed);
  EXPECT_FALSE(h.proc->doc.attributes.usable);
  h.section();
  h.read();
  EXPECT_EQ(AttributeOutline(h.rec), "[{W10:10}a|][b|]");
}

// A stream without pools (as the other builders make it): no records and
// no warning.
TEST(Attributes, NoPoolsNothingSent) {
  DrawingBuilder d;
  d.page(Slide()).object(Text({Paragraph("a").styled("Standard")})).end();
  StyleSheetBuilder s;
  s.fieldArray({});
  DrawHarness h(d.finish(), s.finish());
  h.attributes();
  EXPECT_FALSE(h.proc->doc.attributes.usable);
  EXPECT_FALSE(h.proc->doc.attributes.failed);
  h.section();
  h.read();
  EXPECT_EQ(AttributeOutline(h.rec), "[a|]");
}

// More runs than the filter reads: the first ones count, a warning says
// how many were left out.
TEST(Attributes, RunsBeyondTheCap) {
  StylePoolBuilder p;
  const uint16_t red = p.item(4005, item::Colour(0xFF0000));
  p.style("Standard", "", kGraphic, {});
  Paragraph para = Paragraph(std::string(300, 'x')).styled("Standard");
  for (uint16_t i = 0; i < 300; ++i) para.run({4005, red, i, static_cast<uint16_t>(i + 1)});
  DrawingBuilder d;
  d.page(Slide()).object(Text({para})).end();
  DrawHarness h(d.finish(), p.finish());
  h.attributes();
  h.section();
  h.read();
  const std::string out = AttributeOutline(h.rec);
  EXPECT_NE(out.find("{W13:44}"), std::string::npos) << out;
  // one look for the runs read, the plain one behind them
  EXPECT_NE(
      out.find("{T #ff0000}{W13:44}" + std::string(256, 'x') + "{T}" + std::string(44, 'x') + "|"),
      std::string::npos)
      << out;
}

// Style sheets whose parents name each other: the chain stops.
TEST(Attributes, ParentLoopEnds) {
  StylePoolBuilder p;
  p.style("A", "B", kGraphic, {});
  p.style("B", "A", kGraphic, {{4009, p.item(4009, item::U8(8))}});
  DrawingBuilder d;
  d.page(Slide()).object(Text({Paragraph("a").styled("A")}, "A")).end();
  DrawHarness h(d.finish(), p.finish());
  h.attributes();
  h.section();
  h.read();
  EXPECT_EQ(AttributeOutline(h.rec), "[{S A/2}{P A/2}{T w8}a|]");
}

// Objects and paragraphs of more looks than a document keeps resolved, met
// in an order that comes back to looks resolved long before: each frame
// reads as it does in a document of its own (where nothing was kept from
// another object), and the colours are the ones their styles name.
TEST(Attributes, LooksKeptForTheDocumentMatchLooksResolvedAlone) {
  constexpr int kStyles = 20;  // more than the looks a document keeps
  constexpr int kObjects = 3 * kStyles;
  auto name = [](int s) {
    char n[8];
    std::snprintf(n, sizeof n, "S%d", s);
    return std::string(n);
  };
  auto build = [&](StylePoolBuilder &p, DrawingBuilder &d, int only) {
    std::vector<uint16_t> colours;
    for (int s = 0; s < kStyles; ++s)
      colours.push_back(p.item(4005, item::Colour(0x010000u * static_cast<uint32_t>(s + 1))));
    const uint16_t bold = p.item(4009, item::U8(8));
    const uint16_t italic = p.item(4012, item::U8(2));
    const uint16_t weightSet = p.set(1066, {{4009, bold}});
    const uint16_t postureSet = p.set(1066, {{4012, italic}});
    for (int s = 0; s < kStyles; ++s)
      p.style(name(s), s % 4 == 0 ? "" : name(s - 1), kGraphic,
              {{4005, colours[static_cast<size_t>(s)]}});
    p.style("Plain", "", kGraphic, {{4012, p.item(4012, item::U8(0))}});
    d.page(Slide());
    for (int i = 0; i < kObjects; ++i) {
      if (only >= 0 && i != only) continue;
      // object styles run through all and start again; every third
      // paragraph has a style of its own (with no colour: the object's
      // shows), and the text sets alternate
      const std::string objectStyle = name((i * 7) % kStyles);
      const std::string paraStyle = i % 3 == 0 ? "Plain" : objectStyle;
      const uint16_t set = i % 2 == 0 ? weightSet : postureSet;
      d.object(Styled(Object::TextBox({1, 2, 3, 4}, {Paragraph("ab").styled(paraStyle)}),
                      objectStyle, {kNone, kNone, set, kNone, kNone, kNone}));
    }
    d.end();
  };
  auto outline = [&](int only) {
    StylePoolBuilder p;
    DrawingBuilder d;
    build(p, d, only);
    DrawHarness h(d.finish(), p.finish());
    h.attributes();
    h.section();
    h.read();
    EXPECT_EQ(h.rec.protocolErrors, 0);
    return AttributeOutline(h.rec);
  };
  std::string alone;
  for (int i = 0; i < kObjects; ++i) alone += outline(i);
  const std::string together = outline(-1);
  EXPECT_EQ(together, alone);
  // object 1: style S7 (its own colour 0x080000, over S6's and S5's), the
  // posture set; object 0: paragraph style Plain (upright) over S0
  // (0x010000), the weight set; object 3: Plain again, but the posture set
  // comes before it
  EXPECT_NE(together.find("[{S S7/2}{P S7/2}{T p2 #080000}ab|]"), std::string::npos) << together;
  EXPECT_EQ(together.find("[{S S0/2}{P Plain/2}{T w8 p0 #010000}ab|]"), 0u) << together;
  EXPECT_NE(together.find("[{S S1/2}{P Plain/2}{T p2 #020000}ab|]"), std::string::npos) << together;
}

// More items than the places that keep the items found, named by runs
// twice over: each run's colour is its own item's.
TEST(Attributes, ItemsFoundAgainAreTheirOwn) {
  constexpr uint32_t kItems = 150;
  StylePoolBuilder p;
  std::vector<uint16_t> colours;
  for (uint32_t i = 0; i < kItems; ++i) colours.push_back(p.item(4005, item::Colour(0x10000 + i)));
  p.style("Standard", "", kGraphic, {});
  std::vector<Paragraph> paragraphs;
  std::string expected = "[{S Standard/2}";
  for (uint32_t k = 0; k < 2 * kItems; ++k) {
    const uint32_t i = (k * 7) % kItems;
    paragraphs.push_back(Paragraph("x").styled("Standard").run({4005, colours[i], 0, 1}));
    char look[40];
    std::snprintf(look, sizeof look, "{P Standard/2}{T #%06x}x|", 0x10000 + i);
    expected += look;
  }
  DrawingBuilder d;
  d.page(Slide()).object(Text(paragraphs)).end();
  DrawHarness h(d.finish(), p.finish());
  h.attributes();
  h.section();
  h.read();
  EXPECT_EQ(AttributeOutline(h.rec), expected + "]");
}

// A styled paragraph longer than the reader's buffer, its looks changing
// on both sides of a refill, with a tab and a placeholder no run explains:
// each look stands in front of its own characters, the stretches the
// buffer holds and those it does not read alike.
TEST(Attributes, LongStyledParagraphAcrossTheBuffer) {
  StylePoolBuilder p;
  const uint16_t red = p.item(4005, item::Colour(0xFF0000));
  const uint16_t bold = p.item(4009, item::U8(8));
  p.style("Standard", "", kGraphic, {});
  std::string text;
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<char>('a' + i % 26));
  text[3000] = '\xff';  // the tab's placeholder
  text[4500] = '\xff';  // a placeholder no run explains: a space
  Paragraph para = Paragraph(text)
                       .styled("Standard")
                       .run({4005, red, 0, 1000})
                       .run({4009, bold, 2500, 4000})
                       .run({4034, 0, 3000, 3001});  // the tab, as a version 4 pool numbers it
  DrawingBuilder d;
  d.page(Slide()).object(Text({para})).end();
  DrawHarness h(d.finish(), p.finish());
  h.attributes();
  h.section();
  h.read();
  const std::string expected = "[{S Standard/2}{P Standard/2}{T #ff0000}" + text.substr(0, 1000) +
                               "{T}" + text.substr(1000, 1500) + "{T w8}" + text.substr(2500, 500) +
                               "\t" + text.substr(3001, 999) + "{T}" + text.substr(4000, 500) +
                               " " + text.substr(4501) + "|]";
  EXPECT_EQ(AttributeOutline(h.rec), expected);
}

}  // namespace
