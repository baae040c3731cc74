// SPDX-License-Identifier: Apache-2.0
// The master pages a page is drawn on and its background, on made
// documents read plainly (no new calls, the text as ever) and with the
// extended output (SDD_XITEM_PAGE_MASTERS and SDD_XITEM_PAGE_BACKGROUND
// behind each page's SDD_XITEM_PAGE).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

// Builds small drawings in memory, runs them through DrawHarness and compares the recorded calls
// with short strings. Master(), Page(), Filled() and Text() supply the layouts and objects that
// each Case puts into a DrawingBuilder. The parameterised test reads every case in both modes,
// while two separate tests cover a drawing without pools and a document read in three sections.
// Fills go into the pool before the drawing is built, because objects refer to them by surrogate,
// and attributes() is called before section() and read().
constexpr uint16_t kGraphic = 2, kNone = 0xFFF0;

/// The new records in short, page by page:
///   {P<kind> m<master>} a page, {M} a master page,
///   <masters <stored>: <index>[-<hidden layers>] ...>,
///   <bg page|master m<index> [fill s<style> #rrggbb]>, {W<code>:<detail>}.
std::string Surroundings(const Recorder &rec) {
  std::string s;
  for (const Call &c : rec.calls) {
    if (c.id != SDD_OUT_VECTOR_ITEM) continue;
    auto w = [&](size_t i) { return static_cast<uint32_t>(Word32(c, i)); };
    switch (c.a[0]) {
      case SDD_XITEM_PAGE:
        // A slide page on master 1 gives {P0 m1}, a notes page on master 2 gives {P1 m2}.
        s += (w(0) & SDD_XPAGE_FLAG_MASTER) != 0
                 ? "{M}"
                 : "{P" + Num(Word32(c, 1)) + " m" + Num(Word32(c, 10)) + "}";
        break;
      case SDD_XITEM_PAGE_MASTERS: {
        // The loop runs over word 1, the entries present in the record; word 0 is only printed.
        s += "<masters " + std::to_string(w(0)) + ":";
        for (uint32_t i = 0; i < w(1); ++i) {
          // An entry is nine words from word 4 on: the master index, then eight words with one bit
          // for each of 256 layers. A clear bit means hidden: layer 33 of entry 0 is bit 1 of word
          // 6 (5 + 33 / 32).
          s += " " + std::to_string(w(4 + 9 * i));
          for (uint32_t layer = 0; layer < 256; ++layer)
            if ((w(5 + 9 * i + layer / 32) & (1u << (layer % 32))) == 0)
              s += "-" + std::to_string(layer);
        }
        s += ">";
        break;
      }
      case SDD_XITEM_PAGE_BACKGROUND: {
        s += w(0) == SDD_XBACKGROUND_PAGE ? "<bg page" : "<bg master m" + Num(Word32(c, 1));
        if (w(4) != 0) {
          // Room for '#', six hex digits and the NUL.
          char colour[8];
          std::snprintf(colour, sizeof colour, "#%06x", w(6));
          // The style number is printed for any fill, the colour only when the flag says that word
          // 6 holds one.
          s += " fill s" + std::to_string(w(5)) + ((w(4) & SDD_XFILL_COLOR) ? colour : "");
        }
        s += ">";
        break;
      }
      case SDD_XITEM_WARNING:
        s += "{W" + Num(Word32(c, 0)) + ":" + Num(Word32(c, 2)) + "}";
        break;
      // Other extended items are left out, so the expected strings change only with pages,
      // masters, backgrounds and warnings.
      default:
        break;
    }
  }
  return s;
}

// Masters() passes 2 for the handout, 0 for the slide and 1 for the notes master.
PageLayout Master(uint16_t kind) {
  PageLayout p;
  p.tail = PageTail{kind, std::nullopt, {}};
  return p;
}

// `value` is also the index of the master page used. The tail kind follows from it: 1 gives kind 0
// (slide), 2 gives 1 (notes), 0 gives 2 (handout).
PageLayout Page(uint16_t value) {
  PageLayout p;
  p.pageValue = value;
  p.tail = PageTail{static_cast<uint16_t>(value == 2 ? 1 : value == 0 ? 2 : 0), std::nullopt, {}};
  return p;
}

/// A rectangle filled with `fill` (a set item's surrogate).
Object Filled(uint16_t fill, uint8_t empty) {
  Object o = Object::Box({0, 0, 28000, 21000}, 3);
  // Only a rectangle marked as an empty placeholder counts as a background; with 0 it is an
  // ordinary object.
  o.emptyPlaceholder = empty;
  ObjectAttributes a;
  a.sets[1] = fill;
  a.style = "Standard";
  a.family = kGraphic;
  o.attributes = a;
  return o;
}

Object Text(const std::string &text) {
  Object o = Object::TextBox({1, 2, 3, 4}, {Paragraph(text).styled("Standard")});
  ObjectAttributes a;
  a.style = "Standard";
  o.attributes = a;
  return o;
}

// Surrogates handed out by the pool builder, so they are known only once the pool of that run has
// been filled.
struct Fills {
  uint16_t blue, red;
};

/// The masters of a presentation: handout (0), slide (1) with a background
/// rectangle of `background` (kNone: none), notes (2).
void Masters(DrawingBuilder &d, uint16_t background, uint8_t empty = 1) {
  // Call order fixes the indices that page values and the expected strings refer to; a master page
  // put in front would shift them all.
  d.masterPage(Master(2)).end();
  d.masterPage(Master(0));
  if (background != kNone) d.object(Filled(background, empty));
  d.object(Text("Title")).end();
  d.masterPage(Master(1)).end();
}

// `build` runs once per mode, each time on a fresh builder, so it must not keep state between
// calls.
struct Case {
  const char *name;
  std::function<void(DrawingBuilder &, const Fills &)> build;
  const char *plain;     // the plain outline
  const char *extended;  // the new records
};

const Case kCases[] = {
    {"slide and notes page on their master pages: the slide master's background",
     [](DrawingBuilder &d, const Fills &f) {
       // The notes page gets no <bg> because master 2 holds no rectangle.
       Masters(d, f.blue);
       d.page(Page(1)).object(Text("s")).end();
       d.page(Page(2)).object(Text("n")).end();
     },
     "[][Title|][s|]<E>",
     "{M}{M}{M}{P0 m1}<masters 1: 1><bg master m1 fill s1#0000ff>{P1 m2}<masters 1: 2>"},
    {"the page's own background object stands in for the master page's",
     [](DrawingBuilder &d, const Fills &f) {
       Masters(d, f.blue);
       PageLayout p = Page(1);
       // Red on the page against blue on the master shows which one was taken; the record then
       // names the page and no master index.
       p.background = Filled(f.red, 1);
       d.page(p).object(Text("s")).end();
     },
     "[][Title|][s|]<E>", "{M}{M}{M}{P0 m1}<masters 1: 1><bg page fill s1#ff0000>"},
    {"a master page without a background rectangle: none",
     [](DrawingBuilder &d, const Fills &) {
       Masters(d, kNone);
       d.page(Page(1)).object(Text("s")).end();
     },
     "[Title|][s|]<E>", "{M}{M}{M}{P0 m1}<masters 1: 1>"},
    {"a rectangle that is no empty placeholder is no background",
     [](DrawingBuilder &d, const Fills &f) {
       // The plain outline still starts with [], since the rectangle is drawn either way.
       Masters(d, f.blue, 0);
       d.page(Page(1)).object(Text("s")).end();
     },
     "[][Title|][s|]<E>", "{M}{M}{M}{P0 m1}<masters 1: 1>"},
    {"several master pages named, a layer hidden",
     [](DrawingBuilder &d, const Fills &f) {
       Masters(d, f.blue);
       PageLayout p = Page(1);
       // These follow the page value's own master 1, hence three stored entries in the order 1, 2,
       // 0. The hidden layer shows up on each of them.
       p.moreMasters = {2, 0};
       p.hiddenMasterLayer = 33;
       d.page(p).object(Text("s")).end();
     },
     "[][Title|][s|]<E>",
     "{M}{M}{M}{P0 m1}<masters 3: 1-33 2-33 0-33><bg master m1 fill s1#0000ff>"},
    {"a page naming a master page the document does not have",
     [](DrawingBuilder &d, const Fills &f) {
       Masters(d, f.blue);
       d.page(Page(1)).object(Text("s")).end();
       PageLayout p = Page(1);
       // Changed after Page(1) has set the tail, so the kind stays 0 and the record reads {P0 m7}.
       // With masters 0 to 2 only, index 7 is still listed but yields no background.
       p.pageValue = 7;
       d.page(p).object(Text("t")).end();
     },
     "[][Title|][s|]<E>",  // plainly a page value above 1 hides the page's objects
     "{M}{M}{M}{P0 m1}<masters 1: 1><bg master m1 fill s1#0000ff>{P0 m7}<masters 1: 7>"},
    {"descriptor records whose size does not fit: a warning, the background still",
     [](DrawingBuilder &d, const Fills &f) {
       Masters(d, f.blue);
       PageLayout p = Page(1);
       // The warning comes in place of the masters record; the background is still found on master
       // 1.
       p.masterUseSize = 400;
       d.page(p).object(Text("s")).end();
     },
     "[][Title|][s|]<E>", "{M}{M}{M}{P0 m1}{W26:1}<bg master m1 fill s1#0000ff>"},
};

class PageBackgrounds : public testing::TestWithParam<Case> {};

TEST_P(PageBackgrounds, PlainAndExtended) {
  const Case &c = GetParam();
  for (const bool extended : {false, true}) {
    StylePoolBuilder p;
    p.style("Standard", "", kGraphic, {});
    // Both sets hold 1 in item 1018 and differ only in the colour of item 1019, which comes back
    // as #0000ff or #ff0000.
    const Fills fills{p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                   {1019, p.item(1019, item::NamedColour("", 0x0000FF))}}),
                      p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                   {1019, p.item(1019, item::NamedColour("", 0xFF0000))}})};
    DrawingBuilder d;
    c.build(d, fills);
    DrawHarness h(d.finish(), p.finish());
    // The two runs differ in this call alone, so any difference in the records comes from the
    // extended output.
    if (extended) h.attributes();
    h.section();
    h.read();
    EXPECT_EQ(h.rec.protocolErrors, 0);
    if (!extended) {
      EXPECT_EQ(Outline(h.rec), c.plain);
      // Outline() alone could overlook the new records, so the plain run also checks every call
      // for them.
      for (const Call &call : h.rec.calls)
        EXPECT_FALSE(call.id == SDD_OUT_VECTOR_ITEM && (call.a[0] == SDD_XITEM_PAGE_MASTERS ||
                                                        call.a[0] == SDD_XITEM_PAGE_BACKGROUND))
            << call.str();
    } else {
      EXPECT_EQ(Surroundings(h.rec), c.extended);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, PageBackgrounds, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           std::string n;
                           // GoogleTest accepts only letters, digits and underscores here. Case
                           // names must therefore still differ after the replacement, or the suite
                           // fails to register.
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

// Without pools the background is still named, its fill unknown.
TEST(PageBackgrounds, WithoutAttributesTheFillIsNotKnown) {
  DrawingBuilder d;
  Object background = Object::Box({0, 0, 28000, 21000}, 3);
  background.emptyPlaceholder = 1;
  d.masterPage(Master(2)).end();
  d.masterPage(Master(0)).object(background).end();
  d.page(Page(1)).object(Object::TextBox({1, 2, 3, 4}, {Paragraph("s")})).end();
  // This sheet has just an empty field array and no pools, which leaves the attributes unusable.
  StyleSheetBuilder s;
  s.fieldArray({});
  DrawHarness h(d.finish(), s.finish());
  h.attributes();
  EXPECT_FALSE(h.proc->doc.attributes.usable);
  h.section();
  h.read();
  // There are two masters here, handout 0 and slide 1. The background is recognised by its
  // placeholder mark, so master 1 is named even though no fill follows.
  EXPECT_EQ(Surroundings(h.rec), "{M}{M}{P0 m1}<masters 1: 1><bg master m1>");
}

// The master page's fill is resolved once for the pages that share it, and
// every later section, whose master pages are replayed, names it again.
TEST(PageBackgrounds, EverySectionNamesItsBackground) {
  StylePoolBuilder p;
  p.style("Standard", "", kGraphic, {});
  const uint16_t blue = p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                     {1019, p.item(1019, item::NamedColour("", 0x0000FF))}});
  DrawingBuilder d;
  Masters(d, blue);
  for (int i = 0; i < 3; ++i) {
    d.page(Page(1)).object(Text("s")).end();
    d.page(Page(2)).object(Text("n")).end();
  }
  DrawHarness h(d.finish(), p.finish());
  h.attributes();
  // Answering 1 to section breaks ends each read() there, so the three slide and notes pairs
  // arrive as three sections.
  h.rec.breakAnswer = [](uint32_t kind) { return kind == SDD_BREAK_SECTION ? 1 : 0; };
  std::string all;
  for (int section = 0; section < 3; ++section) {
    // Cleared so that each part of `all` holds the calls of one section only.
    h.rec.calls.clear();
    h.section();
    h.read();
    all += Surroundings(h.rec) + "|";
  }
  const std::string slide = "{P0 m1}<masters 1: 1><bg master m1 fill s1#0000ff>";
  const std::string notes = "{P1 m2}<masters 1: 2>";
  EXPECT_EQ(all, "{M}{M}{M}" + slide + notes + "|{M}{M}{M}" + slide + notes + "|{M}{M}{M}" + slide +
                     notes + "|");
}

}  // namespace
