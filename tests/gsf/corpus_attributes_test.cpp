// SPDX-License-Identifier: Apache-2.0
// Real documents' attributes, resolved through their style sheets: what the
// suite shows for the same objects (read off its rendering of each file)
// must come out of the bytes.
#include <gtest/gtest.h>

#include "corpus.h"
#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

struct Expected {
  const char *file;
  std::vector<std::string> pieces;  // in the attribute outline, in this order
};

const Expected kExpected[] = {
    // The title: 32 pt (1128) in blue shades, shadowed, set left by its
    // paragraph; the greeting and the names blue italic; the letter 16 pt
    // "times", a roman face.
    {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd",
     {"{S Standard~LT~Hintergrund/45054}{line s0}{fill s0}", "{line s1 w0 #000000 ",
      "{fill s1 #d3d3d3 ",
      // its bullet item (not shown): StarBats 0x22 at 75 %
      "{P a0 ind:0,0,0 sp:0,0 ls:0,0,200,100,0 Standard/2}{B k6 s34 n1 %75 w1200 #000000 "
      "StarBats/0}{T times/3 1128 w5 p0 u0 x0 #0000ff sh}"
      "Einladun{T times/3 1128 w0 p0 u0 x0 #0000ff sh}g",
      "{T times/3 1128 w0 p0 u0 x0 #0047ff sh}Elternabend",
      "{T times/3 564 w5 p2 u0 x0 #0000ff}Freundliche Gr\xfcsse|",
      "{T times/3 564 w5 p2 u0 x0 #0000ff}Katrin "}},
    // The title: centred, 44 pt (1552) Arial; the group rectangles and the
    // master page's background have no line.
    {"fosnola__libstaroffice__Pres5__go-oox-5.sdd",
     {"{S Default~LT~Hintergrund/45054}{line s0}{fill s1 #ffffff}",
      "{S Default~LT~Titel/45054}{line s0}{fill s0 #ffffff}",
      "{P a3 ind:0,0,0 sp:0,0 ls:0,1,93,93,0 lvl0 bul0 Default~LT~Titel/45054}"
      "{B k6 s0 n1 %45 w0 #ffffff StarSymbol/0}"
      "{T Arial/0 1552 w5 p0 u0 x0 #000000}Savings for libsvx (2)?|",
      "{S Default/2}{line s0 w26 #000000 ", "{fill s0 #99ccff ",
      "{T Arial/0 635 w5 p0 u0 x0 #000000}dlopen time: millions of cycles.|",
      // outline paragraphs: their level and indents from their style sheets
      "{P a0 ind:1270,0,-599 sp:0,500 ls:0,1,93,93,0 lvl1 bul0 Default~LT~Gliederung 1/45054}",
      // the arrows of slide 2: solid, their end a triangle as stored
      "{line s1 w26 #000000 ", "end:4,300x300 ew210 ec0}{end 150,0;300,300;0,300;150,0}"}},
};

void PrintTo(const Expected &e, std::ostream *os) { *os << e.file; }

class CorpusAttributes : public testing::TestWithParam<Expected> {};

TEST_P(CorpusAttributes, AsTheSuiteShowsThem) {
  const Expected &e = GetParam();
  const Document doc = LoadDrawDocument(std::string(SDD_CORPUS_DIR) + "/" + e.file);
  DrawHarness h(doc);
  h.attributes();
  ASSERT_TRUE(h.proc->doc.attributes.usable);
  EXPECT_FALSE(h.proc->doc.attributes.failed);
  h.section();
  h.read();
  EXPECT_EQ(h.rec.protocolErrors, 0);
  const std::string all = AttributeOutline(h.rec);
  size_t at = 0;
  for (const std::string &piece : e.pieces) {
    const size_t found = all.find(piece, at);
    ASSERT_NE(found, std::string::npos) << piece << "\nin\n" << all.substr(at, 3000);
    at = found + piece.size();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusAttributes, testing::ValuesIn(kExpected));

// Every corpus file's pools and style sheets read whole, none capped.
TEST(CorpusAttributes, EveryFileReadsWhole) {
  for (const std::string &path : CorpusFiles()) {
    const Document doc = LoadDrawDocument(path);
    DrawHarness h(doc);
    h.attributes();
    const sdd::AttributeState &s = h.proc->doc.attributes;
    EXPECT_TRUE(s.usable) << path;
    EXPECT_FALSE(s.failed) << path << " stops at " << s.failedAt;
    EXPECT_EQ(s.capped, 0) << path;
    EXPECT_GT(s.styles, 10u) << path;
    h.section();
    h.read();
    EXPECT_EQ(h.rec.protocolErrors, 0) << path;
    for (const Call &c : h.rec.calls)
      if (c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_XITEM_WARNING)
        ADD_FAILURE() << path << ": warning " << Word32(c, 0);
  }
}

}  // namespace
