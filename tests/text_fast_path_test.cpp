// SPDX-License-Identifier: Apache-2.0
// Counted strings sent straight from the reader's buffer when they lie in it
// whole, and byte by byte when they cross a fill or the end of the stream:
// the host sees the same calls either way, and the reader ends behind the
// string.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filter/filter_proc.h"
#include "io/stream_reader.h"
#include "sink/text.h"
#include "testing/test_host.h"

using namespace sddtest;

namespace {

// Every byte class of the mapping, one after another.
const Bytes kString = {65, 10, 66, 9, 255, 0, 67};
const std::vector<std::string> kCalls = {"Char 65", "Break 1", "Char 66", "Special 1",
                                         "Char 32", "Char 0",  "Char 67", "Break 1"};

struct Placement {
  uint32_t lead;       // bytes in front of the count
  uint32_t chunk;      // host read size, 0 for whole buffers
  size_t stringBytes;  // bytes of the string that the stream still holds
};

}  // namespace

TEST(TextFastPath, SameCallsWhereverTheStringLies) {
  std::vector<Placement> cases;
  for (uint32_t chunk : {0u, 1u, 3u, 8u, 9u, 10u})
    for (uint32_t lead : {0u, 1u, 2036u, 2037u, 2038u, 2039u, 2040u, 2045u, 2046u, 2047u})
      for (size_t kept : {kString.size(), size_t{4}, size_t{0}})
        cases.push_back({lead, chunk, kept});

  for (const Placement &c : cases) {
    ByteWriter w;
    w.zeros(c.lead).u16(static_cast<uint32_t>(kString.size()));
    w.bytes(Bytes(kString.begin(), kString.begin() + static_cast<long>(c.stringBytes)));
    const bool whole = c.stringBytes == kString.size();
    if (whole) w.u8(0x5A);  // what follows the string
    StreamOptions options;
    options.chunk = c.chunk;
    MemStream stream(w.take(), options);
    StreamReader *reader = CreateReader(stream.io());
    RecordedProc host;
    auto &[rec, proc] = host;
    SeekTo(*reader, c.lead);

    sdd::EmitCountedString(*reader, proc->sink, 1);

    std::vector<std::string> expected(kCalls.begin(),
                                      kCalls.begin() + static_cast<long>(c.stringBytes));
    // One call per byte there, then the closing break, also for a cut string.
    expected.push_back("Break 1");
    const std::string where = "lead " + std::to_string(c.lead) + " chunk " +
                              std::to_string(c.chunk) + " bytes " + std::to_string(c.stringBytes);
    EXPECT_EQ(rec.lines(), expected) << where;
    if (whole) {
      EXPECT_EQ(Tell(*reader), c.lead + 2 + kString.size()) << where;
      EXPECT_EQ(ReadU8(*reader), 0x5A) << where;
    }
    DestroyReader(reader);
  }
}

// Every byte value through both ways (whole in the buffer, and a host that
// delivers one byte per read): 10 a break, 9 a tab, 255 a space, the rest
// unchanged.
TEST(TextFastPath, EveryByteValue) {
  Bytes all(256);
  std::vector<std::string> expected;
  for (int b = 0; b < 256; ++b) {
    all[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
    if (b == 10)
      expected.push_back("Break 1");
    else if (b == 9)
      expected.push_back("Special 1");
    else if (b == 255)
      expected.push_back("Char 32");
    else
      expected.push_back("Char " + std::to_string(b));
  }
  expected.push_back("Break 1");
  for (uint32_t chunk : {0u, 1u}) {
    ByteWriter w;
    w.u16(256).bytes(all);
    StreamOptions options;
    options.chunk = chunk;
    MemStream stream(w.take(), options);
    StreamReader *reader = CreateReader(stream.io());
    RecordedProc host;
    auto &[rec, proc] = host;
    sdd::EmitCountedString(*reader, proc->sink, 1);
    EXPECT_EQ(rec.lines(), expected) << "chunk " << chunk;
    EXPECT_EQ(Tell(*reader), 258u);
    DestroyReader(reader);
  }
}
