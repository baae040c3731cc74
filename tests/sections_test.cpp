// SPDX-License-Identifier: Apache-2.0
// The section protocol through the exported entry points: what the host
// sees for the first and later sections, the metadata once per document,
// and the section calls on a closed document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "filter/filter_proc.h"
#include "io/stream_reader.h"
#include "sddutil.h"
#include "testing/draw_harness.h"
#include "testing/metadata_builder.h"
#include "testing/test_host.h"

namespace {

using sddtest::Bytes;
using sddtest::ByteWriter;
using sddtest::MemStorage;
using sddtest::PackDate;
using sddtest::PropertyBlock;

// Stream header, one master page 800 x 600 with no objects at position 22,
// then a bare top-level end tag where the model ends.
constexpr uint32_t kMasterPageAt = 22;
Bytes MasterPageDrawing() {
  ByteWriter w;
  w.zeros(6).u32(0).zeros(8).u32(4);
  w.tag("DrMP").u16(0).u32(44).u32(4).zeros(8).u32(12).u32(800).u32(600);
  w.tag("DrXX").u16(0).u32(10);
  w.patch32(6, static_cast<uint32_t>(w.pos()));
  w.tag("DrXX");
  return w.take();
}

sddtest::DocumentInfo SomeInfo() {
  sddtest::DocumentInfo d;
  d.created = {"Ada", PackDate(1998, 3, 14)};
  d.title = "Slides";
  d.revision = 3;
  return d;
}

const std::vector<sddtest::VersionEntry> kVersions = {
    {"v1", "first", {"Ada", PackDate(1999, 1, 2)}}};

class SectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proc_ = VwAllocProc();
    rec_.install(proc_);
  }
  void TearDown() override {
    VwStreamClose(storage_.io(), proc_);
    VwFreeProc(proc_);
  }
  int32_t Open(const sddtest::DocumentStreams &doc) {
    sddtest::PutDocument(storage_, doc);
    FileInfo info{};
    return VwStreamOpen(storage_.io(), 0, 0, &info, proc_);
  }
  int32_t Section() { return VwStreamSection(storage_.io(), proc_); }
  /// Every section call answers 9 and VwStreamClose is harmless.
  void ExpectNoDocument() {
    EXPECT_EQ(VwStreamSection(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
    EXPECT_EQ(VwStreamRead(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
    EXPECT_EQ(VwStreamTell(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
    EXPECT_EQ(VwStreamSeek(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
    VwStreamClose(storage_.io(), proc_);
  }
  /// Host calls made on all streams opened so far.
  int StreamCalls() const {
    int n = 0;
    for (const auto &s : storage_.opened) n += s->counts.total();
    return n;
  }

  sddtest::Recorder rec_;
  MemStorage storage_;
  FilterProc *proc_ = nullptr;
};

// Section type, property blocks, version blocks, formats, vector header, in
// that order; no replay on the first section.
TEST_F(SectionTest, FirstSectionReportsTheMetadata) {
  auto doc = sddtest::SimpleDocument(SomeInfo(), kVersions);
  doc.draw = MasterPageDrawing();
  ASSERT_EQ(Open(doc), SDD_STATUS_OK);
  const uint32_t before = Tell(*proc_->doc.drawReader);
  ASSERT_EQ(Section(), SDD_STATUS_OK);

  const auto lines = rec_.lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Section 7");
  EXPECT_EQ(lines.back(), "Header 48,0,0,800,600,1440,1440,1,16777215,0,0,0");
  const std::vector<sddtest::Call> middle(rec_.calls.begin() + 1, rec_.calls.end() - 1);
  const std::vector<PropertyBlock> blocks = {{SDD_PROP_CREATED_BY, "Ada"},
                                             {SDD_PROP_CREATED_DATE, "03/14/98"},
                                             {SDD_PROP_TITLE, "Slides"},
                                             {SDD_PROP_EDITING_TIME, "00:00:00"},
                                             {SDD_PROP_REVISION, "3"},
                                             {SDD_PROP_VERSION_STRING1, "v1"},
                                             {SDD_PROP_VERSION_STRING2, "first"},
                                             {SDD_PROP_VERSION_DATE, "01/02/99"}};
  EXPECT_EQ(sddtest::PropertyBlocks(middle), blocks);
  // The formats come last, right before the header.
  const auto &formats = sddtest::DateTimeFormatLines();
  const std::vector<std::string> tail(lines.end() - 1 - formats.size(), lines.end() - 1);
  EXPECT_EQ(tail, formats);
  EXPECT_EQ(rec_.protocolErrors, 0);

  EXPECT_TRUE(proc_->doc.metadataDone);
  EXPECT_EQ(proc_->doc.save.sectionCount, 1u);
  EXPECT_EQ(proc_->doc.save.firstMasterPagePosition, kMasterPageAt);
  EXPECT_EQ(proc_->doc.save.replayingMasterPages, 0u);
  EXPECT_EQ(Tell(*proc_->doc.drawReader), before);
  // The metadata streams are opened after the open's three and closed again.
  EXPECT_EQ(storage_.openedNames(),
            (std::vector<std::string>{"StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo",
                                      "SfxDocumentInfo", "VersionList"}));
  EXPECT_EQ(storage_.openStreams(), 2);
}

// Later sections: only the section type and the header; the replay of the
// master pages is set up from where the last walk stopped.
TEST_F(SectionTest, LaterSectionsSetUpTheReplay) {
  auto doc = sddtest::SimpleDocument(SomeInfo(), kVersions);
  doc.draw = MasterPageDrawing();
  ASSERT_EQ(Open(doc), SDD_STATUS_OK);
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  SeekTo(*proc_->doc.drawReader, 70);  // where a walk might have stopped
  rec_.clear();
  const size_t opens = storage_.openCalls.size();
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(rec_.lines(), (std::vector<std::string>{
                              "Section 7", "Header 48,0,0,800,600,1440,1440,1,16777215,0,0,0"}));
  EXPECT_EQ(storage_.openCalls.size(), opens);
  EXPECT_EQ(proc_->doc.save.replayingMasterPages, 1u);
  EXPECT_EQ(proc_->doc.save.resumePosition, 70u);
  EXPECT_EQ(Tell(*proc_->doc.drawReader), kMasterPageAt);
  EXPECT_EQ(proc_->doc.save.sectionCount, 2u);
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(proc_->doc.save.sectionCount, 3u);
  EXPECT_EQ(proc_->doc.save.resumePosition, kMasterPageAt);
}

// Without a master page the frame is empty and no replay is set up.
TEST_F(SectionTest, NoMasterPageNoReplay) {
  ASSERT_EQ(Open(sddtest::SimpleDocument()), SDD_STATUS_OK);
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(rec_.lines().back(), "Header 48,0,0,0,0,1440,1440,1,16777215,0,0,0");
  const uint32_t at = Tell(*proc_->doc.drawReader);
  rec_.clear();
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(rec_.lines(), (std::vector<std::string>{
                              "Section 7", "Header 48,0,0,0,0,1440,1440,1,16777215,0,0,0"}));
  EXPECT_EQ(proc_->doc.save.replayingMasterPages, 0u);
  EXPECT_EQ(Tell(*proc_->doc.drawReader), at);
  EXPECT_EQ(proc_->doc.save.sectionCount, 2u);
}

// Without "VersionList" the section goes on with the formats.
TEST_F(SectionTest, MissingVersionListIsLeftOut) {
  ASSERT_EQ(Open(sddtest::SimpleDocument(SomeInfo())), SDD_STATUS_OK);
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  for (const auto &b : sddtest::PropertyBlocks(rec_.calls)) {
    EXPECT_NE(b.id, SDD_PROP_VERSION_STRING1);
    EXPECT_NE(b.id, SDD_PROP_VERSION_DATE);
  }
  const auto lines = rec_.lines();
  const auto &formats = sddtest::DateTimeFormatLines();
  const std::vector<std::string> tail(lines.end() - 1 - formats.size(), lines.end() - 1);
  EXPECT_EQ(tail, formats);
  EXPECT_EQ(storage_.openCalls.back().name, "VersionList");
  EXPECT_EQ(storage_.openStreams(), 2);
  EXPECT_TRUE(proc_->doc.metadataDone);
}

// The metadata comes once per opened document, again after a new open.
TEST_F(SectionTest, MetadataOncePerOpenedDocument) {
  ASSERT_EQ(Open(sddtest::SimpleDocument(SomeInfo(), kVersions)), SDD_STATUS_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(rec_.count(SDD_OUT_DOCUMENT_SETTING), 1);
  EXPECT_EQ(rec_.count(SDD_OUT_BEGIN_TAG, SDD_TAG_PROPERTY), 8);
  EXPECT_EQ(rec_.count(SDD_OUT_SECTION_TYPE), 3);
  EXPECT_EQ(rec_.count(SDD_OUT_VECTOR_HEADER), 3);

  FileInfo info{};
  ASSERT_EQ(VwStreamOpen(storage_.io(), 0, 0, &info, proc_), SDD_STATUS_OK);
  rec_.clear();
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(rec_.count(SDD_OUT_DOCUMENT_SETTING), 1);
  EXPECT_EQ(rec_.count(SDD_OUT_BEGIN_TAG, SDD_TAG_PROPERTY), 8);
  EXPECT_EQ(proc_->doc.save.sectionCount, 1u);
}

// "SfxDocumentInfo" gone by the first section: 9, the document closed; then
// every section call answers 9 and touches neither the host's routines nor
// its streams, VwStreamClose stays harmless, and a new open works again.
TEST_F(SectionTest, ClosedByAFailedSectionStaysClosed) {
  ASSERT_EQ(Open(sddtest::SimpleDocument(SomeInfo())), SDD_STATUS_OK);
  storage_.streams.erase("SfxDocumentInfo");
  EXPECT_EQ(Section(), SDD_STATUS_NO_STREAM);
  EXPECT_EQ(rec_.lines(), (std::vector<std::string>{"Section 7"}));
  EXPECT_EQ(storage_.openStreams(), 0);
  EXPECT_EQ(proc_->doc.drawReader, nullptr);
  EXPECT_EQ(proc_->doc.styleReader, nullptr);

  rec_.clear();
  const int storageCalls = storage_.counts.total();
  const int streamCalls = StreamCalls();
  for (int round = 0; round < 2; ++round) ExpectNoDocument();
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(storage_.counts.total(), storageCalls);
  EXPECT_EQ(StreamCalls(), streamCalls);

  sddtest::PutDocument(storage_, sddtest::SimpleDocument(SomeInfo()));
  FileInfo info{};
  ASSERT_EQ(VwStreamOpen(storage_.io(), 0, 0, &info, proc_), SDD_STATUS_OK);
  EXPECT_EQ(Section(), SDD_STATUS_OK);
  EXPECT_EQ(VwStreamRead(storage_.io(), proc_), 0);
  EXPECT_EQ(rec_.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL), 1);
}

// Before any open the section calls find no document.
TEST_F(SectionTest, NothingBeforeAnOpen) {
  ExpectNoDocument();
  EXPECT_TRUE(rec_.calls.empty());
  EXPECT_EQ(storage_.counts.total(), 0);
}

// After a refused open (protected) the section calls find no document.
TEST_F(SectionTest, NothingAfterARefusedOpen) {
  sddtest::DocumentInfo locked;
  locked.protection = 1;
  ASSERT_EQ(Open(sddtest::SimpleDocument(locked)), SDD_STATUS_PROTECTED);
  EXPECT_EQ(VwStreamSection(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
  EXPECT_EQ(VwStreamRead(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
  EXPECT_TRUE(rec_.calls.empty());
}

// Tell keeps the drawing position in the save block's first word; Seek
// goes back to it.
TEST_F(SectionTest, TellAndSeekUseTheSavedPosition) {
  auto doc = sddtest::SimpleDocument();
  doc.draw = MasterPageDrawing();
  ASSERT_EQ(Open(doc), SDD_STATUS_OK);
  SeekTo(*proc_->doc.drawReader, 40);
  ASSERT_EQ(VwStreamTell(storage_.io(), proc_), 0);
  uint8_t block[SDD_SAVE_BLOCK_SIZE];
  VwGetData(block, proc_);
  uint32_t first;
  std::memcpy(&first, block, 4);
  EXPECT_EQ(first, 40u);
  SeekTo(*proc_->doc.drawReader, 10);
  VwSetData(block, proc_);
  ASSERT_EQ(VwStreamSeek(storage_.io(), proc_), 0);
  EXPECT_EQ(Tell(*proc_->doc.drawReader), 40u);
  EXPECT_TRUE(rec_.calls.empty());
}

}  // namespace

// ---------------------------------------------------------------------------
// Whole documents with master pages, pages and objects.

namespace {

using sddtest::DrawingBuilder;
using sddtest::Paragraph;

// A master page with one object on the background layer and one on another
// layer, then pages whose values give a section break before every page of
// value 1 after the first; each page holds one text box naming it, the
// value-1 pages with a page-number field.
sddtest::DocumentStreams Deck(const std::vector<uint16_t> &pageValues) {
  DrawingBuilder d;
  d.layer(0, "LAYER_LAYOUT");
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(800, 600);
  d.object(sddtest::Rect{0, 0, 800, 100}).on(1).text({"Back"});
  d.object(sddtest::Rect{0, 100, 800, 200}).on(0).text({"Layout"});
  d.end();
  for (size_t i = 0; i < pageValues.size(); ++i) {
    d.page(pageValues[i]);
    std::string name = "P";  // not "P" + ...: GCC 12's false -Wrestrict at -O3
    name += std::to_string(i + 1);
    if (pageValues[i] == 1)
      d.object(sddtest::Rect{10, 10, 300, 60}).text({name, Paragraph("n=").field(0)});
    else
      d.object(sddtest::Rect{10, 10, 300, 60}).text({name});
    d.end();
  }
  sddtest::StyleSheetBuilder s;
  s.fieldArray({sddtest::Field::PageNumber()});
  auto doc = sddtest::SimpleDocument(SomeInfo(), kVersions);
  doc.draw = d.finish();
  doc.style = s.finish();
  return doc;
}

class DocumentTest : public SectionTest {
 protected:
  // One section as a host reads it: VwStreamSection, then VwStreamRead.
  std::string ReadSection() {
    rec_.clear();
    EXPECT_EQ(Section(), SDD_STATUS_OK);
    EXPECT_EQ(VwStreamRead(storage_.io(), proc_), 0);
    return sddtest::Outline(rec_);
  }
};

// Page values 1, 0, 1, 0 answered 1 at every break: two sections. The first
// shows both master page objects, the second replays only the background
// one; the page number is the section's number.
TEST_F(DocumentTest, LaterSectionsReplayTheBackgroundObjects) {
  rec_.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, {1, 1, 1});
  ASSERT_EQ(Open(Deck({1, 0, 1, 0})), SDD_STATUS_OK);
  const std::string first = ReadSection();
  // Metadata characters come first in the outline; the drawing follows.
  EXPECT_TRUE(first.ends_with("[Back|][Layout|][P1|n=|1][P2|]<S>")) << first;
  EXPECT_EQ(rec_.lines().back(), "Break 3");
  EXPECT_EQ(ReadSection(), "[Back|][P3|n=|2][P4|]<E>");
  EXPECT_EQ(rec_.count(SDD_OUT_DOCUMENT_SETTING), 0);
  EXPECT_EQ(rec_.lines().front(), "Section 7");
  EXPECT_EQ(rec_.calls[1].str(), "Header 48,0,0,800,600,1440,1440,1,16777215,0,0,0");
}

// The same document answering 0: one section holds everything.
TEST_F(DocumentTest, AnsweringZeroKeepsOneSection) {
  ASSERT_EQ(Open(Deck({1, 0, 1, 0})), SDD_STATUS_OK);
  const std::string all = ReadSection();
  EXPECT_TRUE(all.ends_with("[Back|][Layout|][P1|n=|1][P2|]<S>[P3|n=|1][P4|]<E>")) << all;
}

// A point marked right after VwStreamSection of section 3 and restored
// before a read reproduces that read, page number included.
TEST_F(DocumentTest, RevisitAfterSectionRepeatsTheRead) {
  rec_.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, {1, 1, 1, 1});
  ASSERT_EQ(Open(Deck({1, 0, 1, 0, 1, 0})), SDD_STATUS_OK);
  ReadSection();
  ReadSection();
  ASSERT_EQ(Section(), SDD_STATUS_OK);
  ASSERT_EQ(VwStreamTell(storage_.io(), proc_), 0);
  uint8_t block[SDD_SAVE_BLOCK_SIZE];
  VwGetData(block, proc_);
  rec_.clear();
  ASSERT_EQ(VwStreamRead(storage_.io(), proc_), 0);
  const auto lines = rec_.lines();
  EXPECT_EQ(sddtest::Outline(rec_), "[Back|][P5|n=|3][P6|]<E>");
  VwSetData(block, proc_);
  ASSERT_EQ(VwStreamSeek(storage_.io(), proc_), 0);
  rec_.clear();
  ASSERT_EQ(VwStreamRead(storage_.io(), proc_), 0);
  EXPECT_EQ(rec_.lines(), lines);
}

// A point marked right before VwStreamSection and restored before calling
// it again reproduces the section that call starts; the metadata is not
// reported again.
TEST_F(DocumentTest, RevisitBeforeSectionRepeatsTheSection) {
  rec_.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, {1, 1, 1, 1});
  ASSERT_EQ(Open(Deck({1, 0, 1, 0, 1, 0})), SDD_STATUS_OK);
  ReadSection();
  ASSERT_EQ(VwStreamTell(storage_.io(), proc_), 0);
  uint8_t block[SDD_SAVE_BLOCK_SIZE];
  VwGetData(block, proc_);
  const std::string second = ReadSection();
  const auto lines = rec_.lines();
  EXPECT_EQ(second, "[Back|][P3|n=|2][P4|]<S>");
  ReadSection();  // the third section moves the reader on
  VwSetData(block, proc_);
  ASSERT_EQ(VwStreamSeek(storage_.io(), proc_), 0);
  EXPECT_EQ(ReadSection(), second);
  EXPECT_EQ(rec_.lines(), lines);
}

// Without a master page: an empty frame, and each later section goes on
// where the last one stopped.
TEST_F(DocumentTest, DocumentWithoutMasterPage) {
  rec_.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, {1, 1});
  DrawingBuilder d;
  for (int i = 0; i < 4; ++i) {
    d.page(static_cast<uint16_t>(i % 2 == 0 ? 1 : 0));
    d.object(sddtest::Rect{1, 2, 3, 4}).text({"Q" + std::to_string(i + 1)});
    d.end();
  }
  auto doc = sddtest::SimpleDocument();
  doc.draw = d.finish();
  ASSERT_EQ(Open(doc), SDD_STATUS_OK);
  const std::string first = ReadSection();
  EXPECT_TRUE(first.ends_with("[Q1|][Q2|]<S>")) << first;
  EXPECT_EQ(proc_->doc.save.firstMasterPagePosition, 0u);
  EXPECT_EQ(ReadSection(), "[Q3|][Q4|]<E>");
  EXPECT_EQ(rec_.calls[1].str(), "Header 48,0,0,0,0,1440,1440,1,16777215,0,0,0");
  EXPECT_EQ(proc_->doc.save.replayingMasterPages, 0u);
}

}  // namespace

namespace {

// Sets the extended-output option for the life of the object.
struct ExtendedOption {
  ExtendedOption() {
    const uint32_t on = 1;
    UTSetGlobalOption(SDD_OPTION_EXTENDED, &on, sizeof on);
  }
  ~ExtendedOption() { UTClearGlobalOption(SDD_OPTION_EXTENDED); }
};

// Through the entry points with the option set before the open: the
// metadata's extra blocks in the first section, and the page items and
// frame info in the reads, with the plain calls around them.
TEST_F(DocumentTest, ExtendedOutputThroughTheEntryPoints) {
  const ExtendedOption on;
  rec_.breakAnswer = sddtest::Answers(SDD_BREAK_SECTION, {1, 1, 1});
  ASSERT_EQ(Open(Deck({1, 2, 1})), SDD_STATUS_OK);
  const std::string first = ReadSection();
  const std::vector<PropertyBlock> blocks = sddtest::PropertyBlocks(rec_.calls);
  EXPECT_NE(std::find(blocks.begin(), blocks.end(),
                      PropertyBlock{SDD_XPROP_CREATED_AT, "1998-03-14T00:00:00"}),
            blocks.end());
  EXPECT_NE(std::find(blocks.begin(), blocks.end(),
                      PropertyBlock{SDD_XPROP_VERSION_AT, "1999-01-02T00:00:00"}),
            blocks.end());
  // The builder's pages store their kinds as real files do: no warning,
  // and the notes page (value 2) is announced as the notes of slide 1.
  EXPECT_TRUE(
      sddtest::ExtendedOutline(rec_).ends_with("{M0 #0}[(16 d0 p0:0 M)Back|][(16 d0 p0:0 M)Layout|]"
                                               "{P0 n1 m1}[(16 d0 p0:1)P1|n=<f100>1</f>|]"
                                               "{P1 n1 m2}[(16 d0 p1:1)P2|]<S>"))
      << sddtest::ExtendedOutline(rec_);
  EXPECT_EQ(rec_.protocolErrors, 0);
}

}  // namespace
