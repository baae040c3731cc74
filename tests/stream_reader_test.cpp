// SPDX-License-Identifier: Apache-2.0
// The buffered reader: values, end-of-data convention, seeks inside and
// outside the buffer, and the exact host-call pattern of a fill. Value tests
// run on hosts that deliver whole reads and odd-sized short chunks.
#include "io/stream_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "sddutil.h"
#include "testing/test_host.h"

using sddtest::Bytes;
using sddtest::MemStream;
using sddtest::StreamOptions;

namespace {

struct ReaderDeleter {
  void operator()(StreamReader *r) const { DestroyReader(r); }
};
using ReaderPtr = std::unique_ptr<StreamReader, ReaderDeleter>;

Bytes Iota(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// Sets option 112 for the life of the object.
class BufferOption {
 public:
  explicit BufferOption(uint32_t kilobytes) {
    UTSetGlobalOption(kBufferSizeOption, &kilobytes, sizeof kilobytes);
  }
  ~BufferOption() { UTClearGlobalOption(kBufferSizeOption); }
};

struct Host {
  uint32_t chunk;
  uint32_t with64;  // no padding: gtest prints the bytes into test names
};

class ReaderValues : public ::testing::TestWithParam<Host> {
 protected:
  StreamOptions Options() const {
    StreamOptions o;
    o.chunk = GetParam().chunk;
    o.with64 = GetParam().with64;
    return o;
  }
};

}  // namespace

TEST_P(ReaderValues, WholeStreamInMixedWidths) {
  const Bytes data = Iota(5000);  // more than two default buffers
  MemStream s(data, Options());
  ReaderPtr r(CreateReader(s.io()));
  ASSERT_TRUE(r);
  size_t pos = 0;
  int step = 0;
  while (pos + 4 <= data.size()) {
    switch (step++ % 3) {
      case 0:
        ASSERT_EQ(ReadU8(*r), data[pos]) << pos;
        pos += 1;
        break;
      case 1:
        ASSERT_EQ(ReadU16(*r), data[pos] | data[pos + 1] << 8) << pos;
        pos += 2;
        break;
      default:
        ASSERT_EQ(ReadU32(*r), static_cast<uint32_t>(data[pos] | data[pos + 1] << 8 |
                                                     data[pos + 2] << 16 | data[pos + 3] << 24))
            << pos;
        pos += 4;
    }
    ASSERT_EQ(Tell(*r), pos);
  }
}

TEST_P(ReaderValues, EndOfDataValues) {
  {
    MemStream s(Bytes{1, 0, 0, 0, 2, 0, 0, 0}, Options());
    ReaderPtr r(CreateReader(s.io()));
    EXPECT_EQ(Tell(*r), 0u);
    EXPECT_EQ(ReadU32(*r), 1u);
    EXPECT_EQ(ReadU32(*r), 2u);
    EXPECT_EQ(ReadU32(*r), kEndU32);
    EXPECT_EQ(Tell(*r), 8u);
  }
  {
    MemStream s(Bytes{1, 2, 3, 4, 5}, Options());
    ReaderPtr r(CreateReader(s.io()));
    EXPECT_EQ(ReadU32(*r), 0x04030201u);
    EXPECT_EQ(ReadU16(*r), kEndU16);  // its second byte is past the end
    EXPECT_EQ(ReadU8(*r), kEndU16);
    EXPECT_EQ(Tell(*r), 5u);
  }
}

TEST_P(ReaderValues, SeeksBackAndForth) {
  const Bytes data = Iota(6000);
  MemStream s(data, Options());
  ReaderPtr r(CreateReader(s.io()));
  for (uint32_t target : {100u, 5999u, 0u, 2048u, 2047u, 4095u, 4096u, 17u}) {
    SeekTo(*r, target);
    EXPECT_EQ(Tell(*r), target);
    EXPECT_EQ(ReadU8(*r), data[target]) << target;
  }
  SeekTo(*r, 10);
  Skip(*r, 100);
  EXPECT_EQ(ReadU8(*r), data[110]);
  Skip(*r, -11);
  EXPECT_EQ(ReadU8(*r), data[100]);
}

INSTANTIATE_TEST_SUITE_P(Hosts, ReaderValues,
                         ::testing::Values(Host{0, true}, Host{0, false}, Host{1, true},
                                           Host{3, false}, Host{7, true}, Host{1000, true}),
                         [](const auto &info) {
                           return "chunk" + std::to_string(info.param.chunk) +
                                  (info.param.with64 ? "_64" : "_32");
                         });

TEST(Reader, FirstReadFillsFromZeroWithOneCallOfEach) {
  MemStream s(Iota(100));
  ReaderPtr r(CreateReader(s.io()));
  EXPECT_EQ(s.counts.total(), 0);
  EXPECT_EQ(ReadU8(*r), Iota(100)[0]);
  EXPECT_EQ(s.counts.getInfos, 1);
  EXPECT_EQ(s.counts.tell64s, 1);
  EXPECT_EQ(s.counts.reads, 1);
  EXPECT_EQ(s.counts.total(), 3);  // host already at 0: no seek
  for (int i = 1; i < 100; ++i) ReadU8(*r);
  EXPECT_EQ(s.counts.total(), 3);
}

TEST(Reader, SkipBackInsideBufferCostsNoHostCall) {
  const Bytes data = Iota(100);
  MemStream s(data);
  ReaderPtr r(CreateReader(s.io()));
  for (int i = 0; i < 10; ++i) ReadU8(*r);
  const int before = s.counts.total();
  EXPECT_EQ(Skip(*r, -6), 0);
  EXPECT_EQ(Tell(*r), 4u);
  EXPECT_EQ(ReadU8(*r), data[4]);
  EXPECT_EQ(SeekTo(*r, 99), 0);  // the last loaded byte is still inside
  EXPECT_EQ(ReadU8(*r), data[99]);
  EXPECT_EQ(s.counts.total(), before);
}

TEST(Reader, SeekToBufferEndAsksTheHost) {
  const Bytes data = Iota(3000);
  MemStream s(data);
  ReaderPtr r(CreateReader(s.io()));
  ReadU8(*r);  // loads 2048 bytes
  EXPECT_EQ(r->loaded, 2048u);
  EXPECT_EQ(SeekTo(*r, 2048), 0);
  EXPECT_EQ(s.counts.seeks, 1);
  EXPECT_EQ(Tell(*r), 2048u);
  const int reads = s.counts.reads;
  EXPECT_EQ(ReadU8(*r), data[2048]);
  EXPECT_EQ(s.counts.reads, reads + 1);
  EXPECT_EQ(r->bufferStart, 2048);
}

TEST(Reader, FillRepositionsAHostThatWasMoved) {
  const Bytes data = Iota(5000);
  MemStream s(data);
  ReaderPtr r(CreateReader(s.io()));
  ReadU8(*r);
  s.position = 17;  // someone else moved the host stream
  SeekTo(*r, 2047);
  ReadU8(*r);
  EXPECT_EQ(ReadU8(*r), data[2048]);  // refilled from 2048, not from 17
  EXPECT_EQ(s.counts.seek64s, 1);
}

TEST(Reader, ThirtyTwoBitPathWhenSeek64IsMissing) {
  StreamOptions o;
  o.with64 = false;  // query 24 still answers 0
  MemStream s(Iota(5000), o);
  ReaderPtr r(CreateReader(s.io()));
  SeekTo(*r, 3000);
  ReadU8(*r);
  EXPECT_EQ(s.counts.tells, 1);
  EXPECT_EQ(s.counts.seek64s + s.counts.tell64s, 0);
  StreamOptions q;
  q.query24 = 1;  // 64-bit operations present but not to be used
  MemStream t(Iota(5000), q);
  ReaderPtr r2(CreateReader(t.io()));
  ReadU8(*r2);
  EXPECT_EQ(t.counts.tells, 1);
  EXPECT_EQ(t.counts.tell64s, 0);
}

TEST(Reader, EveryReadPastTheEndTriesOneFill) {
  MemStream s(Bytes{9});
  ReaderPtr r(CreateReader(s.io()));
  EXPECT_EQ(ReadU8(*r), 9);
  const int before = s.counts.total();
  EXPECT_EQ(r->endHits, 0u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadU8(*r), kEndU16);
  EXPECT_EQ(s.counts.total() - before, 3 * 3);  // getInfo, tell64, read each
  EXPECT_EQ(r->endHits, 3u);
  EXPECT_EQ(Tell(*r), 1u);
}

TEST(Reader, FailedSeekLeavesReaderEmptyAtTarget) {
  StreamOptions o;
  o.failSeekNumber = 1;
  const Bytes data = Iota(5000);
  MemStream s(data, o);
  ReaderPtr r(CreateReader(s.io()));
  EXPECT_EQ(SeekTo(*r, 4000), -1);
  EXPECT_EQ(Tell(*r), 4000u);
  EXPECT_EQ(r->loaded, 0u);
  // The next fill positions the host itself and succeeds.
  EXPECT_EQ(ReadU8(*r), data[4000]);
}

TEST(Reader, FailedReadIsEndOfDataForThatRead) {
  StreamOptions o;
  o.chunk = 1;
  o.failReadNumber = 2;
  MemStream s(Bytes{0x11, 0x22, 0x33, 0x44, 0x55}, o);
  ReaderPtr r(CreateReader(s.io()));
  // Bytes 0 and the failed second fill: a missing earlier byte sets every
  // bit from its place upwards.
  EXPECT_EQ(ReadU32(*r), 0xFFFFFF11u);
  MemStream t(Bytes{0x11, 0x22}, o);
  ReaderPtr r2(CreateReader(t.io()));
  EXPECT_EQ(ReadU16(*r2), kEndU16);  // missing low byte gives all ones
}

TEST(Reader, OverclaimingHostIsTakenAsCapacity) {
  StreamOptions o;
  o.overclaim = 100000;
  MemStream s(Iota(10), o);
  ReaderPtr r(CreateReader(s.io()));
  ReadU8(*r);
  EXPECT_EQ(r->loaded, r->capacity);
}

TEST(Reader, BufferSizeFromOption) {
  struct Case {
    bool set;
    uint32_t kilobytes;
    uint32_t capacity;
  };
  const Case cases[] = {{false, 0, 2048},
                        {true, 8, 8192},
                        {true, 0, 2048},
                        {true, 1, 1024},
                        {true, 0x400000u, 2048},  // 2^32 bytes: does not fit
                        {true, 0x200000u, 2048},  // 2^31: above a signed count
                        {true, 0x1FFFFFu, 0x1FFFFFu * 1024u}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kilobytes);
    std::unique_ptr<BufferOption> opt;
    if (c.set) opt = std::make_unique<BufferOption>(c.kilobytes);
    MemStream s(Iota(10));
    if (c.capacity > (64u << 20)) continue;  // do not allocate 2 GiB in a test
    ReaderPtr r(CreateReader(s.io()));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->capacity, c.capacity);
  }
}

TEST(Reader, CloseReaderClosesTheStreamOnce) {
  MemStream s(Iota(10));
  StreamReader *r = CreateReader(s.io());
  CloseReader(r);
  EXPECT_EQ(s.counts.closes, 1);
  MemStream t(Iota(10));
  StreamReader *r2 = CreateReader(t.io());
  EXPECT_EQ(DestroyReader(r2), t.io());
  EXPECT_EQ(t.counts.closes, 0);
}

TEST(EndWatch, SeesOnlyReadsAfterItsStart) {
  MemStream s(Bytes{1, 2});
  ReaderPtr r(CreateReader(s.io()));
  ReadU16(*r);
  ReadU8(*r);  // past the end before the watch
  sdd::EndWatch w(*r);
  EXPECT_FALSE(w.hit());
  SeekTo(*r, 0);
  ReadU16(*r);
  EXPECT_FALSE(w.hit());
  ReadU8(*r);
  EXPECT_TRUE(w.hit());
  SeekTo(*r, 0);  // going back does not make the loop's data valid again
  EXPECT_TRUE(w.hit());
}

// PeekAt copies from the buffer when the bytes are there (no host call),
// else from the host; either way the reader reads on as if nothing had
// happened, also when the host hands out short chunks, and a peek past the
// end copies what there is.
TEST(Reader, PeekAtLeavesTheReaderAlone) {
  const Bytes data = Iota(5000);
  for (const uint32_t chunk : {0u, 7u}) {
    SCOPED_TRACE(chunk);
    StreamOptions o;
    o.chunk = chunk;
    MemStream s(data, o);
    ReaderPtr r(CreateReader(s.io()));
    SeekTo(*r, 100);
    ReadU8(*r);
    uint8_t out[300];
    const uint32_t loaded = r->loaded;
    const int before = s.counts.total();
    ASSERT_EQ(PeekAt(*r, 102, out, 4), 4u);  // inside even a 7-byte fill
    EXPECT_EQ(s.counts.total(), before);
    EXPECT_TRUE(std::equal(out, out + 4, data.begin() + 102));
    ASSERT_EQ(PeekAt(*r, 4000, out, 300), 300u);
    EXPECT_TRUE(std::equal(out, out + 300, data.begin() + 4000));
    EXPECT_EQ(PeekAt(*r, 4900, out, 300), 100u);
    EXPECT_TRUE(std::equal(out, out + 100, data.begin() + 4900));
    // The reader's buffer and position are as they were, and its next fill
    // comes from where it stands.
    EXPECT_EQ(r->loaded, loaded);
    EXPECT_EQ(Tell(*r), 101u);
    EXPECT_EQ(ReadU8(*r), data[101]);
    SeekTo(*r, static_cast<uint32_t>(r->bufferStart + r->loaded) - 1);
    const uint32_t at = Tell(*r);
    EXPECT_EQ(ReadU16(*r), data[at] | data[at + 1] << 8);
  }
}
