// SPDX-License-Identifier: Apache-2.0
// The page walk: master pages, pages, section boundaries, stop answers and
// the model end, on documents written with the builder.
#include "format/page_walker.h"

#include <gtest/gtest.h>

#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

Object Box(const std::string &text, uint16_t layer = 0) {
  Object o = Object::TextBox({1, 2, 3, 4}, {Paragraph(text)});
  o.layer = layer;
  return o;
}

/// A master page with a background object (layer 1) and another (layer 0),
/// then one page per value with one text box named P1, P2, ...
Bytes PagesWithValues(const std::vector<uint16_t> &values, DrawingBuilder *keep = nullptr) {
  DrawingBuilder d;
  d.layer(0, "LAYER_LAYOUT").layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(800, 600).object(Box("bg", 1)).object(Box("mo", 0)).end();
  for (size_t i = 0; i < values.size(); ++i)
    d.page(values[i]).object(Box(std::string(1, 'P') += std::to_string(i + 1))).end();
  if (keep != nullptr) *keep = d;
  return d.finish();
}

}  // namespace

TEST(PageWalker, SectionsOfOneZeroOneZeroAnsweringOne) {
  DrawingBuilder layout;
  DrawHarness h(PagesWithValues({1, 0, 1, 0}, &layout));
  h.rec.breakAnswer = Answers(SDD_BREAK_SECTION, {1, 1, 1});
  h.section();
  EXPECT_EQ(h.frame.right, 800);
  EXPECT_EQ(h.frame.bottom, 600);
  EXPECT_EQ(h.read(), 0u);
  EXPECT_EQ(Outline(h.rec), "[bg|][mo|][P1|][P2|]<S>");
  EXPECT_EQ(Tell(*h.drawReader), layout.pages()[2].start);
  h.rec.clear();
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[bg|][P3|][P4|]<E>");
  EXPECT_EQ(h.proc->doc.save.replayingMasterPages, 0u);
  EXPECT_EQ(h.rec.protocolErrors, 0);
}

TEST(PageWalker, AnswerZeroKeepsEverythingInOneRead) {
  DrawHarness h(PagesWithValues({1, 0, 1, 0}));
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[bg|][mo|][P1|][P2|]<S>[P3|][P4|]<E>");
}

// Section boundaries for value sequences under the three kinds of answer:
// 0 goes on, 1 ends the section before the page, anything else stops the
// read after entering the page (the next read goes on inside it).
TEST(PageWalker, SectionBoundaryRule) {
  struct Case {
    std::vector<uint16_t> values;
    int32_t answer;
    std::vector<std::string> reads;  // outline of each read, in order
  };
  const Case cases[] = {
      {{1, 0, 1, 0}, 0, {"[bg|][mo|][P1|][P2|]<S>[P3|][P4|]<E>"}},
      {{1, 0, 1, 0}, 1, {"[bg|][mo|][P1|][P2|]<S>", "[bg|][P3|][P4|]<E>"}},
      {{1, 0, 1, 0, 1, 0},
       1,
       {"[bg|][mo|][P1|][P2|]<S>", "[bg|][P3|][P4|]<S>", "[bg|][P5|][P6|]<E>"}},
      {{1, 0, 1, 0, 1, 0}, 0, {"[bg|][mo|][P1|][P2|]<S>[P3|][P4|]<S>[P5|][P6|]<E>"}},
      // 2 stops the read with the reader inside page 3; the next read (same
      // section, no replay) goes on with its objects.
      {{1, 0, 1, 0}, 2, {"[bg|][mo|][P1|][P2|]<S>", "[P3|][P4|]<E>"}},
      // Only the low 16 bits count: 0x10000 is an answer of 0.
      {{1, 0, 1, 0}, 0x10000, {"[bg|][mo|][P1|][P2|]<S>[P3|][P4|]<E>"}},
      {{0, 0, 0}, 1, {"[bg|][mo|][P1|][P2|][P3|]<E>"}},
      {{1, 1, 1}, 1, {"[bg|][mo|][P1|][P2|][P3|]<E>"}},
      // Values other than 0 and 1 hide the page's objects.
      {{1, 2, 1, 2}, 1, {"[bg|][mo|][P1|]<S>", "[bg|][P3|]<E>"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.values) + " answer " + std::to_string(c.answer));
    DrawHarness h(PagesWithValues(c.values));
    h.rec.breakAnswer = [&](uint32_t kind) { return kind == SDD_BREAK_SECTION ? c.answer : 0; };
    std::vector<std::string> reads;
    h.section();
    for (int i = 0; i < 10; ++i) {
      h.rec.clear();
      h.read();
      reads.push_back(Outline(h.rec));
      if (reads.back().ends_with("<E>")) break;
      // A section ends at an accepted break; a stop answer reads on.
      if (c.answer == 1) h.section();
    }
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(PageWalker, FrameAnswerStopsTheReadAndTheNextGoesOn) {
  DrawingBuilder d;
  d.page(1).object(Box("a")).object(Box("b")).object(Box("c")).end();
  d.page(1).object(Box("d")).end();
  DrawingBuilder copy = d;
  DrawHarness h(d.finish());
  int frames = 0;
  h.rec.breakAnswer = [&](uint32_t kind) {
    return kind == SDD_BREAK_FRAME_END && ++frames == 2 ? 7 : 0;
  };
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[a|][b|]");
  EXPECT_EQ(Tell(*h.drawReader), copy.objects()[1].end);
  h.rec.clear();
  h.read();
  // The page's end marker still brings the walk to the page record's end.
  EXPECT_EQ(Outline(h.rec), "[c|][d|]<E>");
}

TEST(PageWalker, PageWithoutValueRaisesNoBreak) {
  DrawingBuilder d;
  d.page(1).object(Box("a")).end();
  d.page(0).object(Box("b")).end();
  PageLayout none;
  none.hasValue = false;
  d.page(none).object(Box("c")).end();
  DrawHarness h(d.finish());
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[a|][b|][c|]<E>");
  EXPECT_EQ(h.proc->doc.save.lastPageValue, 0);
}

TEST(PageWalker, LayerSubRecordsComeBeforeTheDescriptor) {
  DrawingBuilder d;
  PageLayout p;
  p.pageValue = 2;
  p.layers = {{0, "LAYER_LAYOUT"}, {1, "LAYER_BACKGRNDOBJ"}};
  d.page(p).object(Box("hidden")).end();
  d.page(1).object(Box("shown")).end();
  DrawHarness h(d.finish());
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[shown|]<E>");
}

TEST(PageWalker, BareEndMarkerBeforeModelEndIsStepped) {
  DrawingBuilder d;
  d.page(1).object(Box("a")).end();
  d.bareEnd();
  d.page(1).object(Box("b")).end();
  DrawHarness h(d.finish());
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[a|][b|]<E>");
}

TEST(PageWalker, TruncatedStreamSendsOneEndPerRead) {
  DrawingBuilder d;
  d.page(1).object(Box("a")).end();
  d.page(1).object(Box("b")).end();
  DrawingBuilder copy = d;
  Bytes draw = d.finish();
  draw.resize(copy.pages()[1].start);
  DrawHarness h(draw);
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[a|]<E>");
  h.rec.clear();
  h.read();
  EXPECT_EQ(Outline(h.rec), "<E>");
  // Extended output: the data ended before the model end the header names,
  // where the second page should stand.
  DrawHarness x(draw);
  x.proc->doc.ext.on = true;
  x.section();
  x.read();
  EXPECT_TRUE(ExtendedOutline(x.rec).ends_with("{W" + std::to_string(SDD_XWARN_STREAM_ENDS_EARLY) +
                                               ":" + std::to_string(x.proc->doc.save.modelEnd) +
                                               "}<E>"))
      << ExtendedOutline(x.rec);
}

// A sound document walks without a warning.
TEST(PageWalker, SoundDocumentWalksWithoutWarnings) {
  DrawHarness x(PagesWithValues({1, 0, 1, 0}));
  x.proc->doc.ext.on = true;
  x.section();
  x.read();
  EXPECT_EQ(x.rec.count(SDD_OUT_VECTOR_ITEM, SDD_XITEM_WARNING), 0) << ExtendedOutline(x.rec);
  EXPECT_TRUE(ExtendedOutline(x.rec).ends_with("<E>"));
}

TEST(PageWalker, ModelEndStopsTheWalk) {
  DrawingBuilder d;
  d.page(1).object(Box("a")).end();
  DrawingBuilder copy = d;
  d.page(1).object(Box("b")).end();
  d.modelEnd(copy.pages()[0].end);
  DrawHarness h(d.finish());
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[a|]<E>");
}

// Records whose size or leading block would move the walk backwards end it
// as the end of the data: one kind-2 break, and the read returns.
TEST(PageWalker, BackwardRecordsEndTheWalk) {
  struct Case {
    const char *name;
    std::function<void(DrawingBuilder &)> build;
    uint32_t warning;          // the extended warning where the walk ends
    bool pageSizeTen = false;  // the page's size field points inside it
    bool layerBack = false;    // the page's second layer points back to its first
  };
  const Case cases[] = {
      {"layer record of size 0", [](DrawingBuilder &d) { d.record("DrLy", Bytes(20, 0), 0); },
       SDD_XWARN_RECORD_UNDERSIZED},
      {"other record of size 9", [](DrawingBuilder &d) { d.record("Junk", Bytes(20, 0), 9); },
       SDD_XWARN_RECORD_UNDERSIZED},
      {"size whose body wraps back",
       [](DrawingBuilder &d) { d.record("Junk", Bytes(20, 0), 0xFFFFFFF0u); },
       SDD_XWARN_WALK_WENT_BACK},
      {"page with first block 3",
       [](DrawingBuilder &d) {
         PageLayout p;
         p.blockA = 3;
         d.page(p).object(Box("x")).end();
       },
       SDD_XWARN_PAGE_UNREADABLE},
      {"master page with first block 0",
       [](DrawingBuilder &d) { d.masterPage(1, 1, 0).object(Box("x")).end(); },
       SDD_XWARN_PAGE_UNREADABLE},
      {"page layer of size 2",
       [](DrawingBuilder &d) { d.page(1).record("DrLy", Bytes(4, 0), 2).object(Box("x")).end(); },
       SDD_XWARN_RECORD_UNDERSIZED},
      {"object record of size 4",
       [](DrawingBuilder &d) {
         Object o = Box("x");
         o.recordSize = 4;
         d.page(1).object(o).end();
       },
       SDD_XWARN_RECORD_UNDERSIZED},
      {"size pointing back to the first page",
       [](DrawingBuilder &d) { d.record("Junk", {}, d.pages()[0].start - d.position()); },
       SDD_XWARN_WALK_WENT_BACK},
      {"page layer pointing back to the layer before it",
       [](DrawingBuilder &d) {
         PageLayout p;
         p.layers = {{0, "L"}, {1, "M"}};
         d.page(p).object(Box("x")).end();
       },
       SDD_XWARN_PAGE_UNREADABLE, false, true},
      {"page whose end lies before its end marker",
       [](DrawingBuilder &d) { d.page(1).object(Box("x")).end(); }, SDD_XWARN_WALK_WENT_BACK, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrawingBuilder d;
    d.page(1).object(Box("a")).end();
    c.build(d);
    d.page(1).object(Box("z")).end();
    const uint32_t first = d.pages()[0].start, second = d.pages()[1].start;
    Bytes draw = d.finish();
    if (c.pageSizeTen) draw[second + 6] = 10, draw[second + 7] = draw[second + 8] = 0;
    if (c.layerBack) {
      // Sub-records begin 54 bytes into a page; a layer named "L" spans 16.
      const size_t size = second + 54 + 16 + 6;
      ASSERT_EQ(draw[size], 16);
      draw[size] = 0xF0, draw[size + 1] = draw[size + 2] = draw[size + 3] = 0xFF;
    }
    DrawHarness h(draw);
    h.section();
    h.read();
    const std::string out = Outline(h.rec);
    EXPECT_TRUE(out.ends_with("<E>")) << out;
    EXPECT_EQ(h.rec.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL), 1) << out;
    EXPECT_EQ(out.find("[z"), std::string::npos) << out;
    EXPECT_LT(h.rec.total, 100u);
    EXPECT_EQ(h.rec.count(SDD_OUT_VECTOR_ITEM, SDD_XITEM_WARNING), 0) << "plain output warns";
    // Extended output says why the walk ended there, at the record concerned.
    DrawHarness x(draw);
    x.proc->doc.ext.on = true;
    x.section();
    x.read();
    const Call *w = nullptr;
    for (const Call &call : x.rec.calls)
      if (call.id == SDD_OUT_VECTOR_ITEM && call.a[0] == SDD_XITEM_WARNING) w = &call;
    ASSERT_NE(w, nullptr) << ExtendedOutline(x.rec);
    EXPECT_EQ(static_cast<uint32_t>(Word32(*w, 0)), c.warning) << ExtendedOutline(x.rec);
    // at the record concerned, which stands behind the first page
    EXPECT_GT(static_cast<uint32_t>(Word32(*w, 1)), first);
  }
}

TEST(PageWalker, ReplayJumpsToWhereTheLastSectionStopped) {
  // Two master pages; the replay shows background objects of both.
  DrawingBuilder d;
  d.layer(3, "LAYER_BACKGRNDOBJ");
  d.masterPage(10, 10).object(Box("m1", 3)).object(Box("x1", 0)).end();
  d.masterPage(10, 10).object(Box("m2", 3)).end();
  d.page(1).object(Box("P1")).end();
  d.page(0).object(Box("P2")).end();
  d.page(1).object(Box("P3")).end();
  DrawHarness h(d.finish());
  h.rec.breakAnswer = Answers(SDD_BREAK_SECTION, {1});
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[m1|][x1|][m2|][P1|][P2|]<S>");
  EXPECT_EQ(h.proc->doc.backgroundLayerId, 3);
  h.rec.clear();
  h.section();
  h.read();
  EXPECT_EQ(Outline(h.rec), "[m1|][m2|][P3|]<E>");
}
