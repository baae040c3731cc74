// SPDX-License-Identifier: Apache-2.0
// Counted strings, decimal numbers, stored text fields and the 16-bit peek.
#include "sink/text.h"

#include <gtest/gtest.h>

#include "filter/filter_proc.h"
#include "io/stream_reader.h"
#include "testing/document_builder.h"
#include "testing/test_host.h"

using namespace sddtest;

namespace {

struct TextOut : testing::Test, RecordedProc {
  void SetUp() override { proc->doc.save.sectionCount = 1; }
  void TearDown() override {
    if (reader != nullptr) DestroyReader(reader);
  }
  /// A reader over `b`, in place of the one before.
  StreamReader &over(Bytes b) {
    if (reader != nullptr) DestroyReader(reader);
    stream = std::make_unique<MemStream>(std::move(b));
    reader = CreateReader(stream->io());
    return *reader;
  }
  StreamReader &overField(const Field &f) {
    ByteWriter w;
    WriteFieldEntry(w, f);
    return over(w.take());
  }
  /// EmitTextField as an object's text calls it: the page number and the
  /// allowance of the document, the field item met or not.
  void field(StreamReader &r) {
    sdd::EmitTextField(r, {proc->sink, proc->doc.fieldText, proc->doc.save.sectionCount}, fieldsOn);
  }
  std::unique_ptr<MemStream> stream;
  StreamReader *reader = nullptr;
  bool fieldsOn = true;
};

Bytes Counted(const Bytes &b) {
  ByteWriter w;
  w.u16(static_cast<uint32_t>(b.size())).bytes(b);
  return w.take();
}

}  // namespace

TEST_F(TextOut, CountedStringByteMapping) {
  struct Case {
    Bytes bytes;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{65, 66}, {"Char 65", "Char 66", "Break 1"}},
      {{65, 10, 66}, {"Char 65", "Break 1", "Char 66", "Break 1"}},
      {{9, 255, 0}, {"Special 1", "Char 32", "Char 0", "Break 1"}},
      {{10}, {"Break 1", "Break 1"}},
      {{}, {"Break 1"}},
  };
  for (const Case &c : cases) {
    rec.clear();
    sdd::EmitCountedString(over(Counted(c.bytes)), proc->sink, 1);
    EXPECT_EQ(rec.lines(), c.calls);
  }
}

TEST_F(TextOut, EmptyStringWithoutBreakFlagSendsNothing) {
  sdd::EmitCountedString(over({0, 0}), proc->sink, 0);
  EXPECT_TRUE(rec.calls.empty());
}

// A count that promises more bytes than the stream holds: the bytes there
// are sent, nothing read past the end reaches OutChar, the string is still
// closed, and the reader does not keep asking the host for more.
TEST_F(TextOut, CountedStringStopsAtTheEndOfTheStream) {
  StreamReader &r = over({0xFF, 0xFF, 'a', 'b'});
  const int before = stream->counts.reads;
  sdd::EmitCountedString(r, proc->sink, 1);
  EXPECT_EQ(rec.lines(), (std::vector<std::string>{"Char 97", "Char 98", "Break 1"}));
  EXPECT_LE(stream->counts.reads - before, 3);
  // A count read at the end itself (65535) sends only the closing break.
  rec.clear();
  sdd::EmitCountedString(r, proc->sink, 1);
  EXPECT_EQ(rec.lines(), (std::vector<std::string>{"Break 1"}));
}

TEST_F(TextOut, Decimal) {
  const std::pair<uint32_t, std::string> cases[] = {
      {0, "0"}, {10, "10"}, {7, "7"}, {4294967295u, "4294967295"}, {1000000, "1000000"}};
  for (const auto &[value, digits] : cases) {
    rec.clear();
    sdd::EmitDecimal(value, proc->sink);
    EXPECT_EQ(rec.text(), digits);
    EXPECT_EQ(rec.count(SDD_OUT_CHAR), static_cast<int>(digits.size()));
    EXPECT_EQ(rec.count(SDD_OUT_BREAK), 0);
  }
}

TEST_F(TextOut, FieldKinds) {
  struct Case {
    const char *name;
    Field field;
    std::string text;  // Recorder::text(): break 1 is '\n'
  };
  const Case cases[] = {
      {"date", Field::Date(19981231u), "12/31/98\n"},
      {"date kind byte 130", Field::Raw(130, Field::Date(19981231u).data), "12/31/98\n"},
      {"date with S 1", Field::Date(19981231u, 1), ""},
      {"date 0", Field::Date(0), ""},
      {"time", Field::Time(13450700u), "01:45:07\n"},
      {"time with S 1", Field::Time(13450700u, 1), ""},
      {"page number", Field::PageNumber(), "3"},
      {"second string", Field::SecondString("ab", "c\td"), "c\td\n"},
      {"string", Field::String("x\ny"), "x\ny\n"},
      {"string pair", Field::StringPair("xy", "ab\xff"), "ab xy\n"},
      {"string pair keeps inner bytes", Field::StringPair("", "a\xff\n"),
       std::string("a\xff\n \n")},
      {"string pair with empty B", Field::StringPair("q", ""), " q\n"},
      {"kind 1", Field::Raw(1, Field::String("no").data), ""},
      {"kind 4", Field::Raw(4, Field::String("no").data), ""},
      {"kind 99", Field::Raw(99, Field::String("no").data), ""},
      {"kind 101", Field::Raw(101, {}), ""},
      {"kind 108", Field::Raw(108, Field::String("no").data), ""},
  };
  proc->doc.save.sectionCount = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rec.clear();
    field(overField(c.field));
    EXPECT_EQ(rec.text(), c.text);
  }
}

TEST_F(TextOut, StringPairMapsNothingInB) {
  field(overField(Field::StringPair("xy", "ab\xff")));
  EXPECT_EQ(rec.lines(), (std::vector<std::string>{"Char 97", "Char 98", "Char 32", "Char 120",
                                                   "Char 121", "Break 1"}));
  rec.clear();
  field(overField(Field::StringPair("", "\xff\n\t")));
  EXPECT_EQ(rec.lines(),
            (std::vector<std::string>{"Char 255", "Char 10", "Char 9", "Char 32", "Break 1"}));
}

TEST_F(TextOut, FieldNeedsTheFieldItemAndConsumesElevenBytes) {
  fieldsOn = false;
  StreamReader &r = overField(Field::String("hidden"));
  field(r);
  EXPECT_TRUE(rec.calls.empty());
  EXPECT_EQ(Tell(r), 11u);
  fieldsOn = true;
  StreamReader &r2 = overField(Field::Raw(101, {1, 2, 3}));
  field(r2);
  EXPECT_EQ(Tell(r2), 11u);
  EXPECT_TRUE(rec.calls.empty());
}

// Fields cut short by the end of the stream: what lies in the stream is
// sent, nothing past it, and a begun string still gets its closing break.
TEST_F(TextOut, FieldsCutShortByTheEnd) {
  struct Case {
    const char *name;
    Field field;
    size_t keep;  // bytes of the entry left in the stream
    std::string text;
  };
  const Case cases[] = {
      {"string", Field::String("abcdef"), 11 + 2 + 3, "abc\n"},
      {"second string", Field::SecondString("a", "bcd"), 11 + 2 + 3 + 2 + 1, "b\n"},
      {"pair cut in B", Field::StringPair("xy", "abcd"), 11 + 4 + 2 + 2, "ab\n"},
      {"pair cut in A's count", Field::StringPair("xy", "ab"), 12, "\n"},
      {"page number with its length cut", Field::PageNumber(), 9, ""},
      {"date cut", Field::Date(19981231u), 11 + 5, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    rec.clear();
    ByteWriter w;
    WriteFieldEntry(w, c.field);
    Bytes b = w.take();
    b.resize(c.keep);
    StreamReader &r = over(b);
    field(r);
    EXPECT_EQ(rec.text(), c.text);
    EXPECT_EQ(rec.wideChars(), std::vector<std::string>{});
    EXPECT_LT(stream->counts.reads, 10);  // not one per promised byte
  }
}

TEST_F(TextOut, PeekLeavesThePosition) {
  StreamReader &r = over({1, 2, 3});
  EXPECT_EQ(sdd::PeekU16(r), 0x0201);
  EXPECT_EQ(sdd::PeekU16(r), 0x0201);
  EXPECT_EQ(Tell(r), 0u);
  ReadU16(r);
  EXPECT_EQ(sdd::PeekU16(r), kEndU16);  // its second byte lies past the end
  EXPECT_EQ(Tell(r), 2u);
  EXPECT_EQ(ReadU8(r), 3);
}
