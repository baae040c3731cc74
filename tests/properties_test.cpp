// SPDX-License-Identifier: Apache-2.0
#include "format/properties.h"

#include <gtest/gtest.h>

#include "filter/filter_proc.h"
#include "testing/metadata_builder.h"
#include "testing/test_host.h"

namespace {

using sddtest::Bytes;
using sddtest::DocumentInfo;
using sddtest::InfoLayout;
using sddtest::PackDate;
using sddtest::PackTime;
using sddtest::PropertyBlock;
using sddtest::PropertyBlocks;

class DocumentInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proc_ = VwAllocProc();
    rec_.install(proc_);
  }
  void TearDown() override { VwFreeProc(proc_); }

  std::vector<PropertyBlock> Emit(const Bytes &bytes, sddtest::StreamOptions opt = {}) {
    sddtest::MemStream stream(bytes, opt);
    StreamReader *reader = CreateReader(stream.io());
    rec_.clear();
    EXPECT_EQ(sdd::ReadDocumentInfo(*reader, sdd::kInfoModeEmit, proc_->sink, extended_), 0);
    DestroyReader(reader);
    EXPECT_EQ(rec_.protocolErrors, 0);
    return PropertyBlocks(rec_.calls);
  }

  sddtest::Recorder rec_;
  FilterProc *proc_ = nullptr;
  bool extended_ = false;  // extended output
};

DocumentInfo FullInfo() {
  DocumentInfo d;
  d.created = {"Ada", PackDate(1998, 3, 14), PackTime(9, 5, 0)};
  d.modified = {"Bob", PackDate(2001, 12, 31), PackTime(23, 59, 59)};
  d.printed = {"Printer", PackDate(2024, 1, 5), PackTime(1, 2, 3)};
  d.title = "Title";
  d.subject = "Subject";
  d.comment = "A comment\nwith a line";
  d.keywords = "k1 k2";
  d.userFields = {{{"Info 1", "first"}, {"Info 2", ""}, {"Info 3", ""}, {"Info 4", "fourth"}}};
  d.templateName = "Lecture";
  d.templateFile = "lecture.vor";
  d.templateDate = 0xFFFFFFFF;  // no date: the template's stamp is left out
  d.templateTime = 7;
  d.editingTime = PackTime(15, 0, 0);
  d.revision = 42;
  return d;
}

const std::vector<PropertyBlock> kFullBlocks = {
    {SDD_PROP_CREATED_BY, "Ada"},        {SDD_PROP_CREATED_DATE, "03/14/98"},
    {SDD_PROP_MODIFIED_BY, "Bob"},       {SDD_PROP_MODIFIED_DATE, "12/31/01"},
    {SDD_PROP_PRINTED_DATE, "01/05/24"}, {SDD_PROP_TITLE, "Title"},
    {SDD_PROP_SUBJECT, "Subject"},       {SDD_PROP_COMMENT, "A comment\nwith a line"},
    {SDD_PROP_KEYWORDS, "k1 k2"},        {SDD_PROP_USER_FIELD, "first"},
    {SDD_PROP_USER_FIELD, "fourth"},     {SDD_PROP_EDITING_TIME, "03:00:00"},
    {SDD_PROP_REVISION, "42"},
};

// Every block in order; the print stamp's name, all stamp times, the user
// fields' names and the trailing fields are never sent.
TEST_F(DocumentInfoTest, EmitsEveryPropertyInOrder) {
  EXPECT_EQ(Emit(sddtest::BuildDocumentInfo(FullInfo())), kFullBlocks);
  // Each block's chars are the only calls between its tags.
  EXPECT_EQ(rec_.calls.size(),
            static_cast<size_t>(rec_.count(SDD_OUT_CHAR)) + 2 * kFullBlocks.size());
}

// Host reads of any size give the same blocks (slots and seeks that cross
// buffer fills).
TEST_F(DocumentInfoTest, ShortHostReadsGiveTheSameBlocks) {
  sddtest::StreamOptions opt;
  opt.chunk = 7;
  EXPECT_EQ(Emit(sddtest::BuildDocumentInfo(FullInfo()), opt), kFullBlocks);
}

// Extended output: each stamp's whole date and time behind its plain date,
// the editing time on a 24-hour count behind the plain one, each user field's
// name in front of a value that is sent.
TEST_F(DocumentInfoTest, ExtendedOutputCompletesTheBlocks) {
  extended_ = true;
  const std::vector<PropertyBlock> expected = {
      {SDD_PROP_CREATED_BY, "Ada"},
      {SDD_PROP_CREATED_DATE, "03/14/98"},
      {SDD_XPROP_CREATED_AT, "1998-03-14T09:05:00"},
      {SDD_PROP_MODIFIED_BY, "Bob"},
      {SDD_PROP_MODIFIED_DATE, "12/31/01"},
      {SDD_XPROP_MODIFIED_AT, "2001-12-31T23:59:59"},
      {SDD_PROP_PRINTED_DATE, "01/05/24"},
      {SDD_XPROP_PRINTED_AT, "2024-01-05T01:02:03"},
      {SDD_PROP_TITLE, "Title"},
      {SDD_PROP_SUBJECT, "Subject"},
      {SDD_PROP_COMMENT, "A comment\nwith a line"},
      {SDD_PROP_KEYWORDS, "k1 k2"},
      {SDD_XPROP_USER_FIELD_NAME, "Info 1"},
      {SDD_PROP_USER_FIELD, "first"},
      {SDD_XPROP_USER_FIELD_NAME, "Info 4"},
      {SDD_PROP_USER_FIELD, "fourth"},
      {SDD_XPROP_TEMPLATE_NAME, "Lecture"},
      {SDD_XPROP_TEMPLATE_FILE, "lecture.vor"},
      {SDD_PROP_EDITING_TIME, "03:00:00"},
      {SDD_XPROP_EDITING_DURATION, "15:00:00"},
      {SDD_PROP_REVISION, "42"},
  };
  EXPECT_EQ(Emit(sddtest::BuildDocumentInfo(FullInfo())), expected);
}

// Where each version keeps the editing time and the revision: versions up
// to 6 (the 3.x and 4.x suites') hold a u16 in front of them, 11 none. The
// plain calls read them at version 11's place whatever the version; the
// extended output reads them where the version keeps them.
TEST_F(DocumentInfoTest, EditingTimeAndRevisionWhereEachVersionKeepsThem) {
  struct Case {
    uint16_t version;
    bool wordBefore;
    std::vector<PropertyBlock> plainTail, extendedTail;
  };
  // editing time 00:08:27, revision 2, as Bevoelkerung.sdd (version 6) stores them
  const Case cases[] = {
      {11,
       false,
       {{SDD_PROP_EDITING_TIME, "00:08:27"}, {SDD_PROP_REVISION, "2"}},
       {{SDD_PROP_EDITING_TIME, "00:08:27"},
        {SDD_XPROP_EDITING_DURATION, "00:08:27"},
        {SDD_PROP_REVISION, "2"}}},
      // read two bytes early, the time's bytes are 00 00 0c 43: no time; the
      // revision is its high half
      {6,
       true,
       {{SDD_PROP_REVISION, "1"}},
       {{SDD_PROP_EDITING_TIME, "00:08:27"},
        {SDD_XPROP_EDITING_DURATION, "00:08:27"},
        {SDD_PROP_REVISION, "2"}}},
      {5,
       true,
       {{SDD_PROP_REVISION, "1"}},
       {{SDD_PROP_EDITING_TIME, "00:08:27"},
        {SDD_XPROP_EDITING_DURATION, "00:08:27"},
        {SDD_PROP_REVISION, "2"}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    DocumentInfo d;
    d.headerWord = c.version;
    if (c.wordBefore) d.beforeEditing = 0;
    d.editingTime = PackTime(0, 8, 27);
    d.revision = 2;
    const Bytes bytes = sddtest::BuildDocumentInfo(d);
    extended_ = false;
    EXPECT_EQ(Emit(bytes), c.plainTail);
    extended_ = true;
    EXPECT_EQ(Emit(bytes), c.extendedTail);
  }
}

// The template's name and file name are sent when stored, its stamp behind
// a name only (Bevoelkerung.sdd stores a template date and no name).
TEST_F(DocumentInfoTest, TemplateNameFileAndStamp) {
  extended_ = true;
  struct Case {
    std::string name, file;
    uint32_t date;
    std::vector<PropertyBlock> blocks;
  };
  const Case cases[] = {
      {"Lecture",
       "",
       PackDate(1998, 5, 25),
       {{SDD_XPROP_TEMPLATE_NAME, "Lecture"}, {SDD_XPROP_TEMPLATE_AT, "1998-05-25T12:54:58"}}},
      {"Lecture",
       "a.vor",
       PackDate(1601, 1, 1),
       {{SDD_XPROP_TEMPLATE_NAME, "Lecture"}, {SDD_XPROP_TEMPLATE_FILE, "a.vor"}}},
      {"", "", PackDate(1998, 5, 25), {}},
  };
  for (const Case &c : cases) {
    DocumentInfo d;
    d.templateName = c.name;
    d.templateFile = c.file;
    d.templateDate = c.date;
    d.templateTime = PackTime(12, 54, 58);
    std::vector<PropertyBlock> want = c.blocks;
    want.insert(want.end(), {{SDD_PROP_EDITING_TIME, "00:00:00"},
                             {SDD_XPROP_EDITING_DURATION, "00:00:00"},
                             {SDD_PROP_REVISION, "0"}});
    EXPECT_EQ(Emit(sddtest::BuildDocumentInfo(d)), want) << c.name << c.file;
  }
}

// 1601-01-01 means "never": plainly it reads 01/01/01; in extended output no
// block is sent for it. A time that is not valid leaves the date alone.
TEST_F(DocumentInfoTest, NeverAndTimelessStamps) {
  DocumentInfo d;
  d.created = {"", PackDate(2001, 6, 2), PackTime(25, 0, 0)};
  d.printed = {"", PackDate(1601, 1, 1), 0};
  Bytes bytes = sddtest::BuildDocumentInfo(d);
  const std::vector<PropertyBlock> plain = {{SDD_PROP_CREATED_DATE, "06/02/01"},
                                            {SDD_PROP_PRINTED_DATE, "01/01/01"},
                                            {SDD_PROP_EDITING_TIME, "00:00:00"},
                                            {SDD_PROP_REVISION, "0"}};
  EXPECT_EQ(Emit(bytes), plain);
  extended_ = true;
  const std::vector<PropertyBlock> extended = {{SDD_PROP_CREATED_DATE, "06/02/01"},
                                               {SDD_XPROP_CREATED_AT, "2001-06-02"},
                                               {SDD_PROP_EDITING_TIME, "00:00:00"},
                                               {SDD_XPROP_EDITING_DURATION, "00:00:00"},
                                               {SDD_PROP_REVISION, "0"}};
  EXPECT_EQ(Emit(bytes), extended);
}

TEST_F(DocumentInfoTest, EmptyDocumentGivesEditingTimeAndRevisionOnly) {
  const std::vector<PropertyBlock> expected = {{SDD_PROP_EDITING_TIME, "00:00:00"},
                                               {SDD_PROP_REVISION, "0"}};
  EXPECT_EQ(Emit(sddtest::BuildDocumentInfo({})), expected);
}

TEST_F(DocumentInfoTest, RevisionAsDecimal) {
  const struct {
    uint16_t revision;
    const char *text;
  } cases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {1234, "1234"}, {65535, "65535"}};
  for (const auto &c : cases) {
    DocumentInfo d;
    d.revision = c.revision;
    const auto blocks = Emit(sddtest::BuildDocumentInfo(d));
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.back(), (PropertyBlock{SDD_PROP_REVISION, c.text})) << c.revision;
  }
}

TEST_F(DocumentInfoTest, InvalidDatesAndTimeAreLeftOut) {
  DocumentInfo d;
  d.created = {"", PackDate(24, 13, 1)};
  d.modified = {"", PackDate(24, 1, 0)};
  d.printed = {"", PackDate(0, 1, 1)};
  d.editingTime = PackTime(24, 0, 0);
  const std::vector<PropertyBlock> expected = {{SDD_PROP_REVISION, "0"}};
  EXPECT_EQ(Emit(sddtest::BuildDocumentInfo(d)), expected);
}

// A count above the slot's width sends all its bytes, running into the next
// slot, and the next field is still read at its fixed place.
TEST_F(DocumentInfoTest, OverlongCountRunsIntoTheNextSlot) {
  DocumentInfo d;
  d.title = std::string(63, 'T');
  d.subject = "SUBJECTxyz";
  Bytes bytes = sddtest::BuildDocumentInfo(d);
  const size_t titleAt = sddtest::InfoBodyStart(d) + InfoLayout::kTitle;
  bytes[titleAt] = 70;
  const auto blocks = Emit(bytes);
  ASSERT_EQ(blocks.size(), 4u);
  // 63 title bytes, the subject slot's count (10, 0), then "SUBJE".
  EXPECT_EQ(blocks[0].id, SDD_PROP_TITLE);
  EXPECT_EQ(blocks[0].text, std::string(63, 'T') + std::string("\x0a\x00", 2) + "SUBJE");
  EXPECT_EQ(blocks[1], (PropertyBlock{SDD_PROP_SUBJECT, "SUBJECTxyz"}));
}

TEST_F(DocumentInfoTest, SlotFilledExactly) {
  DocumentInfo d;
  d.title = std::string(63, 'x');
  d.subject = "s";
  const auto blocks = Emit(sddtest::BuildDocumentInfo(d));
  ASSERT_GE(blocks.size(), 2u);
  EXPECT_EQ(blocks[0], (PropertyBlock{SDD_PROP_TITLE, std::string(63, 'x')}));
  EXPECT_EQ(blocks[1], (PropertyBlock{SDD_PROP_SUBJECT, "s"}));
}

// Bytes go out unchanged, 0 to 255, with no mapping of line feeds or 255.
TEST_F(DocumentInfoTest, BytesPassUnchanged) {
  DocumentInfo d;
  d.keywords = std::string("\x00\x09\x0a\x80\xff", 5);
  Emit(sddtest::BuildDocumentInfo(d));
  std::vector<uint32_t> chars;
  bool inKeywords = false;
  for (const auto &c : rec_.calls) {
    if (c.id == SDD_OUT_BEGIN_TAG) inKeywords = c.a[1] == SDD_PROP_KEYWORDS;
    if (c.id == SDD_OUT_CHAR && inKeywords) chars.push_back(c.a[0]);
  }
  EXPECT_EQ(chars, (std::vector<uint32_t>{0, 9, 10, 0x80, 0xFF}));
}

// The header's name is skipped whatever its length.
TEST_F(DocumentInfoTest, HeaderNameOfAnyLengthIsSkipped) {
  for (size_t length : {0u, 1u, 15u, 300u}) {
    DocumentInfo d = FullInfo();
    d.headerName = std::string(length, 'N');
    EXPECT_EQ(Emit(sddtest::BuildDocumentInfo(d)), kFullBlocks) << length;
  }
}

TEST_F(DocumentInfoTest, CheckingModeReturnsTheFlagAndRestoresThePosition) {
  for (uint8_t flag : {0, 1, 2, 255}) {
    DocumentInfo d = FullInfo();
    d.protection = flag;
    // Three bytes ahead of the stream's content: the check starts where
    // the reader stands and goes back there.
    Bytes bytes = {7, 7, 7};
    const Bytes info = sddtest::BuildDocumentInfo(d);
    bytes.insert(bytes.end(), info.begin(), info.end());
    sddtest::MemStream stream(bytes);
    StreamReader *reader = CreateReader(stream.io());
    Skip(*reader, 3);
    rec_.clear();
    EXPECT_EQ(sdd::ReadDocumentInfo(*reader, sdd::kInfoModeCheck, proc_->sink), flag);
    EXPECT_EQ(Tell(*reader), 3u);
    EXPECT_EQ(ReadU8(*reader), info[0]);
    EXPECT_TRUE(rec_.calls.empty());
    DestroyReader(reader);
  }
}

// A stream that ends before the flag holds no flag: 0, not a refusal, the
// reader back where it stood.
TEST_F(DocumentInfoTest, CheckingModeOnCutHeaderGivesNoFlag) {
  const Bytes full = sddtest::BuildDocumentInfo(FullInfo());
  const size_t flagAt = 4 + FullInfo().headerName.size();
  for (size_t length = 0; length <= flagAt; ++length) {
    sddtest::MemStream stream(Bytes(full.begin(), full.begin() + static_cast<long>(length)));
    StreamReader *reader = CreateReader(stream.io());
    EXPECT_EQ(sdd::ReadDocumentInfo(*reader, sdd::kInfoModeCheck, proc_->sink), 0) << length;
    EXPECT_EQ(Tell(*reader), 0u) << length;
    DestroyReader(reader);
  }
}

// Cut anywhere, the stream gives the blocks that lie wholly before the cut,
// then the begun block's chars up to the cut, closed; no end-of-data value
// reaches OutChar and nothing follows.
TEST_F(DocumentInfoTest, StreamCutAnywhereStopsAtTheEnd) {
  const DocumentInfo d = FullInfo();
  const Bytes full = sddtest::BuildDocumentInfo(d);
  for (size_t length = 0; length < full.size(); ++length) {
    const auto blocks = Emit(Bytes(full.begin(), full.begin() + static_cast<long>(length)));
    ASSERT_LE(blocks.size(), kFullBlocks.size()) << length;
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_TRUE(blocks[i].wellFormed) << length;
      ASSERT_EQ(blocks[i].id, kFullBlocks[i].id) << length;
      if (i + 1 < blocks.size()) {
        ASSERT_EQ(blocks[i].text, kFullBlocks[i].text) << length;
      } else {
        ASSERT_EQ(kFullBlocks[i].text.compare(0, blocks[i].text.size(), blocks[i].text), 0)
            << length;
      }
    }
    ASSERT_EQ(rec_.wideChars(), std::vector<std::string>{}) << length;
    // Never the whole set: the revision lies in the last two bytes.
    ASSERT_LT(blocks.size(), kFullBlocks.size()) << length;
  }
}

TEST_F(DocumentInfoTest, CutInsideATitleClosesTheBlock) {
  DocumentInfo d;
  d.created.name = "Ada";
  d.title = "Presentation";
  const Bytes full = sddtest::BuildDocumentInfo(d);
  const size_t cut = sddtest::InfoBodyStart(d) + InfoLayout::kTitle + 2 + 5;
  const auto blocks = Emit(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
  const std::vector<PropertyBlock> expected = {{SDD_PROP_CREATED_BY, "Ada"},
                                               {SDD_PROP_TITLE, "Prese"}};
  EXPECT_EQ(blocks, expected);
  EXPECT_EQ(rec_.count(SDD_OUT_CHAR), 8);
}

// A count that the cut makes unreadable starts no block.
TEST_F(DocumentInfoTest, CutBeforeACountSendsNothingMore) {
  DocumentInfo d;
  d.title = "T";
  d.subject = "S";
  const Bytes full = sddtest::BuildDocumentInfo(d);
  const size_t subjectAt = sddtest::InfoBodyStart(d) + InfoLayout::kSubject;
  for (size_t cut : {subjectAt, subjectAt + 1}) {
    const auto blocks = Emit(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    const std::vector<PropertyBlock> expected = {{SDD_PROP_TITLE, "T"}};
    EXPECT_EQ(blocks, expected) << cut;
    EXPECT_EQ(rec_.calls.size(), 3u) << cut;
  }
}

}  // namespace
