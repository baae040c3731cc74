// SPDX-License-Identifier: Apache-2.0
// Every corpus file through the exported entry points, as a host drives
// them: open, then section by section until the end of the model, answering
// 1 to every section break. The expected properties, frames and texts were
// read off the files' streams byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "corpus.h"
#include "testing/metadata_builder.h"
#include "testing/test_host.h"

namespace {

using sddtest::Call;
using sddtest::PropertyBlock;

// Enough for every corpus file; a document that never ends stops here.
constexpr int kMaxSections = 64;
constexpr int kMaxReadsPerSection = 64;

struct Section {
  std::string header;     // the vector header line
  std::string text;       // characters and breaks after the header
  int frameEnds = 0;      // kind-10 breaks
  int metadataCalls = 0;  // calls between the section type and the header
};

struct Driven {
  int32_t openStatus = -1;
  FileInfo info{};
  std::vector<Section> sections;
  std::vector<Call> calls;
  int endBreaks = 0;
  int protocolErrors = 0;
  int openWhileReading = -1;
  int openAfterClose = -1;
};

std::string TextOf(const std::vector<Call> &calls, size_t from, size_t to) {
  sddtest::Recorder part;  // only to reuse its text rendering
  part.calls.assign(calls.begin() + static_cast<long>(from), calls.begin() + static_cast<long>(to));
  std::string t = part.text();
  t.erase(std::remove(t.begin(), t.end(), '\f'), t.end());
  return t;
}

Driven Drive(const std::string &path) {
  Driven d;
  sddtest::MemStorage storage;
  storage.streams = sddtest::LoadCompoundFile(path);
  sddtest::RecordedProc host;
  auto &[rec, proc] = host;
  rec.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, std::vector<int32_t>(kMaxSections, 1));
  d.openStatus = VwStreamOpen(storage.io(), 0, 0, &d.info, proc);
  bool ended = false;
  while (d.openStatus == SDD_STATUS_OK && !ended &&
         static_cast<int>(d.sections.size()) < kMaxSections) {
    const size_t first = rec.calls.size();
    if (VwStreamSection(storage.io(), proc) != SDD_STATUS_OK) break;
    const size_t header = rec.calls.size() - 1;
    for (int i = 0; i < kMaxReadsPerSection && !ended; ++i) {
      const size_t before = rec.calls.size();
      VwStreamRead(storage.io(), proc);
      bool sectionBreak = false;
      for (size_t c = before; c < rec.calls.size(); ++c) {
        ended |= rec.calls[c].id == SDD_OUT_BREAK && rec.calls[c].a[0] == SDD_BREAK_END_OF_MODEL;
        sectionBreak |= rec.calls[c].id == SDD_OUT_BREAK && rec.calls[c].a[0] == SDD_BREAK_SECTION;
      }
      if (sectionBreak) break;
    }
    Section s;
    s.header = rec.calls[header].str();
    s.text = TextOf(rec.calls, header + 1, rec.calls.size());
    for (size_t c = header + 1; c < rec.calls.size(); ++c)
      s.frameEnds += rec.calls[c].id == SDD_OUT_BREAK && rec.calls[c].a[0] == SDD_BREAK_FRAME_END;
    s.metadataCalls = static_cast<int>(header - first - 1);
    d.sections.push_back(s);
  }
  d.openWhileReading = storage.openStreams();
  VwStreamClose(storage.io(), proc);
  d.openAfterClose = storage.openStreams();
  d.endBreaks = rec.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL);
  d.calls = rec.calls;
  d.protocolErrors = rec.protocolErrors;
  return d;
}

std::string Header(int width, int height) {
  return "Header 48,0,0," + std::to_string(width) + "," + std::to_string(height) +
         ",1440,1440,1,16777215,0,0,0";
}

struct CorpusCase {
  const char *file;
  std::vector<PropertyBlock> properties;
  int width, height;  // of the first master page
  std::vector<std::string> sectionText;
};

const CorpusCase kCases[] = {
    {"apache__tika__testStarOffice-5.2-draw.sda",
     {{SDD_PROP_CREATED_BY, "Christiaan Fluit"},
      {SDD_PROP_CREATED_DATE, "10/30/05"},
      {SDD_PROP_MODIFIED_BY, "Christiaan Fluit"},
      {SDD_PROP_MODIFIED_DATE, "10/30/05"},
      {SDD_PROP_PRINTED_DATE, "01/01/01"},
      {SDD_PROP_EDITING_TIME, "00:00:27"},
      {SDD_PROP_REVISION, "2"}},
     27940,
     21590,
     {"This is an example StarOffice 5.2 drawing.\n"}},
    {"apache__tika__testStarOffice-5.2-impress.sdd",
     {{SDD_PROP_CREATED_DATE, "10/30/05"},
      {SDD_PROP_MODIFIED_BY, "Christiaan Fluit"},
      {SDD_PROP_MODIFIED_DATE, "10/30/05"},
      {SDD_PROP_PRINTED_DATE, "01/01/01"},
      {SDD_PROP_EDITING_TIME, "00:00:51"},
      {SDD_PROP_REVISION, "2"}},
     27940,
     21590,
     {"This is an example StarOffice 5.2 presentation.\n"}},
    {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd",
     {{SDD_PROP_CREATED_BY, " "},
      {SDD_PROP_CREATED_DATE, "02/27/98"},
      {SDD_PROP_MODIFIED_BY, " "},
      {SDD_PROP_MODIFIED_DATE, "02/27/98"},
      {SDD_PROP_PRINTED_DATE, "02/27/98"},
      {SDD_PROP_TITLE, "Elternabend1998"},
      {SDD_PROP_REVISION, "15"}},
     29700,
     21000,
     {"Pfadfinderstamm \nJohann Hinrich Wichern\nTennenlohe, den 26.2.1998\nEinladung zum "
      "Elternabend der Marsupilamis\nDem an sich bekannten Termin lassen wir eine freundliche "
      "Einladung folgen:\n\n\nUnser Elternabend findet am\n    Donnerstag, den\n    5. M\xe4"
      "rz 1998\n    um 19.15 Uhr\n    in der Insel, Tennenlohe\nstatt.\n\nIm Mittelpunkt stehen "
      "diesmal s\xe4"
      "mtliche Fahrten 1998, Veranstaltungen und nat\xfc"
      "rlich alles drumherum...\n\nWir freuen uns auf\nIhr, Euer Kommen\n\n   Freundliche "
      "Gr\xfc"
      "sse\n   und Gut Pfad\n\n\n    w\xfc"
      "nschen Katrin und Gerald \n   \n"}},
    {"fosnola__libstaroffice__Draw4__Bevoelkerung.sdd",
     {{SDD_PROP_CREATED_DATE, "05/25/98"},
      {SDD_PROP_MODIFIED_BY, "Gerald Leppert"},
      {SDD_PROP_MODIFIED_DATE, "05/25/98"},
      {SDD_PROP_PRINTED_DATE, "01/01/01"},
      {SDD_PROP_REVISION, "1"}},
     29700,
     21000,
     {"Bev\xf6"
      "lkerungsentwicklung\nQuantit\xe4"
      "t\nBev\xf6"
      "lkerungsstruktur\nQualit\xe4"
      "t\n(Altersverteilung, Ethnische Struktur, Geschlechterverh\xe4"
      "ltnis)\nSoziale und wirtschaftliche Strukturen\nz.B. Wohlstandsniveau, "
      "Machtverteilung\nFamiliales und individuelles Verhalten, z.B: Fer- tilit\xe4"
      "tsverhalten\n"}},
    // The date and "link" come from text fields stored in "SfxStyleSheets";
    // the title's eight 255 bytes come out as spaces.
    {"fosnola__libstaroffice__Draw5__testField.sda",
     {{SDD_PROP_CREATED_BY, " "},
      {SDD_PROP_CREATED_DATE, "11/27/17"},
      {SDD_PROP_MODIFIED_BY, " "},
      {SDD_PROP_MODIFIED_DATE, "11/27/17"},
      {SDD_PROP_PRINTED_DATE, "01/01/01"},
      {SDD_PROP_EDITING_TIME, "00:02:20"},
      {SDD_PROP_REVISION, "2"}},
     29700,
     21000,
     {"Text        \n11/27/17\n \nlink\n"}},
    // Page values 0, 1, 2, 1, 2: a section break before the fourth page.
    {"fosnola__libstaroffice__Pres5__go-oox-5.sdd",
     {{SDD_PROP_CREATED_DATE, "01/06/17"},
      {SDD_PROP_MODIFIED_DATE, "01/06/17"},
      {SDD_PROP_PRINTED_DATE, "01/01/01"},
      {SDD_PROP_EDITING_TIME, "00:00:00"},
      {SDD_PROP_REVISION, "2"}},
     29700,
     21000,
     {"Savings for libsvx (2)?\ndlopen time: millions of cycles.\nSize savings: ~5%\nBinding "
      "savings (writer startup)?\n",
      "Conclusion:\nA set of useful wins\nMore space/time saving work is possible\nbreaking the "
      "C++ ABI as a side-effect\nprivate thunks, direct vtable calls etc.\nexisting DSO size "
      "breakdown:\nBefore:\nAfter:\n"}},
};

const CorpusCase *CaseFor(const std::string &path) {
  const std::string name = std::filesystem::path(path).filename().string();
  for (const auto &c : kCases)
    if (name == c.file) return &c;
  return nullptr;
}

// Every file opens, reads to the end of the model, and releases its streams.
TEST(CorpusDocuments, EveryFileReadsToTheEnd) {
  const auto files = sddtest::CorpusFiles();
  ASSERT_FALSE(files.empty());
  for (const auto &f : files) {
    const Driven d = Drive(f);
    ASSERT_EQ(d.openStatus, SDD_STATUS_OK) << f;
    EXPECT_EQ(d.info.kind, 7u) << f;
    EXPECT_EQ(d.info.flags, 0x30100u) << f;
    EXPECT_STREQ(d.info.typeName, "StarOffice Impress") << f;
    EXPECT_EQ(d.endBreaks, 1) << f;
    EXPECT_FALSE(d.sections.empty()) << f;
    EXPECT_EQ(d.openWhileReading, 2) << f;
    EXPECT_EQ(d.openAfterClose, 0) << f;
    EXPECT_EQ(d.protocolErrors, 0) << f;
    // Frames open and close in pairs.
    int begins = 0, ends = 0;
    for (const auto &c : d.calls) {
      begins += c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_ITEM_FRAME_BEGIN;
      ends += c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_ITEM_FRAME_END;
    }
    EXPECT_EQ(begins, ends) << f;
    // Only the first section carries metadata.
    for (size_t i = 1; i < d.sections.size(); ++i) EXPECT_EQ(d.sections[i].metadataCalls, 0) << f;
  }
}

// Properties, frames and texts as read from the streams.
TEST(CorpusDocuments, PropertiesSectionsAndText) {
  for (const auto &f : sddtest::CorpusFiles()) {
    const CorpusCase *expected = CaseFor(f);
    if (expected == nullptr) continue;  // covered by EveryFileReadsToTheEnd
    const Driven d = Drive(f);
    ASSERT_EQ(d.openStatus, SDD_STATUS_OK) << f;
    EXPECT_EQ(sddtest::PropertyBlocks(d.calls), expected->properties) << f;
    ASSERT_EQ(d.sections.size(), expected->sectionText.size()) << f;
    for (size_t i = 0; i < d.sections.size(); ++i) {
      EXPECT_EQ(d.sections[i].header, Header(expected->width, expected->height)) << f << " " << i;
      EXPECT_EQ(d.sections[i].text, expected->sectionText[i]) << f << " " << i;
    }
    // No corpus file has a "VersionList": no version blocks.
    for (const auto &b : sddtest::PropertyBlocks(d.calls)) EXPECT_LT(b.id, 0x38u) << f;
    // The first section's metadata: the property blocks and the 32 calls of
    // the date and time formats, nothing else.
    size_t propertyCalls = 0;
    for (const auto &b : expected->properties) propertyCalls += 2 + b.text.size();
    EXPECT_EQ(static_cast<size_t>(d.sections[0].metadataCalls), propertyCalls + 32) << f;
  }
}

// A section read again through Tell / GetData / SetData / Seek gives the
// same calls: the second section of the two-section file.
TEST(CorpusDocuments, RevisitedSectionRepeatsItsCalls) {
  const std::string path =
      std::string(SDD_CORPUS_DIR) + "/fosnola__libstaroffice__Pres5__go-oox-5.sdd";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "file not in the corpus";
  sddtest::MemStorage storage;
  storage.streams = sddtest::LoadCompoundFile(path);
  sddtest::RecordedProc host;
  auto &[rec, proc] = host;
  rec.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, {1, 1, 1});
  FileInfo info{};
  ASSERT_EQ(VwStreamOpen(storage.io(), 0, 0, &info, proc), SDD_STATUS_OK);
  ASSERT_EQ(VwStreamSection(storage.io(), proc), 0);
  ASSERT_EQ(VwStreamRead(storage.io(), proc), 0);
  ASSERT_EQ(rec.count(SDD_OUT_BREAK, SDD_BREAK_SECTION), 1);
  ASSERT_EQ(VwStreamSection(storage.io(), proc), 0);
  ASSERT_EQ(VwStreamTell(storage.io(), proc), 0);
  uint8_t block[SDD_SAVE_BLOCK_SIZE];
  VwGetData(block, proc);
  rec.clear();
  ASSERT_EQ(VwStreamRead(storage.io(), proc), 0);
  const auto first = rec.lines();
  ASSERT_EQ(rec.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL), 1);
  VwSetData(block, proc);
  ASSERT_EQ(VwStreamSeek(storage.io(), proc), 0);
  rec.clear();
  ASSERT_EQ(VwStreamRead(storage.io(), proc), 0);
  EXPECT_EQ(rec.lines(), first);
  VwStreamClose(storage.io(), proc);
}

}  // namespace
