// SPDX-License-Identifier: Apache-2.0
// Real documents in extended output: each section's own page as its record
// stores it (not the first master page, which is the handout's in these
// files), notes objects with their slide, and fields in place. The values
// were read from the drawing streams' bytes.
#include <gtest/gtest.h>

#include "corpus.h"
#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

// Serves both as the expected value in the table and as what the test collects from the recorded
// calls, so the two compare field by field.
struct OwnPage {
  int32_t width, height;
  uint32_t orientation;
};

struct Expected {
  const char *file;
  std::vector<OwnPage> sections;   // the standard page of each section
  // Each text is searched for after the end of the one before, so reordering entries can fail the
  // test, and a text listed twice must occur twice.
  std::vector<std::string> texts;  // in the extended outline, in this order
};

// The \xFC escapes end after one byte because the g that follows is no hex digit; before a digit
// or a to f the literal would have to be split.
const Expected kExpected[] = {
    {"apache__tika__testStarOffice-5.2-draw.sda",
     {{21590, 27940, SDD_XORIENTATION_PORTRAIT}},
     {"[(3 d0 p0:1 M E8)]", "(16 d0 p0:1)This is an example StarOffice 5.2 drawing.|]",
      "(16 d0 p1:1 E3)Notizen durch Klicken hinzuf\xFCgen|]"}},
    {"apache__tika__testStarOffice-5.2-impress.sdd",
     {{28000, 21000, SDD_XORIENTATION_LANDSCAPE}},
     {"(16 d0 p0:1)This is an example StarOffice 5.2 presentation.|]"}},
    {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd",
     {{21000, 29700, SDD_XORIENTATION_PORTRAIT}},
     {"\t\t\t\tum 19.15 Uhr|", "(16 d0 p1:1 E3)Notizen durch Doppelklicken hinzuf\xFCgen|]"}},
    {"fosnola__libstaroffice__Draw4__Bevoelkerung.sdd",
     {{15000, 10000, SDD_XORIENTATION_LANDSCAPE}},
     {"{P0 n1 m1}", "(2 d0 p0:1){L 4178,2639,4178,3805}]"}},
    {"fosnola__libstaroffice__Draw5__testField.sda",
     {{21000, 29700, SDD_XORIENTATION_PORTRAIT}},
     {"Text\t<f2>2017-11-27</f><f2>2017-11-27</f><f105>16:08:18</f><f105>16:08:23</f>"
      "<f107> </f><f100>1</f><f106></f>|<f3>link</f>|]",
      "{P1 n1 m2}", "(16 d0 p1:1 E3)Click to add notes|]"}},
    {"fosnola__libstaroffice__Pres5__go-oox-5.sdd",
     {{28002, 20999, SDD_XORIENTATION_LANDSCAPE}, {28002, 20999, SDD_XORIENTATION_LANDSCAPE}},
     {"(16 d1 p0:1)dlopen time: millions of cycles.|]", "{P1 n1 m2}", "<S>", "{P0 n2 m1}",
      "(16 d1 p0:2)Before:|]", "(16 d1 p0:2)After:|]", "{P1 n2 m2}", "<E>"}},
};

// GoogleTest finds this by argument-dependent lookup and prints the file name instead of the
// struct's raw bytes.
void PrintTo(const Expected &e, std::ostream *os) { *os << e.file; }

class CorpusExtended : public testing::TestWithParam<Expected> {};

TEST_P(CorpusExtended, OwnPagesNotesAndFields) {
  const Expected &e = GetParam();
  const Document doc = LoadDrawDocument(std::string(SDD_CORPUS_DIR) + "/" + e.file);
  DrawHarness h(doc);
  h.proc->doc.ext.on = true;
  // A hundred answers outnumber the fifty passes the loop below can make.
  h.rec.breakAnswer = Answers(SDD_BREAK_SECTION, std::vector<int32_t>(100, 1));
  std::string all;
  std::vector<OwnPage> pages;
  // The cap ends the walk even if the end-of-model break never comes.
  for (int section = 0; section < 50; ++section) {
    h.section();
    // Cleared after section() and before read(), so the outline and page search below see only
    // this section's read.
    h.rec.clear();
    h.read();
    EXPECT_EQ(h.rec.protocolErrors, 0);
    all += ExtendedOutline(h.rec);
    for (const Call &c : h.rec.calls) {
      if (c.id != SDD_OUT_VECTOR_ITEM || c.a[0] != SDD_XITEM_PAGE) continue;
      SddXPage p;
      // The size must match before the copy; a mismatch ends the test instead of reading past the
      // data.
      ASSERT_EQ(c.data.size(), sizeof p);
      std::memcpy(&p, c.data.data(), sizeof p);
      EXPECT_NE(p.kind, SDD_XPAGE_UNKNOWN);
      // Takes the first standard page that is not a master, then leaves the call loop, so a
      // section adds at most one entry.
      if (p.kind == SDD_XPAGE_STANDARD && (p.flags & SDD_XPAGE_FLAG_MASTER) == 0) {
        pages.push_back({p.width, p.height, p.orientation});
        break;
      }
    }
    if (h.rec.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL) != 0) break;
  }
  // Fatal, because the loop below indexes both lists with the same i.
  ASSERT_EQ(pages.size(), e.sections.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].width, e.sections[i].width) << i;
    EXPECT_EQ(pages[i].height, e.sections[i].height) << i;
    EXPECT_EQ(pages[i].orientation, e.sections[i].orientation) << i;
  }
  size_t at = 0;
  for (const std::string &want : e.texts) {
    const size_t found = all.find(want, at);
    EXPECT_NE(found, std::string::npos) << "lacks: " << want << "\n" << all;
    // "<S>" found at 10 moves the next search to 13; a missing text leaves the position alone, so
    // later ones are still checked.
    if (found != std::string::npos) at = found + want.size();
  }
  EXPECT_EQ(all.find("{W"), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusExtended, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<Expected> &info) {
                           std::string n = info.param.file;
                           // Test names allow only letters, digits and underscores: "Draw3.1"
                           // becomes "Draw3_1". Files differing only in punctuation would collide.
                           for (char &c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
