// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>

#include "gsf_io.h"
#include "host_test_util.h"
#include "io/stream_reader.h"

using hosttest::TempDir;
using sddhost::CompoundFile;
using sddhost::OpenError;
using sddtest::Bytes;

namespace {

// Drives the compound-file host the way a filter would, through the function pointers of HostIo
// records. The tests write a compound file into a temporary directory, open it with CompoundFile,
// take its storage record and open streams from that through OpenStream. Pattern supplies the
// stream contents, so what comes back can be compared byte for byte at any offset. A stream counts
// in openStreams() from a successful open until its close, and the tests use that count to see
// that refused opens and closed readers leave nothing behind. The GsfOpen tests turn to opening
// itself and compare the errors reported for damaged files.
Bytes Pattern(size_t n) {
  Bytes b(n);
  // The i / 256 term makes neighbouring 256-byte blocks differ: i * 7 alone would repeat every 256
  // bytes, but byte 0 is 0 and byte 256 is 1793 mod 256 = 1. A read that is off by one block
  // therefore shows up.
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return b;
}

// Opens a stream by name through the storage record and returns null when open reports a nonzero
// status. The status itself goes to the caller if a place for it was given. A stream that is
// returned is the caller's to close.
HostIo *OpenStream(HostIo *storage, const char *name, uint32_t kind = SDD_IO_OPEN_KIND_STREAM,
                   int32_t *status = nullptr) {
  StreamDescriptor desc{};
  // The descriptor starts zeroed and strncpy copies at most size - 1 characters, so the name ends
  // in a NUL even if it had to be cut.
  desc.parent = storage;
  std::strncpy(desc.name, name, sizeof desc.name - 1);
  HostIo *s = reinterpret_cast<HostIo *>(1);  // must be overwritten
  const int32_t st = storage->open(&s, kind, &desc, SDD_IO_OPEN_FLAGS);
  if (status) *status = st;
  return st == 0 ? s : nullptr;
}

class GsfIo : public ::testing::Test {
 protected:
  void SetUp() override {
    // One stream longer than a 4096-byte buffer and one with no bytes at all; the tests below rely
    // on the 5000.
    hosttest::WriteCompound(dir / "doc.sdd", {{"Data", Pattern(5000)}, {"Empty", {}}});
    OpenError e;
    std::string detail;
    file = CompoundFile::Open(dir / "doc.sdd", e, detail);
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can use
    // file without checking it.
    ASSERT_TRUE(file) << sddhost::Describe(e);
  }
  // Members are destroyed in reverse order: file, declared after dir, goes first, while the
  // directory it was opened from still exists.
  TempDir dir;
  std::unique_ptr<CompoundFile> file;
};

TEST_F(GsfIo, StorageAnswersTheQueriesTheFilterAsks) {
  HostIo *st = file->storage();
  EXPECT_EQ(st->getInfo(st, SDD_IO_QUERY_STORAGE, nullptr), 0);
  HostIo *s = OpenStream(st, "Data");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getInfo(s, SDD_IO_QUERY_SEEK64, nullptr), 0);
  EXPECT_NE(s->seek64, nullptr);
  EXPECT_NE(s->tell64, nullptr);
  EXPECT_EQ(file->openStreams(), 1);
  EXPECT_EQ(s->close(s), 0);
  EXPECT_EQ(file->openStreams(), 0);
}

TEST_F(GsfIo, TellsWhatTheDirectoryHoldsUnderAName) {
  using Entry = CompoundFile::Entry;
  // The empty name counts as missing too, while a stream without bytes is still a stream.
  const std::pair<const char *, Entry> cases[] = {{"Data", Entry::kStream},
                                                  {"Empty", Entry::kStream},
                                                  {"Missing", Entry::kMissing},
                                                  {"", Entry::kMissing}};
  for (const auto &[name, entry] : cases) EXPECT_EQ(file->entry(name), entry) << name;
  EXPECT_EQ(file->streamSize("Data"), 5000u);
  // No value, rather than 0, sets a missing stream apart from an empty one.
  EXPECT_EQ(file->streamSize("Missing"), std::nullopt);
}

// What was asked about a stream (its entry, its size, its first bytes) does
// not move where an open of it starts, however often it was asked.
TEST_F(GsfIo, AStreamAskedAboutFirstOpensAtItsStart) {
  const Bytes want = Pattern(5000);
  // The second round runs after a whole open, read and close, so a position left behind by the
  // first would show.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(file->entry("Data"), CompoundFile::Entry::kStream);
    auto head = file->readStream("Data", 100);
    ASSERT_TRUE(head);
    EXPECT_EQ(*head, Bytes(want.begin(), want.begin() + 100));
    EXPECT_EQ(file->entry("Data"), CompoundFile::Entry::kStream);
    EXPECT_EQ(file->streamSize("Data"), 5000u);
    HostIo *s = OpenStream(file->storage(), "Data");
    ASSERT_NE(s, nullptr);
    // The buffer is larger than the stream, so a single read returns all 5000 bytes only if it
    // starts at 0; from byte 100 it would return 4900.
    Bytes got(6000);
    uint32_t n = 0;
    ASSERT_EQ(s->read(s, got.data(), static_cast<uint32_t>(got.size()), &n), 0);
    got.resize(n);
    EXPECT_EQ(got, want) << "round " << round;
    s->close(s);
  }
  EXPECT_EQ(file->entry("Missing"), CompoundFile::Entry::kMissing);
  EXPECT_EQ(file->openStreams(), 0);
}

TEST_F(GsfIo, OpenRefusesWhatIsNotANamedStream) {
  struct Case {
    const char *name;
    // The second case names a stream that exists, so it is the kind alone that has to make open
    // refuse it.
    uint32_t kind;
  } cases[] = {{"Missing", SDD_IO_OPEN_KIND_STREAM}, {"Data", 12}, {"", SDD_IO_OPEN_KIND_STREAM}};
  for (const Case &c : cases) {
    // Starts as success, so the check below passes only if open reported an error.
    int32_t status = 0;
    EXPECT_EQ(OpenStream(file->storage(), c.name, c.kind, &status), nullptr) << c.name;
    EXPECT_NE(status, 0) << c.name;
  }
  // a name without its NUL
  StreamDescriptor desc;
  desc.parent = file->storage();
  // Fills the whole array and leaves no terminator. Open has to notice this within the array's
  // size instead of reading on into what follows it.
  std::memset(desc.name, 'A', sizeof desc.name);
  HostIo *s = nullptr;
  EXPECT_NE(file->storage()->open(&s, SDD_IO_OPEN_KIND_STREAM, &desc, 1), 0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(file->openStreams(), 0);
}

TEST_F(GsfIo, ReadsSeeksAndTellsLikeAFile) {
  HostIo *s = OpenStream(file->storage(), "Data");
  ASSERT_NE(s, nullptr);
  const Bytes want = Pattern(5000);
  uint8_t buf[4096];
  uint32_t got = 0;
  // The three reads share one position: 3000 bytes, then the 2000 that are left of the 4096 asked
  // for, then none. Reaching the end is a success with a count of 0, not an error.
  ASSERT_EQ(s->read(s, buf, 3000, &got), 0);
  ASSERT_EQ(got, 3000u);
  EXPECT_EQ(0, std::memcmp(buf, want.data(), 3000));
  ASSERT_EQ(s->read(s, buf, 4096, &got), 0);
  EXPECT_EQ(got, 2000u);  // short read at the end
  ASSERT_EQ(s->read(s, buf, 10, &got), 0);
  EXPECT_EQ(got, 0u);

  // Ten bytes before the end of 5000, so the read of 100 below gets 10.
  ASSERT_EQ(s->seek(s, SDD_IO_SEEK_SET, 4990), 0);
  uint32_t pos = 0;
  s->tell(s, &pos);
  EXPECT_EQ(pos, 4990u);
  ASSERT_EQ(s->read(s, buf, 100, &got), 0);
  EXPECT_EQ(got, 10u);
  EXPECT_EQ(0, std::memcmp(buf, want.data() + 4990, 10));

  // The 64-bit offset is passed as two 32-bit halves, low then high.
  ASSERT_EQ(s->seek64(s, SDD_IO_SEEK_SET, 123, 0), 0);
  int64_t pos64 = -1;
  s->tell64(s, &pos64);
  EXPECT_EQ(pos64, 123);
  // past the end: the seek lands at the end and a read finds no data
  EXPECT_EQ(s->seek(s, SDD_IO_SEEK_SET, 100000), 0);
  ASSERT_EQ(s->read(s, buf, 10, &got), 0);
  EXPECT_EQ(got, 0u);
  EXPECT_NE(s->seek(s, 1, 0), 0);  // only absolute seeks
  // A high half with its top bit set is a negative offset once taken as signed 64-bit, and must be
  // refused.
  EXPECT_NE(s->seek64(s, SDD_IO_SEEK_SET, 0, 0x80000000u), 0);
  s->close(s);
}

TEST_F(GsfIo, FilterReaderReadsTheStreamThroughTheRecord) {
  HostIo *s = OpenStream(file->storage(), "Data");
  ASSERT_NE(s, nullptr);
  StreamReader *r = CreateReader(s);
  ASSERT_NE(r, nullptr);
  const Bytes want = Pattern(5000);
  // across buffer fills, forwards and backwards
  for (uint32_t at : {0u, 2046u, 4000u, 17u, 4996u}) {
    SeekTo(*r, at);
    uint32_t v = ReadU32(*r);
    uint32_t w;
    std::memcpy(&w, want.data() + at, 4);
    EXPECT_EQ(v, w) << at;
  }
  EXPECT_EQ(ReadU32(*r), kEndU32);
  // No s->close(s) follows: closing the reader also closes its stream, as the count of 0 shows.
  CloseReader(r);
  EXPECT_EQ(file->openStreams(), 0);
}

TEST_F(GsfIo, EmptyStreamReadsNothing) {
  HostIo *s = OpenStream(file->storage(), "Empty");
  ASSERT_NE(s, nullptr);
  uint8_t buf[8];
  // Starts away from 0, so the check proves that read wrote the count.
  uint32_t got = 99;
  EXPECT_EQ(s->read(s, buf, 8, &got), 0);
  EXPECT_EQ(got, 0u);
  s->close(s);
}

TEST_F(GsfIo, StreamsLeftOpenCloseWithTheFile) {
  // The returned records are dropped on purpose; both streams are still open when the file goes.
  ASSERT_NE(OpenStream(file->storage(), "Data"), nullptr);
  ASSERT_NE(OpenStream(file->storage(), "Data"), nullptr);
  EXPECT_EQ(file->openStreams(), 2);
  file.reset();  // must not leak (ASan) or crash
}

TEST(GsfOpen, SaysWhyAFileCannotBeOpened) {
  TempDir dir;
  hosttest::WriteText(dir / "plain.sdd", "this is not a compound file at all, just text\n");
  // the signature, and a header of zeros behind it
  hosttest::WriteText(dir / "zeros.sdd",
                      std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(1024, '\0'));
  // Each way of failing must be told apart by its own error value, not just by a null result.
  struct Case {
    std::string path;
    OpenError error;
  } cases[] = {{dir / "none.sdd", OpenError::kMissing},
               {dir.path().string(), OpenError::kIsDirectory},
               {dir / "plain.sdd", OpenError::kNotCompound},
               {dir / "zeros.sdd", OpenError::kDamaged}};
  for (const Case &c : cases) {
    OpenError e = OpenError::kNone;
    std::string detail;
    EXPECT_EQ(CompoundFile::Open(c.path, e, detail), nullptr) << c.path;
    EXPECT_EQ(e, c.error) << c.path;
  }
}

// A file opened from memory is checked on its bytes directly, a file on
// disk through libgsf: both must find the same damage, in the same words,
// up to the last byte (cuts at and around the header's and the sectors'
// edges, fields of the header pointing out of the file).
TEST(GsfOpen, MemoryAndFileFindTheSameDamage) {
  TempDir dir;
  const std::string real =
      hosttest::ReadText(SDD_CORPUS_DIR "/fosnola__libstaroffice__Draw4__Bevoelkerung.sdd");
  ASSERT_GT(real.size(), 4096u);
  // Reads a little-endian 32-bit field. The top byte is widened to unsigned before its shift,
  // since shifting it by 24 as an int could reach the sign bit.
  auto u32At = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(real[at]) |
                                 static_cast<uint8_t>(real[at + 1]) << 8 |
                                 static_cast<uint8_t>(real[at + 2]) << 16) |
           static_cast<uint32_t>(static_cast<uint8_t>(real[at + 3])) << 24;
  };
  // Takes the bytes by value, so each case changes its own copy and real stays whole.
  auto put32 = [](std::string b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  // The header field at 0x30 is the number of the first directory sector. The header fills the
  // first 512 bytes, so sector n starts at (n + 1) * 512: sector 0 at 512, sector 1 at 1024.
  const size_t directory = (size_t{u32At(0x30)} + 1) * 512;
  ASSERT_LT(directory + 512, real.size());
  std::string noDirectory = real;
  std::fill(noDirectory.begin() + static_cast<std::ptrdiff_t>(directory),
            noDirectory.begin() + static_cast<std::ptrdiff_t>(directory + 512), '\xFF');
  std::string shift = real;
  // The sector size is stored here as a power of two: 9 means 512 bytes, and 20 would mean 1 MiB.
  shift[0x1E] = 20;
  // Cuts come first, then changed fields. Sector 0x00FFFFF0 would start just short of 8 GiB, far
  // outside the file.
  const std::pair<const char *, std::string> cases[] = {
      {"whole", real},
      {"7 bytes", real.substr(0, 7)},
      {"signature", real.substr(0, 8)},
      {"511 bytes", real.substr(0, 511)},
      {"header", real.substr(0, 512)},
      {"513 bytes", real.substr(0, 513)},
      {"to the directory", real.substr(0, directory)},
      {"into the directory", real.substr(0, directory + 100)},
      {"half", real.substr(0, real.size() / 2)},
      {"all but a byte", real.substr(0, real.size() - 1)},
      {"directory past the end", put32(real, 0x30, 0x00FFFFF0)},
      {"table past the end", put32(real, 0x4C, 0x00FFFFF0)},
      {"table sectors", put32(real, 0x2C, 0x7FFFFFFF)},
      {"sector size", shift},
      {"directory overwritten", noDirectory},
  };
  for (const auto &[what, bytes] : cases) {
    hosttest::WriteText(dir / "case.sdd", bytes);
    OpenError fromFile = OpenError::kNone, fromMemory = OpenError::kNone;
    std::string fileDetail, memoryDetail;
    auto f = CompoundFile::Open(dir / "case.sdd", fromFile, fileDetail);
    auto m = CompoundFile::OpenMemory(bytes.data(), bytes.size(), fromMemory, memoryDetail);
    EXPECT_EQ(fromMemory, fromFile) << what;
    EXPECT_EQ(memoryDetail, fileDetail) << what;
    // Both ways in must agree on whether the file opens at all; stopping here on a mismatch also
    // keeps f from being used as null below.
    ASSERT_EQ(m != nullptr, f != nullptr) << what;
    if (m != nullptr) {
      EXPECT_EQ(m->entry(SDD_STREAM_DRAWING), f->entry(SDD_STREAM_DRAWING)) << what;
      EXPECT_EQ(m->cutShort(), f->cutShort()) << what;
    }
  }
  // and the real file is whole and sound
  OpenError e = OpenError::kNone;
  // Agreement alone would also hold if both ways refused everything, so the undamaged file has to
  // open.
  auto m = CompoundFile::OpenMemory(real.data(), real.size(), e);
  ASSERT_TRUE(m) << sddhost::Describe(e);
  EXPECT_EQ(m->entry(SDD_STREAM_DRAWING), CompoundFile::Entry::kStream);
}

}  // namespace

// A stream is served from its bytes once read whole; one too long for that
// is read through libgsf as the filter asks. Both read alike, and two opens
// of one stream keep their own positions.
TEST(GsfStreams, ShortAndLongStreamsReadAlikeWithAPositionPerOpen) {
  TempDir dir;
  // 16 MiB and 4099 bytes, 16781315 in all, so the length is no multiple of a round block size.
  const size_t kLong = (size_t{16} << 20) + 4099;  // past what is read whole
  hosttest::WriteCompound(dir / "two.sdd", {{"Short", Pattern(5000)}, {"Long", Pattern(kLong)}});
  OpenError e;
  std::string detail;
  auto file = CompoundFile::Open(dir / "two.sdd", e, detail);
  ASSERT_TRUE(file) << sddhost::Describe(e);
  for (const auto &[name, size] :
       {std::pair<const char *, size_t>{"Short", 5000}, {"Long", kLong}}) {
    const Bytes want = Pattern(size);
    HostIo *a = OpenStream(file->storage(), name);
    HostIo *b = OpenStream(file->storage(), name);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    uint8_t buf[700];
    uint32_t got = 0;
    // The last offset leaves 300 bytes for a 700-byte read, which must come back short.
    for (const uint32_t at : {0u, 4095u, 17u, static_cast<uint32_t>(size - 300)}) {
      ASSERT_EQ(a->seek(a, SDD_IO_SEEK_SET, at), 0) << name << " " << at;
      // Moves b between the seek and the read of a. If the two shared a position, a would read
      // from byte 4 instead of from its own offset.
      ASSERT_EQ(b->seek(b, SDD_IO_SEEK_SET, 1), 0);
      ASSERT_EQ(b->read(b, buf, 3, &got), 0);
      ASSERT_EQ(a->read(a, buf, sizeof buf, &got), 0) << name << " " << at;
      EXPECT_EQ(got, std::min<size_t>(sizeof buf, size - at)) << name << " " << at;
      EXPECT_EQ(0, std::memcmp(buf, want.data() + at, got)) << name << " " << at;
      uint32_t pos = 0;
      b->tell(b, &pos);
      EXPECT_EQ(pos, 4u) << name;
    }
    ASSERT_EQ(a->seek(a, SDD_IO_SEEK_SET, static_cast<uint32_t>(size) + 10), 0);
    int64_t pos64 = -1;
    a->tell64(a, &pos64);
    EXPECT_EQ(pos64, static_cast<int64_t>(size)) << name;  // the end, as far as it goes
    ASSERT_EQ(a->read(a, buf, 10, &got), 0);
    EXPECT_EQ(got, 0u) << name;
    a->close(a);
    b->close(b);
  }
}
