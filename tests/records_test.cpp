// SPDX-License-Identifier: Apache-2.0
#include "format/records.h"

#include <gtest/gtest.h>

#include "io/stream_reader.h"
#include "testing/test_host.h"

using sddtest::ByteWriter;
using sddtest::MemStream;

// The model end, 0x400, is stored at 6. The word at 18 holds 8 and counts itself, so the first
// record is at 18 + 8 = 26, past the 0xDEAD filler.
TEST(DrawingHeader, ReturnsModelEndAndStandsAtFirstRecord) {
  ByteWriter w;
  w.tag("DrMd").u16(16).u32(0x400).zeros(8).u32(8).u32(0xDEAD).tag("DrLy");
  MemStream s(w.take());
  StreamReader *r = CreateReader(s.io());
  ReadU32(*r);  // anywhere: the header read seeks to 6 itself
  EXPECT_EQ(sdd::ReadDrawingHeader(*r), 1024u);
  EXPECT_EQ(Tell(*r), 26u);
  EXPECT_EQ(ReadU32(*r), sdd::kTagLayer);
  DestroyReader(r);
}

TEST(RecordHeader, FieldsAndEnd) {
  ByteWriter w;
  w.zeros(3).tag("DrPg").u16(5).u32(10).tag("DrOb").u16(7).u32(4);
  MemStream s(w.take());
  StreamReader *r = CreateReader(s.io());
  SeekTo(*r, 3);
  const sdd::RecordHeader page = sdd::ReadRecordHeader(*r);
  // The tag is read as a little-endian word: 'D' 0x44 is the lowest byte and 'g' 0x67 the highest.
  EXPECT_EQ(page.tag, 0x67507244u);
  EXPECT_EQ(page.tag, sdd::kTagPage);
  EXPECT_EQ(page.version, 5);
  EXPECT_EQ(page.start, 3u);
  EXPECT_EQ(page.end, 13u);  // size 10: empty body, the next header follows
  EXPECT_FALSE(page.undersized());
  const sdd::RecordHeader obj = sdd::ReadRecordHeader(*r);
  EXPECT_EQ(obj.tag, sdd::kTagObject);
  // The stored size 4 is less than the 10 bytes of the header itself.
  EXPECT_TRUE(obj.undersized());
  // The second header ends at 23, where the data stops, so no tag can be read.
  const sdd::RecordHeader past = sdd::ReadRecordHeader(*r);
  EXPECT_EQ(past.tag, sdd::kTagEndOfData);
  DestroyReader(r);
}
