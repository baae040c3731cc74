// SPDX-License-Identifier: Apache-2.0
// Page setup: the background layer, the first master page and its frame.
#include "format/page_setup.h"

#include <gtest/gtest.h>

#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

// Runs ReadPageSetup over small built drawings and checks the background layer id and the position
// and frame of the first master page. Scan() passes the document's own position and layer fields,
// so those persist between calls, while the frame starts at -1 each time to show that it was
// written. The tests cover name matching, where the scan stops, and damaged or shortened streams.
struct Frame {
  int32_t l = -1, t = -1, r = -1, b = -1;
};

Frame Scan(DrawHarness &h) {
  Frame s;
  sdd::ReadPageSetup(*h.drawReader, s.l, s.t, s.r, s.b, h.proc->doc.save.firstMasterPagePosition,
                     h.proc->doc.backgroundLayerId);
  return s;
}

}  // namespace

TEST(PageSetup, BackgroundLayerRules) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint8_t, std::string>> layers;
    uint8_t expected;
  };
  // A stored name matches when all its characters equal the start of LAYER_BACKGRNDOBJ, case
  // included; without a match the id is 0. The name with a NUL has 18 characters against 17, so it
  // is too long and layer 9 is taken.
  const Case cases[] = {
      {"first match decides",
       {{0, "LAYER_LAYOUT"}, {1, "LAYER_BACKGRNDOBJ"}, {7, "LAYER_BACKGRNDOBJ"}},
       1},
      {"leading part matches", {{4, "LAYER"}, {1, "LAYER_BACKGRNDOBJ"}}, 4},
      {"empty name matches", {{2, ""}, {1, "LAYER_BACKGRNDOBJ"}}, 2},
      {"letter case differs", {{3, "layer_backgrndobj"}}, 0},
      {"longer name with a NUL",
       {{6, std::string("LAYER_BACKGRNDOBJ\0", 18)}, {9, "LAYER_BACKGRNDOBJ"}},
       9},
      {"longer name", {{6, "LAYER_BACKGRNDOBJECTS"}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrawingBuilder d;
    for (const auto &[id, name] : c.layers) d.layer(id, name);
    d.masterPage(800, 600).end();
    DrawHarness h(d.finish());
    Scan(h);
    EXPECT_EQ(h.proc->doc.backgroundLayerId, c.expected);
  }
}

TEST(PageSetup, LayersAfterTheFirstMasterPageAreNotExamined) {
  DrawingBuilder d;
  d.layer(0, "LAYER_LAYOUT").masterPage(10, 20).end();
  // Layer 5 would match, but the scan has already ended at the 10 by 20 master page.
  d.layer(5, "LAYER_BACKGRNDOBJ").masterPage(30, 40).end();
  DrawHarness h(d.finish());
  const Frame s = Scan(h);
  EXPECT_EQ(h.proc->doc.backgroundLayerId, 0);
  EXPECT_EQ(s.r, 10);
  EXPECT_EQ(s.b, 20);
}

TEST(PageSetup, FrameOfTheFirstMasterPageAndTheReaderComesBack) {
  DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ").record("Othr", Bytes(30, 7));
  d.masterPage(27940, 21590, 4).end();  // first block: just its length word
  d.page(1).end();
  const uint32_t master = d.masterPages()[0].start;
  DrawHarness h(d.finish());
  // An arbitrary position away from the start, to show that each scan puts the reader back.
  SeekTo(*h.drawReader, 77);
  for (int i = 0; i < 2; ++i) {
    const Frame s = Scan(h);
    EXPECT_EQ(s.l, 0);
    EXPECT_EQ(s.t, 0);
    EXPECT_EQ(s.r, 27940);
    EXPECT_EQ(s.b, 21590);
    EXPECT_EQ(h.proc->doc.save.firstMasterPagePosition, master);
    EXPECT_EQ(Tell(*h.drawReader), 77u);
  }
  // Learnt once per document.
  h.proc->doc.save.firstMasterPagePosition = 5;
  // The planted 5 survives because a position that is already non-zero is kept.
  Scan(h);
  EXPECT_EQ(h.proc->doc.save.firstMasterPagePosition, 5u);
}

TEST(PageSetup, NoMasterPage) {
  DrawingBuilder d;
  d.layer(2, "LAYER_BACKGRNDOBJ").page(1).end();
  DrawHarness h(d.finish());
  const Frame s = Scan(h);
  // The OR is 0 only if all four values are 0, so none kept its -1.
  EXPECT_EQ(s.l | s.t | s.r | s.b, 0);
  EXPECT_EQ(h.proc->doc.save.firstMasterPagePosition, 0u);
  EXPECT_EQ(h.proc->doc.backgroundLayerId, 2);
}

// Records that would move the scan backwards end it as the end of the data.
TEST(PageSetup, BackwardRecordsEndTheScan) {
  struct Case {
    const char *name;
    std::function<void(DrawingBuilder &)> build;
  };
  // Sizes count from the start of the record, whose head takes 10 bytes. Sizes 0, 3 and 9 thus end
  // inside the head, and 0xFFFFFFF6 wraps to 10 bytes before the record.
  const Case cases[] = {
      {"size 0", [](DrawingBuilder &d) { d.record("Othr", Bytes(12, 0), 0); }},
      {"size 9", [](DrawingBuilder &d) { d.record("Othr", Bytes(12, 0), 9); }},
      {"size wraps back", [](DrawingBuilder &d) { d.record("Othr", Bytes(12, 0), 0xFFFFFFF6u); }},
      {"matched layer skipped with size 3",
       [](DrawingBuilder &d) { d.layer(1, "LAYER").record("DrLy", Bytes(12, 0), 3); }},
      {"size pointing back to the first layer",
       [](DrawingBuilder &d) {
         // The unsigned difference wraps: from position 80 back to 22 it is 2^32 - 58, and adding
         // it to 80 gives 22 again. Following it would repeat the same layers forever.
         const uint32_t first = d.position();
         d.layer(1, "LAYER_LAYOUT").layer(2, "LAYER_X");
         d.record("Othr", {}, first - d.position());
       }},
      {"master page block 2", [](DrawingBuilder &d) { d.masterPage(1, 1, 2).end(); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrawingBuilder d;
    c.build(d);
    // A sound master page behind the bad record; a right edge of 0 shows that the scan never got
    // there.
    d.masterPage(640, 480).end();
    DrawHarness h(d.finish());
    SeekTo(*h.drawReader, 30);
    const Frame s = Scan(h);
    EXPECT_EQ(s.r, 0);
    EXPECT_EQ(h.proc->doc.save.firstMasterPagePosition, 0u);
    EXPECT_EQ(Tell(*h.drawReader), 30u);
  }
}

TEST(PageSetup, NameCutShortByTheEndDoesNotMatch) {
  DrawingBuilder d;
  d.layer(3, "LAYER_BACKGRNDOBJ");
  Bytes draw = d.finish();
  // The five bytes left spell LAYER, which would match as a leading part if the missing characters
  // were ignored.
  draw.resize(22 + 10 + 3 + 5);  // header, record head, id and count, 5 name bytes
  DrawHarness h(draw);
  const Frame s = Scan(h);
  EXPECT_EQ(h.proc->doc.backgroundLayerId, 0);
  EXPECT_EQ(s.r, 0);
}

TEST(PageSetup, NameLoopStopsAtTheEndOfTheStream) {
  DrawingBuilder d;
  d.layer(3, "LAYER_BACKGRNDOBJ");
  Bytes draw = d.finish();
  draw.resize(22 + 10 + 3 + 2);          // header, record head, id and count, 2 name bytes
  // Offset 32 holds the id, 33 and 34 the count.
  draw[22 + 11] = draw[22 + 12] = 0xFF;  // a count of 65535
  DrawHarness h(draw);
  const int before = h.drawStream.counts.reads;
  Scan(h);
  EXPECT_EQ(h.proc->doc.backgroundLayerId, 0);
  EXPECT_LT(h.drawStream.counts.reads - before, 20);  // not one refill per promised byte
}
