// SPDX-License-Identifier: Apache-2.0
// Real presentations through page setup and the page walk: every section's
// slide text, answering 1 to each section break. The expected texts were
// read from the drawing streams' bytes (object records' counted strings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "corpus.h"
#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

struct Sections {
  std::vector<std::string> texts;  // Recorder::text() of each section's reads
  int frames = 0;
  int ends = 0;
};

Sections WalkFile(const std::string &path) {
  const Document doc = LoadDrawDocument(path);
  DrawHarness h(doc);
  h.rec.breakAnswer = Answers(SDD_BREAK_SECTION, std::vector<int32_t>(100, 1));
  Sections out;
  for (int section = 0; section < 50 && out.ends == 0; ++section) {
    h.section();
    h.rec.clear();
    h.read();
    out.texts.push_back(h.rec.text());
    out.frames += h.rec.count(SDD_OUT_VECTOR_ITEM, SDD_ITEM_FRAME_BEGIN);
    out.ends += h.rec.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL);
    EXPECT_EQ(h.rec.protocolErrors, 0);
  }
  EXPECT_GT(h.frame.right, 0);
  return out;
}

std::string Name(const std::string &path) {
  return std::filesystem::path(path).filename().string();
}

}  // namespace

struct Expected {
  const char *file;
  int frames;  // objects shown over all sections
  // Per section, texts that must appear in it, in this order.
  std::vector<std::vector<std::string>> sections;
};

// Paragraph texts as stored in the pages' object records; '\n' is the
// paragraph break, '\f' a frame's end. The frames are the objects of shown
// kinds whose suppress byte is 0, on master pages and on pages of value 0
// or 1 (the master pages' title and notes placeholders are suppressed). The field texts of
// testField.sda are its style sheets' field entries 0 (a date field holding 20171127, S 0) and 7
// (kind 3, strings "http://link/" and "link"), referred to by the paragraphs' runs.
const Expected kExpected[] = {
    {"apache__tika__testStarOffice-5.2-draw.sda",
     2,
     {{"\fThis is an example StarOffice 5.2 drawing.\n\f"}}},
    {"apache__tika__testStarOffice-5.2-impress.sdd",
     2,
     {{"\fThis is an example StarOffice 5.2 presentation.\n\f"}}},
    {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd",
     5,
     {{"Pfadfinderstamm \nJohann Hinrich Wichern\n\f", "Tennenlohe, den 26.2.1998\n\f",
       "Einladung zum Elternabend der Marsupilamis\n\f", "    um 19.15 Uhr\n",
       "    in der Insel, Tennenlohe\nstatt.\n"}}},
    {"fosnola__libstaroffice__Draw4__Bevoelkerung.sdd",
     11,
     {{"lkerungsentwicklung\nQuantit", "lkerungsstruktur\nQualit",
       "Soziale und wirtschaftliche Strukturen\nz.B. Wohlstandsniveau, Machtverteilung\n\f",
       "Familiales und individuelles Verhalten, z.B: Fer- tilit"}}},
    {"fosnola__libstaroffice__Draw5__testField.sda", 2, {{"Text        \n11/27/17\n \nlink\n\f"}}},
    // Its groups keep their members behind the group's name (a later suite
    // wrote it): five groups of two members each.
    {"fosnola__libstaroffice__Pres5__go-oox-5.sdd",
     16,
     {{"Savings for libsvx (2)?\n\f", "dlopen time: millions of cycles.\n\f",
       "Size savings: ~5%\n\f", "Binding savings (writer startup)?\n\f"},
      {"Conclusion:\n\f", "A set of useful wins\nMore space/time saving work is possible\n",
       "Before:\n\f", "After:\n\f"}}},
};

void PrintTo(const Expected &e, std::ostream *os) { *os << e.file; }

class CorpusWalk : public testing::TestWithParam<Expected> {};

TEST_P(CorpusWalk, SlideTextOfEverySection) {
  const Expected &e = GetParam();
  const Sections s = WalkFile(std::string(SDD_CORPUS_DIR) + "/" + e.file);
  EXPECT_EQ(s.ends, 1);
  EXPECT_EQ(s.frames, e.frames);
  ASSERT_EQ(s.texts.size(), e.sections.size());
  for (size_t i = 0; i < e.sections.size(); ++i) {
    size_t at = 0;
    for (const std::string &want : e.sections[i]) {
      const size_t found = s.texts[i].find(want, at);
      EXPECT_NE(found, std::string::npos) << "section " << i << " lacks: " << want << "\n"
                                          << s.texts[i];
      if (found != std::string::npos) at = found + want.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, CorpusWalk, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<Expected> &info) {
                           std::string n = info.param.file;
                           for (char &c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(CorpusWalkTable, CoversEveryCorpusFile) {
  std::vector<std::string> names;
  for (const Expected &e : kExpected) names.emplace_back(e.file);
  for (const std::string &f : CorpusFiles())
    EXPECT_NE(std::find(names.begin(), names.end(), Name(f)), names.end()) << f;
}
