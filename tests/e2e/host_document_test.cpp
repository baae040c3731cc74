// SPDX-License-Identifier: Apache-2.0
// The collector that turns output-routine calls into a document, and the
// driver that runs a filter over one file: with scripted event streams, with
// misbehaving fake filters, and with the real filter library.
#include <gtest/gtest.h>
#include <sddconv/collector.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "collector_calls.h"
#include "host_test_util.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

using namespace sddhost;
using hosttest::Chars;
using hosttest::kU1;
using hosttest::kU2;
using hosttest::PropertyBlock;
using hosttest::TempDir;

namespace {

// Tests the host in three layers. The Collector tests call its methods directly with scripted
// events and look at the Document it fills. The Driver tests run ConvertFile over a table of fake
// entry points, which reach the running test's FakeFilter through the global gFake and send their
// output back through the routines the host registered. The RealFilter tests load the built
// library and convert small made documents. gFake has to point at a live fake before any function
// of the fake table is called, so the Driver fixture sets and clears it around each test.
FrameRecord Frame(int32_t l, int32_t t, int32_t r, int32_t b, uint32_t flags) {
  // The braces zero every field not set below, so a record handed on by address and size holds no
  // stray bytes.
  FrameRecord f{};
  f.left = l, f.top = t, f.right = r, f.bottom = b, f.frameFlags = flags;
  return f;
}

TEST(Collector, BuildsSectionsFramesAndParagraphs) {
  Document doc;
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  PropertyBlock(c, SDD_PROP_TITLE, "Hi");
  c.onDocumentSetting(SDD_DOCUMENT_SETTING_BASE_DATE, 2415019);
  // What comes between the format tags belongs to a format block. It is counted in formatBlocks,
  // and neither the special character nor the slash reaches any paragraph.
  c.onBeginTag(SDD_TAG_FORMAT, 1, nullptr);
  c.onSpecialChar(0x123);
  c.onChar('/');
  c.onEndTag(SDD_TAG_FORMAT, 1);
  VectorHeader h{48, 0, 0, 800, 600, 1440, 1440, 1, 0xFFFFFF, {}};
  c.onVectorHeader(&h);
  const FrameRecord f = Frame(1, 2, 3, 4, SDD_FRAME_FLAGS_KIND16);
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  c.onObjectSetting(SDD_OBJECT_SETTING_TEXT, 720);
  // The tab is joined to the text around it, so this paragraph becomes "A\tB". Only the paragraph
  // break ends it.
  Chars(c, "A");
  c.onSpecialChar(SDD_SPECIAL_TAB);
  Chars(c, "B");
  EXPECT_EQ(c.onBreak(SDD_BREAK_PARAGRAPH), 0);
  EXPECT_EQ(c.onBreak(SDD_BREAK_PARAGRAPH), 0);  // an empty paragraph
  Chars(c, "7");                                 // a page number: no break follows
  c.onVectorItem(SDD_ITEM_TEXT_END, 0, nullptr);
  c.onVectorItem(SDD_ITEM_FRAME_END, 0, nullptr);
  EXPECT_EQ(c.onBreak(SDD_BREAK_FRAME_END), 0);
  Chars(c, "stray");  // outside any frame: not text of the document
  c.beginRead();
  // A section break is answered with 1, which ends the current read, while the paragraph, frame
  // and end of model breaks in this test get 0. The section and document ends are asked for
  // separately.
  EXPECT_EQ(c.onBreak(SDD_BREAK_SECTION), 1);
  EXPECT_TRUE(c.sectionEnded());
  c.onSectionType(SDD_SECTION_VECTOR);
  c.onVectorHeader(&h);
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  // This frame has no text begin or end around its characters, and they are still taken as its
  // text.
  Chars(c, "second");
  c.onBreak(SDD_BREAK_PARAGRAPH);
  c.onVectorItem(SDD_ITEM_FRAME_END, 0, nullptr);
  EXPECT_EQ(c.onBreak(SDD_BREAK_END_OF_MODEL), 0);
  EXPECT_TRUE(c.documentEnded());

  ASSERT_EQ(doc.properties.size(), 1u);
  EXPECT_EQ(doc.properties[0].id, SDD_PROP_TITLE);
  EXPECT_EQ(doc.properties[0].value, "Hi");
  EXPECT_EQ(doc.baseDate, 2415019u);
  EXPECT_EQ(doc.formatBlocks, 1);
  ASSERT_EQ(doc.sections.size(), 2u);
  EXPECT_EQ(doc.sections[0].page.right, 800);
  EXPECT_EQ(doc.sections[0].page.bottom, 600);
  ASSERT_EQ(doc.sections[0].frames.size(), 1u);
  // The helper function Frame above hides the model's type of the same name in this namespace, so
  // the type has to be written with its own namespace.
  const sddhost::Frame &fr = doc.sections[0].frames[0];
  EXPECT_EQ(fr.rect.left, 1);
  EXPECT_EQ(fr.rect.bottom, 4);
  EXPECT_EQ(fr.flags, SDD_FRAME_FLAGS_KIND16);
  EXPECT_EQ(fr.paragraphs, (std::vector<std::string>{"A\tB", "", "7"}));
  EXPECT_EQ(doc.sections[1].frames[0].paragraphs, (std::vector<std::string>{"second"}));
  // Each paragraph ends with a newline, the empty one included, and a form feed on a line of its
  // own stands between the two sections.
  EXPECT_EQ(RenderText(doc), "A\tB\n\n7\n\f\nsecond\n");
}

// Nothing marks where an entry starts, so it has to be inferred from the order of the ids. A block
// opens a new entry when its id does not come later in that order than the one before it. In 0x39,
// 0x38, 0x38 the second 0x38 repeats, which makes two entries; in 0x3A, 0x39 the order runs
// backwards, which makes two as well.
TEST(Collector, GroupsVersionBlocksIntoEntries) {
  // the filter sends 0x39, 0x3A, 0x38 per entry, each only when it has content
  struct Case {
    std::vector<uint32_t> ids;
    size_t entries;
  } cases[] = {
      {{0x39, 0x3A, 0x38, 0x39, 0x3A, 0x38}, 2},
      {{0x39, 0x38, 0x38}, 2},
      {{0x38, 0x38, 0x38}, 3},
      {{0x3A, 0x39}, 2},
      {{}, 0},
  };
  for (const Case &k : cases) {
    Document doc;
    Collector c(doc, false, kU1, kU2);
    for (uint32_t id : k.ids) PropertyBlock(c, id, "v" + std::to_string(id));
    EXPECT_EQ(doc.versions.size(), k.entries);
    // Version blocks arrive as property blocks too, but must not show up among the document's
    // ordinary properties.
    EXPECT_TRUE(doc.properties.empty());
  }
  Document doc;
  Collector c(doc, false, kU1, kU2);
  PropertyBlock(c, 0x39, "one");
  PropertyBlock(c, 0x38, "12/31/99");
  // 0x3A after 0x38 is a step back in the order, so "two" starts a second entry instead of filling
  // the gap in the first.
  PropertyBlock(c, 0x3A, "two");
  ASSERT_EQ(doc.versions.size(), 2u);
  EXPECT_EQ(doc.versions[0].first, "one");
  EXPECT_EQ(doc.versions[0].date, "12/31/99");
  EXPECT_EQ(doc.versions[1].second, "two");
}

TEST(Collector, StopsTheReadOnceTheCallLimitIsReached) {
  Document doc;
  Limits limits;
  limits.maxCalls = 5;
  Collector c(doc, false, kU1, kU2, limits);
  const FrameRecord f = Frame(0, 0, 1, 1, 0);
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  // The frame is call 1 and the characters are calls 2 to 9, so the limit of 5 is passed in the
  // middle of the text. A character has no answer to give, so the stop can only be told at the
  // next break.
  Chars(c, "abcdefgh");
  EXPECT_TRUE(c.overLimit());
  // Past the limit both kinds of break answer 2, though a frame end otherwise gets 0 and a section
  // 1.
  EXPECT_EQ(c.onBreak(SDD_BREAK_FRAME_END), 2);  // any non-zero answer stops the read
  EXPECT_EQ(c.onBreak(SDD_BREAK_SECTION), 2);
}

TEST(Collector, CountsCallsWithWrongUserWordsAndTracesThem) {
  Document doc;
  Collector c(doc, true, kU1, kU2);
  c.checkUser(kU1, kU2);
  c.onChar('A');
  // The check comes before the call it belongs to. A mismatch is counted and marked in the trace,
  // but the character itself is still recorded.
  c.checkUser(kU1, 999);
  c.onChar('B');
  EXPECT_EQ(doc.protocolErrors, 1);
  ASSERT_EQ(doc.trace.size(), 2u);
  EXPECT_EQ(TraceLine(doc.trace[0]), "OutChar 65 'A'");
  EXPECT_EQ(TraceLine(doc.trace[1]), "OutChar 66 'B'  [wrong user words]");
}

TEST(Collector, TracesEveryCallWithDecodedArguments) {
  Document doc;
  Collector c(doc, true, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  VectorHeader h{48, 0, 0, 800, 600, 1440, 1440, 1, 0xFFFFFF, {}};
  c.onVectorHeader(&h);
  const FrameRecord f = Frame(-5, 2, 3, 4, SDD_FRAME_FLAGS_DEFAULT);
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  c.onObjectSetting(SDD_OBJECT_SETTING_TEXT, 720);
  c.onSpecialChar(SDD_SPECIAL_TAB);
  // A byte beyond ASCII is traced as a number and in hex, because which letter it is depends on
  // the document's character set.
  c.onChar(0xE4);
  // The trace of a break also holds the collector's answer, here 1 for a section.
  c.onBreak(SDD_BREAK_SECTION);
  PropertyTagData d{SDD_PROP_TITLE};
  c.onBeginTag(SDD_TAG_PROPERTY, SDD_PROP_TITLE, &d);
  // An end tag for a property carries the closing value -1 instead of the property's id, so the
  // trace names no property there.
  c.onEndTag(SDD_TAG_PROPERTY, SDD_TAG_CLOSE_PROPERTY);
  c.onDocumentSetting(SDD_DOCUMENT_SETTING_BASE_DATE, 2415019);
  // A note is the host's own entry for a filter function and its status. It is written with a # to
  // set it apart from the output calls.
  c.note("VwStreamRead", 0);
  const std::vector<std::string> want = {
      "OutSectionType type=7 (vector) 0 0",
      "OutVectorHeader size=48 frame=0,0,800,600 units=1440,1440 word7=1 background=0xFFFFFF",
      "OutVectorItem id=804 (frame begin) size=56 rect=-5,2,3,4 flags=0x800",
      "OutVectorItem id=1024 (text begin) size=0 data=null",
      "OutObjectSetting id=9 value=720",
      "OutSpecialChar 0x1 (tab)",
      "OutChar 228 (0xE4)",
      "OutBreak kind=3 (section boundary) 0 -> 1",
      "OutBeginTag kind=0xA0010004 (property) id=0x6 (dc:title)",
      "OutEndTag kind=0xA0010004 (property) id=-1",
      "OutDocumentSetting id=0x54 (base date) value=2415019",
      "# VwStreamRead -> 0",
  };
  // The count comes first, since the loop indexes the trace by the wanted lines.
  ASSERT_EQ(doc.trace.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(TraceLine(doc.trace[i]), want[i]);
}

// ---------------------------------------------------------------------------
// A fake filter behind a routine table, to drive the driver into the cases a
// sound filter never produces.

struct FakeFilter {
  // What the fake's open and section functions return. 0 is success; anything else makes the
  // conversion fail at that step.
  int32_t openStatus = 0;
  int32_t sectionStatus = 0;
  std::function<void()> read;  // what one VwStreamRead emits
  // How often the host called each entry point. The tests use these to show that every way out
  // closes and frees as it should.
  int reads = 0, sections = 0, closes = 0, frees = 0;
  // Routine ids start at 1, so the array has one slot more than there are routines and slot 0
  // stays empty.
  SoRoutine routines[SDD_OUT_ROUTINE_COUNT + 1] = {};
  // The two words the host gave through setUser. The helpers pass them back with each call, as the
  // host compares them with its own.
  uint32_t user1 = 0, user2 = 0;
  // Stands for the reader's place in the file. getData hands it to the host, so raising it is how
  // a fake read shows progress without any output.
  uint32_t position = 0;
};
FakeFilter *gFake = nullptr;  // the test's fake; one test at a time
// Only a non-null pointer for allocProc to return. The fake's functions ignore it and go through
// gFake, so it is never dereferenced.
FilterProc *const kProc = reinterpret_cast<FilterProc *>(&gFake);

// Sends a break the way a filter does: the stored pointer is cast back to its true type before the
// call, and the user words go along. The answer is dropped, so the fake carries on even when told
// to stop, and it is up to the host to end the read.
void FakeBreak(uint32_t kind) {
  reinterpret_cast<SddOutBreak>(gFake->routines[SDD_OUT_BREAK])(kind, 0, gFake->user1,
                                                                gFake->user2);
}
void FakeSectionType() {
  reinterpret_cast<SddOutSectionType>(gFake->routines[SDD_OUT_SECTION_TYPE])(
      SDD_SECTION_VECTOR, 0, 0, gFake->user1, gFake->user2);
}
void FakeChar(uint32_t ch) {
  reinterpret_cast<SddOutChar>(gFake->routines[SDD_OUT_CHAR])(ch, gFake->user1, gFake->user2);
}

// Builds the host's view of a filter from lambdas without captures, which is why they find their
// state through gFake. No option function is set here; the test of the output mode adds its own.
FilterTable FakeTable() {
  FilterTable t;
  t.allocProc = [] { return kProc; };
  t.freeProc = [](FilterProc *) { ++gFake->frees; };
  t.localUp = [](void *, void **, FilterProc *) {};
  t.setSoRtn = [](int16_t id, SoRoutine r, FilterProc *) {
    // Ids outside the known range are ignored, so that none can write past the array.
    if (id >= 1 && id <= SDD_OUT_ROUTINE_COUNT) gFake->routines[id] = r;
  };
  t.setUser = [](uint32_t u1, uint32_t u2, FilterProc *) { gFake->user1 = u1, gFake->user2 = u2; };
  t.streamOpen = [](HostIo *, uint32_t, uint32_t, void *info, FilterProc *) {
    // The type name is filled in only on success. The 5 bytes are the four letters and the closing
    // zero.
    if (gFake->openStatus == 0) std::memcpy(static_cast<FileInfo *>(info)->typeName, "Fake", 5);
    return gFake->openStatus;
  };
  t.streamSection = [](HostIo *, FilterProc *) {
    ++gFake->sections;
    return gFake->sectionStatus;
  };
  t.streamRead = [](HostIo *, FilterProc *) {
    ++gFake->reads;
    if (gFake->read) gFake->read();
    // A fake read always returns 0. How it ended is told through the breaks it sends, not through
    // this status.
    return 0;
  };
  t.streamTell = [](HostIo *, FilterProc *) { return 0; };
  t.getData = [](void *block, FilterProc *) {
    // The whole block is cleared before the position goes into its first four bytes, so two blocks
    // differ only when the position does.
    std::memset(block, 0, SDD_SAVE_BLOCK_SIZE);
    std::memcpy(block, &gFake->position, 4);
  };
  t.streamClose = [](HostIo *, FilterProc *) { ++gFake->closes; };
  return t;
}

// Points gFake at its own fake and writes a sound three-stream file, so the host's own look at the
// file succeeds and only the fake decides the outcome. The fake keeps its counters from one
// Convert to the next; a test that loops over cases has to reset it.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake;
    sddtest::DocumentStreams d = sddtest::SimpleDocument();
    hosttest::WriteCompound(dir / "doc.sdd", {{"StarDrawDocument3", *d.draw},
                                              {"SfxStyleSheets", *d.style},
                                              {"SfxDocumentInfo", *d.info}});
    // The host's caps on sections and reads follow from this size, and the tests compute the same
    // bound from it.
    drawSize = d.draw->size();
  }
  // The fake is a member and ends with the fixture, so the pointer must not outlive it.
  void TearDown() override { gFake = nullptr; }
  ConvertResult Convert(const ConvertOptions &o = {}) {
    return ConvertFile(FakeTable(), dir / "doc.sdd", o);
  }
  FakeFilter fake;
  TempDir dir;
  size_t drawSize = 0;
};

TEST_F(Driver, ReadsUntilTheEndOfTheModelAndClosesOnce) {
  int n = 0;
  // The first two reads end a section and the third ends the model, which makes three sections
  // with one read each.
  fake.read = [&] { FakeBreak(++n < 3 ? SDD_BREAK_SECTION : SDD_BREAK_END_OF_MODEL); };
  const ConvertResult r = Convert();
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(fake.sections, 3);
  EXPECT_EQ(fake.reads, 3);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.frees, 1);
  EXPECT_EQ(r.doc.typeName, "Fake");
}

// The filter reads the mode when a document opens: the host sets it before,
// and again only when a document asks for the other one.
std::vector<std::pair<uint32_t, uint32_t>> gOptionsSet;
TEST_F(Driver, SetsTheOutputModeInTheFiltersOptionStoreBeforeOpening) {
  fake.read = [] { FakeBreak(SDD_BREAK_END_OF_MODEL); };
  FilterTable t = FakeTable();
  t.setOption = [](uint32_t id, const void *value, uint32_t size) -> int32_t {
    // Checked inside the option call itself, to prove that the mode is set before anything is
    // read.
    EXPECT_EQ(gFake->reads, 0);  // not yet opened and read
    uint32_t v = 0;
    std::memcpy(&v, value, std::min<uint32_t>(size, sizeof v));
    gOptionsSet.emplace_back(id, v);
    return 0;
  };
  gOptionsSet.clear();
  for (bool extended : {false, true, true, false}) {
    // The counter has to start from 0 for each conversion, or the check inside setOption would
    // fail from the second one on.
    fake.reads = 0;
    ConvertOptions o;
    o.extended = extended;
    EXPECT_TRUE(ConvertFile(t, dir / "doc.sdd", o).ok);
  }
  // Four conversions ask for false, true, true, false. The repeated true needs no call, which
  // leaves at most 0, 1, 0.
  const std::vector<std::pair<uint32_t, uint32_t>> want = {
      {SDD_OPTION_EXTENDED, 0}, {SDD_OPTION_EXTENDED, 1}, {SDD_OPTION_EXTENDED, 0}};
  // the first may find the mode already set by an earlier test
  ASSERT_GE(gOptionsSet.size(), 2u);
  // Compared from the back, because the first entry is the one that may be absent.
  EXPECT_TRUE(std::equal(gOptionsSet.rbegin(), gOptionsSet.rend(), want.rbegin()));
  // a filter without an option store still converts, in its own mode
  EXPECT_TRUE(Convert().ok);
}

TEST_F(Driver, StopsWhenAReadMakesNoProgress) {
  fake.read = [] {};  // neither output nor a moved reader
  const ConvertResult r = Convert();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("no progress"), std::string::npos) << r.error;
  // A single idle read is enough to give up: another would start from the same place and end the
  // same way.
  EXPECT_EQ(fake.reads, 1);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.frees, 1);
}

TEST_F(Driver, CapsSectionsByTheDrawingStreamSize) {
  fake.read = [] { FakeBreak(SDD_BREAK_SECTION); };  // a new section, for ever
  // Every read ends its section properly, so no single step looks wrong. Only the cap on their
  // number ends the loop.
  const ConvertResult r = Convert();
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("more sections"), std::string::npos) << r.error;
  EXPECT_EQ(static_cast<uint64_t>(fake.sections), MaxSections(drawSize));
  EXPECT_EQ(fake.closes, 1);
}

TEST_F(Driver, CapsReadsOfOneSection) {
  // each read moves the reader but never ends the section
  fake.read = [] { ++gFake->position; };
  // The moving position keeps the check for progress content, so this reaches the cap on reads,
  // which has the same bound as the one on sections.
  const ConvertResult r = Convert();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(static_cast<uint64_t>(fake.reads), MaxSections(drawSize));
}

TEST_F(Driver, StopsAFilterThatFloodsTheHost) {
  fake.read = [] {
    for (int i = 0; i < 1000; ++i) FakeChar('x');
    FakeBreak(SDD_BREAK_FRAME_END);
  };
  ConvertOptions o;
  // One read sends 1000 characters and a break, twice the limit. The host cannot cut into a
  // running read, so it fails after this one and starts no second.
  o.limits.maxCalls = 500;
  const ConvertResult r = Convert(o);
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.error.find("more output"), std::string::npos) << r.error;
  EXPECT_EQ(fake.reads, 1);
}

void FakeItem(uint32_t id, uint32_t size = 0, const void *data = nullptr) {
  reinterpret_cast<SddOutVectorItem>(gFake->routines[SDD_OUT_VECTOR_ITEM])(
      id, size, data, gFake->user1, gFake->user2);
}
// The two routines differ in their arguments: the begin routine also takes a pointer to the tag's
// data, which is null here.
void FakeTag(bool begin, uint32_t kind, uint32_t id) {
  if (begin)
    reinterpret_cast<SddOutBeginTag>(gFake->routines[SDD_OUT_BEGIN_TAG])(
        kind, id, nullptr, gFake->user1, gFake->user2);
  else
    reinterpret_cast<SddOutEndTag>(gFake->routines[SDD_OUT_END_TAG])(kind, id, gFake->user1,
                                                                     gFake->user2);
}

// OutChar's bytes are gathered into runs and appended when any other call
// comes or the entry point returns: runs longer than the gathering buffer,
// bytes that are no text, wrong user words, a property block and a read that
// ends in the middle of a run all land where one call at a time put them.
TEST_F(Driver, CharactersThroughTheRoutineTableLandWhereTheyBelong) {
  const std::string longRun(2500, 'x');
  fake.read = [&] {
    const FrameRecord f = Frame(0, 0, 1, 1, 0);
    FakeItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    for (char ch : longRun) FakeChar(static_cast<unsigned char>(ch));
    FakeChar(0x1234);  // not a byte: counted, not shown
    FakeChar('y');
    // One bit of the first user word is flipped. The call counts as a protocol error, yet its "z"
    // still belongs to the text.
    reinterpret_cast<SddOutChar>(gFake->routines[SDD_OUT_CHAR])('z', gFake->user1 ^ 1,
                                                                gFake->user2);
    FakeBreak(SDD_BREAK_PARAGRAPH);
    // The property block lies inside the open frame. Its characters must go to the property, and
    // the frame's text must go on after it.
    FakeTag(true, SDD_TAG_PROPERTY, SDD_PROP_TITLE);
    for (char ch : std::string("Title")) FakeChar(static_cast<unsigned char>(ch));
    FakeTag(false, SDD_TAG_PROPERTY, SDD_PROP_TITLE);
    // These bytes are still waiting when the read returns, with no call after them to push them
    // out. The assignment below replaces the function that is running, captures included, so it
    // has to stay the last step.
    for (char ch : std::string("end")) FakeChar(static_cast<unsigned char>(ch));
    // the read returns here; the next one closes the frame
    gFake->read = [] {
      FakeItem(SDD_ITEM_FRAME_END);
      FakeBreak(SDD_BREAK_END_OF_MODEL);
    };
  };
  const ConvertResult r = Convert();
  ASSERT_TRUE(r.ok) << r.error;
  // The fake never announces a section, yet one is there to hold the frame.
  ASSERT_EQ(r.doc.sections.size(), 1u);
  ASSERT_EQ(r.doc.sections[0].frames.size(), 1u);
  // The bad character is missing between the long run and "y", and "end" is kept as a paragraph
  // though only the frame's end closes it.
  const std::vector<std::string> want = {longRun + "yz", "end"};
  EXPECT_EQ(r.doc.sections[0].frames[0].paragraphs, want);
  ASSERT_EQ(r.doc.properties.size(), 1u);
  EXPECT_EQ(r.doc.properties[0].value, "Title");
  // The one error is the call with the wrong user word; the character that is no byte adds none.
  EXPECT_EQ(r.doc.protocolErrors, 1);
  // every call counted: frame, 2500 + 3 characters, break, 2 tags, 5 + 3
  // characters, frame end, end of model
  EXPECT_EQ(r.doc.calls, 1u + 2503 + 1 + 2 + 8 + 2);
}

// The call limit falls where it fell one call at a time: on the paragraph's
// break it is taken, one call before it the paragraph is not ended.
TEST_F(Driver, TheCallLimitCountsGatheredCharacters) {
  // Being constexpr, it can be read inside the lambda below, which has no captures.
  constexpr uint64_t kChars = 1500;
  struct Case {
    uint64_t maxCalls;
    size_t paragraphs;
  } cases[] = {{1 + kChars + 1, 1}, {1 + kChars, 0}, {1 + 1024, 0}, {2, 0}};
  // The frame is call 1, the characters are calls 2 to 1501 and the paragraph break is call 1502.
  // A limit of 1502 still takes the break and gives one paragraph; 1501 does not, and the text
  // without its break is dropped.
  for (const Case &k : cases) {
    fake = FakeFilter{};
    fake.read = [] {
      const FrameRecord f = Frame(0, 0, 1, 1, 0);
      FakeItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
      for (uint64_t i = 0; i < kChars; ++i) FakeChar('a');
      FakeBreak(SDD_BREAK_PARAGRAPH);
      FakeItem(SDD_ITEM_FRAME_END);
      FakeBreak(SDD_BREAK_END_OF_MODEL);
    };
    ConvertOptions o;
    o.limits.maxCalls = k.maxCalls;
    const ConvertResult r = Convert(o);
    EXPECT_FALSE(r.ok) << k.maxCalls;
    EXPECT_NE(r.error.find("more output"), std::string::npos) << r.error;
    // Calls past the limit are still counted, since the fake sends its whole read whatever it is
    // told: 1 + 1500 + 3 = 1504 for every case.
    EXPECT_EQ(r.doc.calls, 1 + kChars + 1 + 1 + 1) << k.maxCalls;
    ASSERT_EQ(r.doc.sections.size(), 1u);
    ASSERT_EQ(r.doc.sections[0].frames.size(), 1u);
    const auto &paras = r.doc.sections[0].frames[0].paragraphs;
    ASSERT_EQ(paras.size(), k.paragraphs) << k.maxCalls;
    if (k.paragraphs == 1) {
      EXPECT_EQ(paras[0], std::string(kChars, 'a'));
    }
  }
}

// The extended output's records are taken on a short path of their own
// when nothing else could happen on the whole way. What they collect (a
// page, frames' info that moves one to the notes, a run's look before its
// text and one with a byte pending, a warning), and where the call limit
// stops the read, are what the whole way gives: the trace sends every call
// the whole way, and both runs agree at every limit, from the first call
// to past the last.
TEST_F(Driver, ExtendedRecordsOnTheirOwnPathLandAsOnTheWholeWay) {
  constexpr int kTitleChars = 1100;  // more than a run's room: a limit may lie that far off
  fake.read = [] {
    const FrameRecord f = Frame(0, 0, 1, 1, 0);
    const SddXPage page{0, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
    const SddXFrameInfo title{
        20, 1, SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER, 0, SDD_XPAGE_STANDARD, 1, SDD_XPLACEHOLDER_TITLE,
        0};
    const SddXFrameInfo master{3, 0, SDD_XFRAME_FLAG_MASTER, 2, SDD_XPAGE_STANDARD, 0, 0, 0};
    const SddXFrameInfo notes{16, 0, 0, 0, SDD_XPAGE_NOTES, 1, 0, 0};
    // The present bits say which fields of the look are given. Only the colour is, so the other
    // zeros mean nothing.
    SddXTextStyle red{};
    red.present = SDD_XTEXT_COLOR;
    red.color = 0xFF0000;
    const SddXWarning cut{SDD_XWARN_TEXT_CUT, 100, 3, 0};
    FakeSectionType();
    FakeItem(SDD_XITEM_PAGE, sizeof page, &page);
    FakeItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    FakeItem(SDD_XITEM_FRAME_INFO, sizeof title, &title);
    FakeItem(SDD_XITEM_TEXT_STYLE, sizeof red, &red);
    for (int i = 0; i < kTitleChars; ++i) FakeChar('t');
    FakeBreak(SDD_BREAK_PARAGRAPH);
    FakeItem(SDD_ITEM_FRAME_END);
    FakeItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    FakeChar('m');  // a byte pending when the info and the look come
    FakeItem(SDD_XITEM_FRAME_INFO, sizeof master, &master);
    FakeChar('n');
    // "m" and "n" came before this look and stay out of the runs. The paragraph is "mno", but its
    // only run is "o".
    FakeItem(SDD_XITEM_TEXT_STYLE, sizeof red, &red);
    FakeChar('o');
    FakeBreak(SDD_BREAK_PARAGRAPH);
    FakeItem(SDD_ITEM_FRAME_END);
    FakeItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    FakeItem(SDD_XITEM_FRAME_INFO, sizeof notes, &notes);  // moves the frame to the notes
    for (char ch : std::string("note")) FakeChar(static_cast<unsigned char>(ch));
    FakeBreak(SDD_BREAK_PARAGRAPH);
    FakeItem(SDD_ITEM_FRAME_END);
    // By now the notes frame is closed, so this record has nothing to describe. It must not change
    // the frame that ended just before it.
    FakeItem(SDD_XITEM_FRAME_INFO, sizeof notes, &notes);  // no frame open: counted only
    FakeItem(SDD_XITEM_FRAME_INFO, 4 * 5, &notes);         // too short: counted only
    FakeItem(SDD_XITEM_WARNING, sizeof cut, &cut);
    FakeBreak(SDD_BREAK_END_OF_MODEL);
  };
  // Puts everything the two ways could differ in into one string: outcome, error, call count,
  // warnings, and each frame with its list. Absent values are written as 999 or -1, so a missing
  // layer or placeholder is not taken for a 0.
  auto describe = [](const ConvertResult &r) {
    std::string out = (r.ok ? "ok " : "failed: " + r.error + " ") + std::to_string(r.doc.calls) +
                      (r.doc.extended ? " extended\n" : "\n");
    for (const std::string &w : r.doc.warnings) out += w + "\n";
    for (const Section &s : r.doc.sections) {
      out += "page " + std::to_string(s.pageSize ? s.pageSize->width : -1) + "\n";
      for (const std::vector<sddhost::Frame> *list : {&s.frames, &s.notes, &s.handout}) {
        out += "list\n";
        for (const sddhost::Frame &f : *list) {
          out += std::to_string(f.kind.value_or(999)) + " " +
                 std::to_string(f.layer.value_or(999)) + " " + std::to_string(f.master) + " " +
                 std::to_string(f.groupDepth) + " " +
                 std::to_string(f.placeholder ? static_cast<int>(*f.placeholder) : -1);
          for (const std::string &p : f.paragraphs) out += " [" + p + "]";
          for (const ParagraphStyle &p : f.styles)
            for (const StyledRun &run : p.runs)
              out += " run " + std::to_string(run.style.color.value_or(0)) + " " + run.text;
          out += "\n";
        }
      }
    }
    return out;
  };
  const ConvertResult whole = Convert();
  ASSERT_TRUE(whole.ok) << whole.error;
  const std::string titleText(kTitleChars, 't');
  // Section type and page are 2, the title frame 3 + 1100 + 2, the master frame 8, the notes frame
  // 2 + 4 + 2, and the two stray infos, the warning and the end of the model 4: 1127 in all.
  const uint64_t calls = 2 + (3 + kTitleChars + 2) + 8 + (2 + 4 + 2) + 4;
  EXPECT_EQ(describe(whole),
            "ok " + std::to_string(calls) + " extended\n" +
                "a paragraph's text is cut at its record's end, 3 bytes left out (drawing "
                "stream, byte 100)\n" +
                "page 28000\n" + "list\n" + "20 1 0 0 1 [" + titleText + "] run 16711680 " +
                titleText + "\n" + "3 0 1 2 -1 [mno] run 16711680 o\n" + "list\n" +
                "16 0 0 0 -1 [note]\n" + "list\n");
  // Each limit is converted twice, so a difference in where the stop falls shows at the exact
  // call. The upper bound lies one past the last call, to take in a run that no limit cuts short.
  for (uint64_t limit = 1; limit <= calls + 1; ++limit) {
    ConvertOptions o;
    o.limits.maxCalls = limit;
    // Has to be computed before the trace is switched on in the same options, or both results
    // would come from the whole way.
    const std::string alone = describe(Convert(o));
    o.trace = true;
    ASSERT_EQ(alone, describe(Convert(o))) << "call limit " << limit;
  }
}

TEST_F(Driver, ReportsFailedOpensAndSectionsInPlainWords) {
  struct Case {
    int32_t open, section;
    const char *words;
    ErrorKind kind;
  } cases[] = {
      {SDD_STATUS_PROTECTED, 0, "password-protected", ErrorKind::kProtected},
      {SDD_STATUS_NO_STREAM, 0, "missing or cannot be read (status 9)", ErrorKind::kFilter},
      {0, SDD_STATUS_NO_STREAM, "status 9", ErrorKind::kFilter},
      {5, 0, "status 5", ErrorKind::kFilter}};
  for (const Case &c : cases) {
    // A fresh fake for each case, so that one free per conversion can be checked.
    fake = FakeFilter{};
    fake.openStatus = c.open;
    fake.sectionStatus = c.section;
    const ConvertResult r = Convert();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, c.kind) << r.error;
    EXPECT_NE(r.error.find(c.words), std::string::npos) << r.error;
    EXPECT_EQ(fake.frees, 1);
    // A failed open or section must end the conversion before any read, and the filter is still
    // freed.
    EXPECT_EQ(fake.reads, 0);
  }
}

// The callback throws while the fake filter is open: it is closed and freed
// all the same, and the conversion fails with the callback's words.
TEST_F(Driver, AThrowingCallbackStillClosesAndFrees) {
  int n = 0;
  fake.read = [&] {
    FakeSectionType();
    FakeBreak(++n < 3 ? SDD_BREAK_SECTION : SDD_BREAK_END_OF_MODEL);
  };
  ConvertOptions o;
  // Thrown from the host's side, not by the filter, and so reported as an I/O error with the
  // message passed on unchanged.
  o.onSection = [](const Document &, Section &&) { throw std::runtime_error("no space left"); };
  const ConvertResult r = Convert(o);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.kind, ErrorKind::kIo);
  EXPECT_EQ(r.error, "no space left");
  // The callback gets the first section before the second is asked for, so the failure stops the
  // loop there.
  EXPECT_EQ(fake.sections, 1);
  EXPECT_EQ(fake.closes, 1);
  EXPECT_EQ(fake.frees, 1);
}

TEST_F(Driver, NamesTheMissingStreamOnStatus9) {
  sddtest::DocumentStreams d = sddtest::SimpleDocument();
  hosttest::WriteCompound(dir / "nostyle.sdd",
                          {{"StarDrawDocument3", *d.draw}, {"SfxDocumentInfo", *d.info}});
  // The fake returns a bare status and knows nothing of streams, so the name in the message has to
  // come from the host's own look into the file.
  fake.openStatus = SDD_STATUS_NO_STREAM;
  const ConvertResult r = ConvertFile(FakeTable(), dir / "nostyle.sdd", {});
  EXPECT_NE(r.error.find("\"SfxStyleSheets\""), std::string::npos) << r.error;
}

// ---------------------------------------------------------------------------
// The real filter, loaded from the build directory.

class RealFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib = FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
    // A failed ASSERT in SetUp keeps the test body from running, so the tests may use lib without
    // checking it.
    ASSERT_TRUE(lib) << error;
  }
  // Writes a document that stores the same raw bytes as its first paragraph and as its title, so
  // one character set word can be checked on both. The counter gives every call its own file name.
  std::string Make(uint32_t charsetWord, const std::string &text) {
    sddtest::DrawingBuilder d;
    d.layer(1, "LAYER_BACKGRNDOBJ");
    d.masterPage(28000, 21000).end();
    d.page(1).object(sddtest::Rect{100, 200, 300, 400}).text({text, "second"}).end();
    sddtest::StyleSheetBuilder s;
    s.fieldArray({});
    sddtest::DocumentInfo info;
    info.afterFlag = charsetWord;
    info.title = text;
    const std::string path = dir / ("doc" + std::to_string(++n) + ".sdd");
    hosttest::WriteCompound(path, {{"StarDrawDocument3", d.finish()},
                                   {"SfxStyleSheets", s.finish()},
                                   {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
    return path;
  }
  std::unique_ptr<FilterLibrary> lib;
  TempDir dir;
  int n = 0;
};

TEST_F(RealFilter, ConvertsTextWithTheDocumentsCharacterSet) {
  struct Case {
    uint32_t word;
    std::string stored, utf8, encoding;
    EncodingChoice::Source source;
  } cases[] = {
      {1, "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9", "WINDOWS-1252",
       EncodingChoice::Source::kDocument},
      {2, "K\x9Aln \x8A", "K\xC3\xB6ln \xC3\xA4", "MACINTOSH", EncodingChoice::Source::kDocument},
      {12, "\xE9t\xE9", "\xC3\xA9t\xC3\xA9", "ISO-8859-1", EncodingChoice::Source::kDocument},
      {77, "\x80", "\xE2\x82\xAC", "WINDOWS-1252", EncodingChoice::Source::kFallback},
  };
  for (const Case &c : cases) {
    // Word 77 names no set the host knows. It falls back to Windows-1252, where 0x80 is the euro
    // sign, and the result still reports 77.
    const ConvertResult r = ConvertFile(lib->table(), Make(c.word, c.stored), {});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.doc.encoding.name, c.encoding);
    EXPECT_EQ(r.doc.encoding.source, c.source);
    EXPECT_EQ(r.doc.encoding.word, c.word);
    ASSERT_EQ(r.doc.sections.size(), 1u);
    ASSERT_EQ(r.doc.sections[0].frames.size(), 1u);
    EXPECT_EQ(r.doc.sections[0].frames[0].paragraphs, (std::vector<std::string>{c.utf8, "second"}));
    ASSERT_FALSE(r.doc.properties.empty());
    EXPECT_EQ(r.doc.properties[0].value, c.utf8);
    EXPECT_EQ(r.doc.sections[0].page.right, 28000);
    EXPECT_EQ(r.doc.sections[0].frames[0].rect.right, 300);
  }
}

TEST_F(RealFilter, EncodingOptionOverridesTheDocument) {
  ConvertOptions o;
  o.encoding = "ISO-8859-1";
  // 0xE9 is the same letter in both sets, so 0x80 decides: the document's own set would make it a
  // euro sign, while ISO-8859-1 gives U+0080, stored as C2 80.
  const ConvertResult r = ConvertFile(lib->table(), Make(1, "\xE9\x80"), o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.doc.encoding.source, EncodingChoice::Source::kOption);
  EXPECT_EQ(r.doc.sections[0].frames[0].paragraphs[0], "\xC3\xA9\xC2\x80");
}

TEST_F(RealFilter, TraceHoldsEveryCallAndTheEntryPoints) {
  ConvertOptions o;
  o.trace = true;
  const ConvertResult r = ConvertFile(lib->table(), Make(1, "Hi"), o);
  ASSERT_TRUE(r.ok) << r.error;
  uint64_t routineCalls = 0;
  // Routine 0 marks the host's notes about entry points. All other entries are output calls, and
  // their number must equal the count kept apart from the trace.
  for (const TraceCall &c : r.doc.trace) routineCalls += c.routine != 0;
  EXPECT_EQ(routineCalls, r.doc.calls);
  EXPECT_EQ(r.doc.protocolErrors, 0);
  // The notes frame the trace: the open comes before any output and the close after all of it.
  EXPECT_EQ(TraceLine(r.doc.trace.front()), "# VwStreamOpen -> 0");
  EXPECT_EQ(TraceLine(r.doc.trace.back()), "# VwStreamClose -> 0");
}

}  // namespace
