// SPDX-License-Identifier: Apache-2.0
// The reader's buffered shortcuts (ReadU16 and ReadU32 with all bytes in the
// buffer, Skip forwards inside it) against the long way they stand for:
// ReadU8 byte by byte, and SeekTo(Tell + count). From every reachable buffer
// state both ways must give the same value, the same reader state and the
// same host calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/stream_reader.h"
#include "testing/test_host.h"

using sddtest::Bytes;
using sddtest::IoCounts;
using sddtest::MemStream;
using sddtest::StreamOptions;

namespace {

uint16_t LongU16(StreamReader &r) {
  const uint32_t lo = ReadU8(r);
  const uint32_t hi = ReadU8(r);
  if (hi == kEndU16) return kEndU16;
  return static_cast<uint16_t>((hi << 8) | (lo == kEndU16 ? 0xFFFFFFFFu : lo));
}

uint32_t LongU32(StreamReader &r) {
  uint32_t v = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t b = ReadU8(r);
    if (b == kEndU16) {
      if (shift == 24) return kEndU32;
      v |= 0xFFFFFFFFu << shift;
    } else {
      v |= b << shift;
    }
  }
  return v;
}

int32_t LongSkip(StreamReader &r, int32_t count) {
  return SeekTo(r, Tell(r) + static_cast<uint32_t>(count));
}

enum class Op { kU16, kU32, kSkip };

// A reader over its own stream; two of them are driven in step.
struct Side {
  MemStream stream;
  StreamReader *reader;
  Side(const Bytes &data, StreamOptions options)
      : stream(data, options), reader(CreateReader(stream.io())) {}
  ~Side() { DestroyReader(reader); }
};

std::string State(const Side &s) {
  const StreamReader &r = *s.reader;
  const IoCounts &c = s.stream.counts;
  return "tell=" + std::to_string(Tell(r)) + " remaining=" + std::to_string(r.remaining) +
         " loaded=" + std::to_string(r.loaded) + " start=" + std::to_string(r.bufferStart) +
         " cursor=" + std::to_string(r.cursor - r.buffer) + " ends=" + std::to_string(r.endHits) +
         " host=" + std::to_string(c.reads) + "/" + std::to_string(c.seeks) + "/" +
         std::to_string(c.seek64s) + "/" + std::to_string(c.tells) + "/" +
         std::to_string(c.tell64s) + "/" + std::to_string(c.getInfos) +
         " at=" + std::to_string(s.stream.position);
}

uint32_t Apply(Side &s, Op op, int32_t count, bool shortcut) {
  StreamReader &r = *s.reader;
  switch (op) {
    case Op::kU16:
      return shortcut ? ReadU16(r) : LongU16(r);
    case Op::kU32:
      return shortcut ? ReadU32(r) : LongU32(r);
    case Op::kSkip:
      return static_cast<uint32_t>(shortcut ? Skip(r, count) : LongSkip(r, count));
  }
  return 0;
}

Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 37 + 11);
  return b;
}

}  // namespace

// Every way into a buffer with few bytes left: reading on from the start
// (chunked hosts end their fills anywhere), up to a fill boundary of a host
// that delivers whole buffers, and up to the end of the stream; for each
// operation, and for skips on both sides of the buffer's end.
TEST(ReaderShortcuts, SameAsTheLongWayFromEveryBufferState) {
  const Bytes data = Pattern(4100);  // two full default buffers and a bit
  struct Case {
    uint32_t chunk;
    size_t streamSize;
  };
  const Case cases[] = {{0, 4100}, {0, 2051}, {5, 4100}, {7, 60}, {3, 9}, {1, 12}};
  const int32_t skips[] = {0, 1, 2, 3, 5, 6, 7, 100, -1, -3};
  for (const Case &c : cases) {
    const Bytes stream(data.begin(), data.begin() + static_cast<long>(c.streamSize));
    StreamOptions options;
    options.chunk = c.chunk;
    std::vector<uint32_t> starts;
    for (uint32_t i = 0; i <= 12; ++i) starts.push_back(i);
    for (uint32_t i = 2040; i <= 2050; ++i) starts.push_back(i);
    for (uint32_t i = 0; i <= 7; ++i) starts.push_back(static_cast<uint32_t>(c.streamSize) + 1 - i);
    for (uint32_t start : starts) {
      if (start > c.streamSize + 1) continue;
      for (Op op : {Op::kU16, Op::kU32, Op::kSkip}) {
        for (int32_t count : skips) {
          if (op != Op::kSkip && count != 0) continue;
          Side fast(stream, options), slow(stream, options);
          for (uint32_t i = 0; i < start; ++i) {
            ReadU8(*fast.reader);
            ReadU8(*slow.reader);
          }
          for (int step = 0; step < 3; ++step) {
            const uint32_t a = Apply(fast, op, count, true);
            const uint32_t b = Apply(slow, op, count, false);
            ASSERT_EQ(a, b) << "chunk " << c.chunk << " size " << c.streamSize << " start " << start
                            << " op " << static_cast<int>(op) << " count " << count;
            ASSERT_EQ(State(fast), State(slow))
                << "chunk " << c.chunk << " size " << c.streamSize << " start " << start << " op "
                << static_cast<int>(op) << " count " << count << " step " << step;
          }
        }
      }
    }
  }
}

// Buffers at positions past 32 bits (a stream read on beyond 4 GiB) or at a
// negative start (a seek at or above 2^31): Tell keeps its low 32 bits, so a
// skip may land outside the buffer although the bytes are there, and must
// then ask the host exactly as SeekTo(Tell + count) does.
TEST(ReaderShortcuts, SkipKeepsThirtyTwoBitPositionsPastFourGiB) {
  struct Case {
    int64_t bufferStart;
    uint32_t loaded;
    int32_t remaining;
    int32_t count;
  };
  const Case cases[] = {
      {0xFFFFFF00ll, 0x200, 0x80, 10},     // next byte at 2^32 + 0x80: Tell wrapped
      {0xFFFFFF00ll, 0x200, 0x180, 10},    // next byte below 2^32, target above
      {0xFFFFFF00ll, 0x200, 0x180, 0x70},  // target just below 2^32
      {-0x10ll, 0x200, 0x1F8, 4},          // next byte at -8: Tell + 4 wraps high
      {-0x10ll, 0x200, 0x1F8, 12},         // Tell + 12 wraps to 4: inside
  };
  const Bytes data = Pattern(0x400);
  for (const Case &c : cases) {
    Side fast(data, {}), slow(data, {});
    for (Side *s : {&fast, &slow}) {
      StreamReader &r = *s->reader;
      std::memcpy(r.buffer, data.data(), c.loaded);
      r.bufferStart = c.bufferStart;
      r.loaded = c.loaded;
      r.remaining = c.remaining;
      r.cursor = r.buffer + (c.loaded - static_cast<uint32_t>(c.remaining));
    }
    const int32_t a = Skip(*fast.reader, c.count);
    const int32_t b = LongSkip(*slow.reader, c.count);
    EXPECT_EQ(a, b) << c.bufferStart << " " << c.remaining << " " << c.count;
    EXPECT_EQ(State(fast), State(slow)) << c.bufferStart << " " << c.remaining << " " << c.count;
  }
}
