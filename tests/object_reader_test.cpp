// SPDX-License-Identifier: Apache-2.0
// The object reader: kinds, groups, the tests that hide an object, texts,
// paragraphs, runs, own pools and the style-sheet field lookup.
#include "format/object_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "sink/text.h"
#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

/// One object record at top level of an otherwise empty drawing stream,
/// read with ReadDrawObject as the walker would hand it over.
struct OneObject {
  explicit OneObject(const Object &o, Bytes style = {}, bool withStyle = true)
      : h(build(o), std::move(style), withStyle) {}
  Bytes build(const Object &o) {
    DrawingBuilder d;
    d.object(o).raw(Bytes(8, 0));  // something behind the record
    span = d.objects().at(0);
    return d.finish();
  }
  uint16_t read() {
    SeekTo(*h.drawReader, span.start + 10);
    const uint16_t r = sdd::ReadDrawObject(*h.drawReader, span.end, h.objects());
    EXPECT_EQ(Tell(*h.drawReader), span.end);
    return r;
  }
  std::string outline() const { return Outline(h.rec); }
  Span span;
  DrawHarness h;
};

// Joins by append (GCC 12 warns falsely on literal + std::string).
std::string Cat(std::string a, const std::string &b, const std::string &c = "") {
  return a.append(b).append(c);
}

Object Box(const std::string &text) { return Object::TextBox({1, 2, 3, 4}, {Paragraph(text)}); }

Bytes StyleWith(const std::vector<Field> &fields) {
  StyleSheetBuilder s;
  s.array(4001, 2, Bytes(8, 0)).array(4005).fieldArray(fields);
  return s.finish();
}

}  // namespace

TEST(ObjectReader, KindsNotShownSendNothing) {
  for (uint16_t kind : {0, 12, 13, 15, 17, 19, 22, 23, 26, 28, 30, 31, 200, 0xFFFF}) {
    SCOPED_TRACE(kind);
    Object o = Box("x");
    o.kind = kind;
    OneObject t(o);
    EXPECT_EQ(t.read(), 0);
    EXPECT_TRUE(t.h.rec.calls.empty());
  }
}

TEST(ObjectReader, ShownKindsAndTheirFlags) {
  const std::pair<uint16_t, uint32_t> cases[] = {{2, 2048},  {3, 2048}, {7, 2048},  {11, 2048},
                                                 {16, 256},  {20, 128}, {21, 1024}, {24, 2048},
                                                 {25, 2048}, {29, 2048}};
  for (auto [kind, flags] : cases) {
    SCOPED_TRACE(kind);
    Object o = Object::Box({10, -20, 0x7FFFFFFF, -1}, kind);
    OneObject t(o);
    t.read();
    EXPECT_EQ(t.h.rec.lines(),
              (std::vector<std::string>{
                  Cat("Item 804 10,-20,2147483647,-1 f=", std::to_string(flags)), "Item 1024",
                  "ObjSetting 9 720", "Item 1025", "Item 805", "Break 10"}));
  }
}

TEST(ObjectReader, ResultIsTheFrameAnswer) {
  OneObject t(Box("x"));
  t.h.rec.breakAnswer = Answers(SDD_BREAK_FRAME_END, {0x30007});
  EXPECT_EQ(t.read(), 7);
}

TEST(ObjectReader, TestsThatHideAnObject) {
  struct Case {
    const char *name;
    uint8_t suppress;
    uint16_t layer;
    uint16_t pageValue;
    uint32_t replaying;
    bool shown;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, 0, true},
      {"page value 1", 0, 0, 1, 0, true},
      {"suppressed", 1, 0, 0, 0, false},
      {"page value 2", 0, 0, 2, 0, false},
      {"replay, background layer", 0, 5, 1, 1, true},
      {"replay, other layer", 0, 4, 1, 1, false},
      {"replay, layer 256 + background", 0, 256 + 5, 1, 1, false},
      {"no replay, any layer", 0, 4, 1, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Object o = Box("x");
    o.suppress = c.suppress;
    o.layer = c.layer;
    OneObject t(o);
    t.h.proc->doc.backgroundLayerId = 5;
    t.h.proc->doc.save.lastPageValue = c.pageValue;
    t.h.proc->doc.save.replayingMasterPages = c.replaying;
    t.h.rec.breakAnswer = Answers(SDD_BREAK_FRAME_END, {3});
    EXPECT_EQ(t.read(), c.shown ? 3 : 0);
    EXPECT_EQ(t.outline(), c.shown ? "[x|]" : "");
  }
}

TEST(ObjectReader, OptionalAndSecondBlocksArePassedOver) {
  Object o = Box("after blocks");
  o.optionalBlock = 37;
  o.secondBlock = 100;
  OneObject t(o);
  t.read();
  EXPECT_EQ(t.outline(), "[after blocks|]");
}

TEST(ObjectReader, FramesWithNothingInside) {
  Object noText = Object::Box({1, 1, 2, 2}, 16);
  Object badMarker = Box("never");
  badMarker.text->marker = 0x52345678;
  Object noParagraphs = Object::TextBox({1, 1, 2, 2}, {});
  for (const Object &o : {noText, badMarker, noParagraphs}) {
    OneObject t(o);
    t.read();
    EXPECT_EQ(t.h.rec.lines().size(), 6u);
    EXPECT_EQ(t.outline(), "[]");
  }
}

TEST(ObjectReader, EveryTextMarker) {
  for (uint32_t marker : {0x12345678u, 0x22345678u, 0x32345678u, 0x42345678u}) {
    Object o = Box("m");
    o.text->marker = marker;
    OneObject t(o);
    t.read();
    EXPECT_EQ(t.outline(), "[m|]");
  }
}

TEST(ObjectReader, TwoParagraphsInOrder) {
  Paragraph second("second");
  second.skipA = 3;
  second.skipB = 2;
  second.run(Run::Other()).run(Run::Other(4000)).withTail();
  OneObject t(Object::TextBox({0, 0, 1, 1}, {Paragraph("first").withTail(), second}));
  t.read();
  EXPECT_EQ(t.outline(), "[first|second|]");
}

TEST(ObjectReader, GroupMembersEachGetAFrame) {
  Object g = Object::Group({Box("a"), Box("b")});
  OneObject t(g);
  t.h.rec.breakAnswer = Answers(SDD_BREAK_FRAME_END, {9, 9});
  EXPECT_EQ(t.read(), 0);  // member answers do not count
  EXPECT_EQ(t.outline(), "[a|][b|]");
}

TEST(ObjectReader, NestedGroups) {
  Object inner = Object::Group({Box("b"), Box("c")});
  inner.groupSize = 40;
  Object g = Object::Group({Box("a"), inner, Object::Box({0, 0, 0, 0}, 13), Box("d")});
  OneObject t(g);
  t.read();
  EXPECT_EQ(t.outline(), "[a|][b|][c|][d|]");
}

// Members nested deeper than the bound are passed over by their record
// size; the reader still ends at the record's end.
TEST(ObjectReader, GroupsAreReadToDepth32) {
  Object level = Box("L41");
  for (int d = 40; d >= 1; --d) level = Object::Group({Box(Cat("L", std::to_string(d))), level});
  OneObject t(level);
  t.read();
  std::string expected;
  for (int d = 1; d <= sdd::kMaxGroupDepth; ++d) expected += Cat("[L", std::to_string(d), "|]");
  EXPECT_EQ(t.outline(), expected);
}

// A record shorter than its object: the object's own fields are read on past
// the record end, but its text stops there, and the reader ends at the end.
TEST(ObjectReader, TextStopsAtTheRecordEnd) {
  const std::string text = "a long paragraph text";
  struct Case {
    int cutInto;  // bytes of the paragraph text inside the record; -1: none
    const char *outline;
  };
  for (const Case c : {Case{-1, "[]"}, Case{6, "[a long|]"}, Case{0, "[|]"}}) {
    SCOPED_TRACE(c.cutInto);
    DrawingBuilder probe;
    probe.object(Object::TextBox({0, 0, 1, 1}, {text})).raw(Bytes(64, 'x'));
    const uint32_t start = probe.objects().at(0).start;
    const Bytes whole = probe.finish();
    const auto at = static_cast<uint32_t>(
        std::search(whole.begin(), whole.end(), text.begin(), text.end()) - whole.begin());
    Object o = Object::TextBox({0, 0, 1, 1}, {text});
    o.recordSize = c.cutInto < 0 ? 40 : at - start + static_cast<uint32_t>(c.cutInto);
    DrawingBuilder d;
    d.object(o).raw(Bytes(64, 'x'));
    const Span s = d.objects().at(0);
    ASSERT_EQ(s.start, start);
    DrawHarness h(d.finish());
    SeekTo(*h.drawReader, s.start + 10);
    sdd::ReadDrawObject(*h.drawReader, s.start + *o.recordSize, h.objects());
    EXPECT_EQ(Tell(*h.drawReader), s.start + *o.recordSize);
    EXPECT_EQ(Outline(h.rec), c.outline);
  }
}

// Objects whose paragraph counts claim far more than their records hold
// must not send the records behind them again: output stays linear.
TEST(ObjectReader, DamagedParagraphCountsDoNotResendLaterRecords) {
  DrawingBuilder d;
  const int objects = 400;
  for (int i = 0; i < objects; ++i) d.object(Object::TextBox({0, 0, 1, 1}, {"abcdefgh"}));
  d.raw(Bytes(4, 0));  // writes out the last object
  const std::vector<Span> spans = d.objects();
  ASSERT_EQ(spans.size(), static_cast<size_t>(objects));
  Bytes draw = d.finish();
  // Each text's paragraph count sits right in front of its first string.
  const std::string needle = "abcdefgh";
  size_t patched = 0;
  for (auto it = draw.begin();
       (it = std::search(it, draw.end(), needle.begin(), needle.end())) != draw.end(); ++it) {
    const size_t countAt = static_cast<size_t>(it - draw.begin()) - 4;
    draw[countAt] = 0xFF;
    draw[countAt + 1] = 0xFF;
    ++patched;
  }
  ASSERT_EQ(patched, static_cast<size_t>(objects));
  DrawHarness h(draw);
  for (const Span &s : spans) {
    SeekTo(*h.drawReader, s.start + 10);
    sdd::ReadDrawObject(*h.drawReader, s.end, h.objects());
  }
  EXPECT_LE(h.rec.total, 4 * draw.size());
}

TEST(ObjectReader, FieldRunShowsTheStyleSheetField) {
  OneObject t(Object::TextBox({0, 0, 1, 1}, {Paragraph("Day ").field(2), "next"}),
              StyleWith({Field::String("zero"), Field::String("one"), Field::String("two")}));
  t.read();
  EXPECT_EQ(t.outline(), "[Day |two|next|]");
  EXPECT_TRUE(t.h.proc->doc.styleFields.arrayFound);
}

TEST(ObjectReader, EveryFieldKindThroughTheStyleSheets) {
  const std::vector<Field> fields = {Field::Date(20260102u), Field::Time(23595900u),
                                     Field::PageNumber(),    Field::SecondString("a", "b"),
                                     Field::String("s"),     Field::StringPair("A", "B")};
  std::vector<Paragraph> ps;
  for (uint16_t i = 0; i < fields.size(); ++i) ps.push_back(Paragraph("").field(i));
  OneObject t(Object::TextBox({0, 0, 1, 1}, ps), StyleWith(fields));
  t.h.proc->doc.save.sectionCount = 4;
  t.read();
  EXPECT_EQ(t.outline(), "[|01/02/26||11:59:59||4|b||s||B A|]");
}

TEST(ObjectReader, FieldRunsWithoutStyleReaderGiveNoText) {
  OneObject t(Object::TextBox({0, 0, 1, 1}, {Paragraph("p").field(0)}), {}, false);
  t.read();
  EXPECT_EQ(t.outline(), "[p|]");
}

// Once a paragraph had a field run, fields stay on for the object,
// but a paragraph without a run of its own shows no field.
TEST(ObjectReader, FieldItemIdPersistsButIndexIsPerParagraph) {
  OneObject t(
      Object::TextBox({0, 0, 1, 1}, {Paragraph("a").field(0), "b", Paragraph("c").field(1)}),
      StyleWith({Field::String("F0"), Field::String("F1")}));
  t.read();
  EXPECT_EQ(t.outline(), "[a|F0|b|c|F1|]");
}

TEST(ObjectReader, StyleSheetsAreScannedOncePerDocument) {
  DrawingBuilder d;
  d.object(Object::TextBox({0, 0, 1, 1}, {Paragraph("a").field(0)}));
  d.object(Object::TextBox({0, 0, 1, 1}, {Paragraph("b").field(1)}));
  d.raw(Bytes(8, 0));
  const Span first = d.objects()[0], second = d.objects()[1];
  DrawHarness h(d.finish(), StyleWith({Field::String("F0"), Field::String("F1")}));
  SeekTo(*h.drawReader, first.start + 10);
  sdd::ReadDrawObject(*h.drawReader, first.end, h.objects());
  // A second lookup goes straight to the stored position: a pool start
  // that leads nowhere no longer matters.
  h.proc->doc.styleFields.poolStart = 0x7FFFFF00u;
  SeekTo(*h.drawReader, second.start + 10);
  sdd::ReadDrawObject(*h.drawReader, second.end, h.objects());
  EXPECT_EQ(Outline(h.rec), "[a|F0|][b|F1|]");
}

// The scan for the field array stops at the end of the stream, at an item
// id of 0xFFFF, and at an array that does not lie strictly behind the one
// before; no field text is sent and the absence is remembered.
TEST(ObjectReader, StyleScanStopsAndRemembersAbsence) {
  struct Case {
    const char *name;
    std::function<void(StyleSheetBuilder &)> build;
  };
  const Case cases[] = {
      {"no field array", [](StyleSheetBuilder &s) { s.array(4001).array(4002); }},
      {"end marker before it",
       [](StyleSheetBuilder &s) { s.array(4001).endMarker().fieldArray({Field::String("F")}); }},
      {"array pointing at itself",
       [](StyleSheetBuilder &s) {
         s.array(ItemArray{4001, 0, {}, 0}).fieldArray({Field::String("F")});
       }},
      {"array pointing back",
       [](StyleSheetBuilder &s) {
         s.array(4001).array(ItemArray{4002, 3, {}, -22}).fieldArray({Field::String("F")});
       }},
      {"next position wraps",
       [](StyleSheetBuilder &s) {
         s.array(ItemArray{4001, 0xFFFF, {}, 30}).fieldArray({Field::String("F")});
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    StyleSheetBuilder s;
    c.build(s);
    const uint32_t fieldArray = s.fieldPosition();
    DrawingBuilder d;
    d.object(Object::TextBox({0, 0, 1, 1}, {Paragraph("a").field(0), Paragraph("b").field(0)}));
    d.raw(Bytes(8, 0));
    const Span o = d.objects()[0];
    DrawHarness h(d.finish(), s.finish());
    SeekTo(*h.drawReader, o.start + 10);
    sdd::ReadDrawObject(*h.drawReader, o.end, h.objects());
    EXPECT_EQ(Outline(h.rec), "[a|b|]");
    EXPECT_TRUE(h.proc->doc.styleFields.arrayMissing);
    EXPECT_FALSE(h.proc->doc.styleFields.arrayFound);
    // Never scanned again: not even a pool start that now leads straight to
    // a field array is looked at.
    if (fieldArray != 0) {
      h.proc->doc.styleFields.poolStart = fieldArray - 22;
      EXPECT_FALSE(
          sdd::SeekStyleField(*h.styleReader, 0, h.proc->doc.styleFields, h.proc->styleEntries));
    }
  }
}

TEST(ObjectReader, OwnPoolFieldComesFirstAndRunsAreNotRead) {
  Object o = Object::TextBox({0, 0, 1, 1}, {Paragraph("p1").field(0), "p2"});
  o.text->pool = OwnPool{{ItemArray{4001, 1, Bytes(4, 0), {}}}, {Field::String("own")}, true};
  OneObject t(o, StyleWith({Field::String("style")}));
  t.read();
  EXPECT_EQ(t.outline(), "[own|p1|p2|]");
  EXPECT_FALSE(t.h.proc->doc.styleFields.arrayFound);  // never looked for
}

TEST(ObjectReader, OwnPoolWithoutFieldArraySendsNoField) {
  Object o = Object::TextBox({0, 0, 1, 1}, {"p"});
  o.text->pool = OwnPool{{ItemArray{4001, 0, {}, {}}}, {}, false};
  OneObject t(o);
  t.read();
  EXPECT_EQ(t.outline(), "[p|]");
}

// Arrays of an own pool that point back would make the reader bounce
// between two far places of the stream for every one of 65535 arrays.
TEST(ObjectReader, OwnPoolArraysMustAdvance) {
  Object o = Object::TextBox({0, 0, 1, 1}, {"p"});
  OwnPool pool;
  pool.arrays = {ItemArray{4001, 0, Bytes(5000, 0), 5022},
                 ItemArray{4002, 0, Bytes(5000, 0), -5022}};
  pool.hasFieldArray = false;
  o.text->pool = pool;
  DrawingBuilder d;
  d.object(o).raw(Bytes(8, 0));
  const Span s = d.objects()[0];
  Bytes draw = d.finish();
  // Claim 65535 arrays: the count sits 36 bytes into the pool, which
  // begins 21 bytes into the text; the text begins 78 bytes into the object.
  const size_t count = s.start + 10 + 78 + 21 + 36;
  ASSERT_EQ(draw[count], 2);
  draw[count] = draw[count + 1] = 0xFF;
  DrawHarness h(draw);
  SeekTo(*h.drawReader, s.start + 10);
  sdd::ReadDrawObject(*h.drawReader, s.end, h.objects());
  EXPECT_EQ(Outline(h.rec), "[p|]");
  EXPECT_LT(h.drawStream.counts.reads, 20);
}

// Field entries stepped over on the way to entry N must advance; a length
// that wraps back would bounce between two far entries N times.
TEST(ObjectReader, FieldEntriesSteppedOverMustAdvance) {
  Field far = Field::Raw(0, Bytes(5000, 0));
  Field back = Field::Raw(0, {});
  back.length = 0u - 5011u - 11u;
  OneObject t(Object::TextBox({0, 0, 1, 1}, {Paragraph("p").field(60000)}),
              StyleWith({far, back, Field::String("F")}));
  t.read();
  EXPECT_EQ(t.outline(), "[p|]");
  EXPECT_LT(t.h.styleStream.counts.reads, 20);
}

// A field run that is not the last run: the runs behind it are stepped
// over, so the tail and the next paragraph are read in step.
TEST(ObjectReader, RunsBehindAFieldRunAreSteppedOver) {
  Paragraph first("first");
  first.field(0).run(Run::Other()).run(Run::Other(4007)).withTail();
  Paragraph second("second");
  second.run(Run::Other()).field(0);
  OneObject t(Object::TextBox({0, 0, 1, 1}, {first, second, "third"}),
              StyleWith({Field::String("F")}));
  t.read();
  EXPECT_EQ(t.outline(), "[first|F|second|F|third|]");
}

// Once a read meets the end of the stream, the text's loops stop: no more
// characters or fields, no end-of-data value as a character, and no
// refill per promised paragraph or run; the frame is still closed.
TEST(ObjectReader, TextLoopsStopAtTheEndOfTheStream) {
  struct Case {
    const char *name;
    Object object;
    size_t cutFromEnd;  // bytes of the record's tail cut from the stream
  };
  Object many = Object::TextBox({0, 0, 1, 1}, {"aa", "bb"});
  Object runs = Object::TextBox({0, 0, 1, 1}, {Paragraph("rr").run(Run::Other())});
  Object pool = Object::TextBox({0, 0, 1, 1}, {"x"});
  pool.text->pool = OwnPool{{ItemArray{4001, 0, Bytes(50, 0), {}}}, {Field::String("own")}, true};
  const Case cases[] = {
      {"inside the second paragraph", many, 8},
      {"inside the runs", runs, 6},
      {"inside the own pool", pool, 60},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrawingBuilder d;
    d.object(c.object);
    Bytes draw = d.finish();
    // The record is the last thing before the model's closing marker.
    const size_t recordEnd = draw.size() - 16 - 9;
    Bytes cut(draw.begin(), draw.begin() + static_cast<long>(recordEnd - c.cutFromEnd));
    DrawHarness h(cut);
    h.proc->doc.save.modelEnd = 0xFFFFFFFFu;
    h.section();
    h.read();
    const std::string out = Outline(h.rec);
    EXPECT_TRUE(out.starts_with("[") && out.ends_with("]<E>")) << out;
    EXPECT_EQ(h.rec.wideChars(), std::vector<std::string>{}) << out;
    EXPECT_LT(h.rec.total, 40u) << out;
    EXPECT_LT(h.drawStream.counts.reads, 100);  // not one per promised item
  }
}

// A member record whose size points back ends the group's header loop as
// the end of its data; the reader still ends at the record's end.
TEST(ObjectReader, MemberWithBackwardSizeEndsTheGroup) {
  ByteWriter scratch;
  const Span a = WriteObjectRecord(scratch, Box("a"));
  const uint32_t backToA = 0u - (a.end - a.start);  // the member's end is a's start
  for (uint32_t size : {0u, 4u, 9u, 0xFFFFFF00u, backToA}) {
    SCOPED_TRACE(size);
    Object bad = Box("bad");
    bad.recordSize = size;
    OneObject t(Object::Group({Box("a"), bad, Box("c")}));
    t.read();
    const std::string out = t.outline();
    EXPECT_TRUE(out.starts_with("[a|]")) << out;
    EXPECT_EQ(out.find("[c"), std::string::npos) << out;
  }
}

// One long stored field referred to by many paragraphs: field text is sent
// in full while it stays within the document's allowance, and never more
// than the allowance, so a small document cannot flood the host.
TEST(ObjectReader, FieldTextAllowanceBoundsRepeatedLongFields) {
  struct Case {
    int references;
    size_t fieldLength;
    bool whole;  // every reference comes out in full
  };
  for (const Case c : {Case{100, 1000, true}, Case{200, 10000, false}}) {
    SCOPED_TRACE(c.references);
    const std::string longText(c.fieldLength, 'f');
    std::vector<Paragraph> ps;
    for (int i = 0; i < c.references; ++i) ps.push_back(Paragraph("p").field(0));
    OneObject t(Object::TextBox({0, 0, 1, 1}, ps), StyleWith({Field::String(longText)}));
    t.read();
    const size_t fieldChars = static_cast<size_t>(t.h.rec.count(SDD_OUT_CHAR)) - c.references;
    const size_t asked = static_cast<size_t>(c.references) * c.fieldLength;
    const size_t allowance =
        sdd::kFieldTextBase + sdd::kFieldTextPerRecordByte * (t.span.end - t.span.start);
    if (c.whole) {
      EXPECT_EQ(fieldChars, asked);
    } else {
      ASSERT_GT(asked, allowance);
      EXPECT_LE(fieldChars, allowance);
      EXPECT_GE(fieldChars, sdd::kFieldTextBase);
    }
    // Every paragraph and every field still ends with its break.
    EXPECT_EQ(t.h.rec.count(SDD_OUT_BREAK, SDD_BREAK_PARAGRAPH), 2 * c.references);
  }
}

// Field runs name their entry by index. Entries are stepped over once per
// document: later lookups go straight to a known entry, so many references
// to a late entry of long fields cost host calls per entry, not per entry
// times reference.
TEST(ObjectReader, StyleEntriesAreSteppedOverOncePerDocument) {
  const int fields = 40;
  const int references = 100;
  std::vector<Field> fs;
  for (int i = 0; i < fields; ++i) fs.push_back(Field::String(std::string(3000, 'a' + i % 26)));
  std::vector<Paragraph> ps;
  for (int i = 0; i < references; ++i)
    ps.push_back(Paragraph("p").field(static_cast<uint16_t>(fields - 1 - i % 2)));
  OneObject t(Object::TextBox({0, 0, 1, 1}, ps), StyleWith(fs));
  t.read();
  EXPECT_EQ(t.h.rec.count(SDD_OUT_CHAR), references * (1 + 3000));
  const int styleCalls = t.h.styleStream.counts.total();
  EXPECT_LE(styleCalls, 8 * (fields + references)) << styleCalls;
  // A reference to an entry behind the last one fails once and is not
  // stepped for again.
  OneObject u(
      Object::TextBox({0, 0, 1, 1}, {Paragraph("x").field(500), Paragraph("y").field(600), "z"}),
      StyleWith(fs));
  u.read();
  EXPECT_EQ(u.outline(), "[x|y|z|]");
}

// The field-text base is the document's, not each read's: a document of
// many sections that all refer to one long field sends at most the base plus
// what its walked object records grant, however many sections it has.
TEST(ObjectReader, FieldTextBaseIsSharedByAllSections) {
  const std::string longText(65000, 'f');
  std::vector<Paragraph> ps;
  for (int i = 0; i < 20; ++i) ps.push_back(Paragraph("").field(0));
  DrawingBuilder d;
  d.masterPage(800, 600).end();
  const int pages = 40;
  for (int i = 0; i < pages; ++i)
    d.page(static_cast<uint16_t>(i % 2 == 0 ? 1 : 0))
        .object(Object::TextBox({0, 0, 1, 1}, ps))
        .end();
  const Bytes draw = d.finish();
  DrawHarness h(draw, StyleWith({Field::String(longText)}));
  h.rec.breakAnswer = [](uint32_t kind) { return kind == SDD_BREAK_SECTION ? 1 : 0; };
  int sections = 0;
  while (h.rec.count(SDD_OUT_BREAK, SDD_BREAK_END_OF_MODEL) == 0 && sections < pages + 2) {
    h.section();
    h.read();
    ++sections;
  }
  EXPECT_EQ(sections, pages / 2);
  const uint64_t chars = static_cast<uint64_t>(h.rec.count(SDD_OUT_CHAR));
  // Each section walks the drawing stream at most once.
  EXPECT_LE(chars, sdd::kFieldTextBase + sdd::kFieldTextPerRecordByte * draw.size());
  EXPECT_GE(chars, sdd::kFieldTextBase);
}
