// SPDX-License-Identifier: Apache-2.0
// VwStreamOpen and VwStreamClose through the exported entry points, as the
// host sees them: stream opens, descriptors, FileInfo, what stays open.
#include "filter/open_close.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "io/stream_reader.h"
#include "sddutil.h"
#include "testing/metadata_builder.h"
#include "testing/test_host.h"

#if defined(__SANITIZE_ADDRESS__)
// Allocations above 1 GiB fail with null instead of ending the program.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=1024";
}
#endif

namespace {

using sddtest::Bytes;
using sddtest::DocumentInfo;
using sddtest::MemStorage;

constexpr uint8_t kUntouched = 0xAB;

class StreamOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proc_ = VwAllocProc();
    rec_.install(proc_);
    std::memset(&info_, kUntouched, sizeof info_);
  }
  void TearDown() override {
    VwStreamClose(storage_.io(), proc_);
    VwFreeProc(proc_);
  }
  int32_t Open() { return VwStreamOpen(storage_.io(), 0, 0, &info_, proc_); }
  bool InfoUntouched() const {
    const auto *p = reinterpret_cast<const uint8_t *>(&info_);
    for (size_t i = 0; i < sizeof info_; ++i)
      if (p[i] != kUntouched) return false;
    return true;
  }

  sddtest::Recorder rec_;
  MemStorage storage_;
  FilterProc *proc_ = nullptr;
  FileInfo info_;
};

TEST_F(StreamOpenTest, GoodDocumentOpens) {
  sddtest::PutDocument(storage_, sddtest::SimpleDocument());
  ASSERT_EQ(Open(), SDD_STATUS_OK);

  // One storage query, then the three streams in order, each kind 11 with
  // flags 1 and this storage as the parent.
  EXPECT_EQ(storage_.counts.getInfos, 1);
  EXPECT_EQ(storage_.openedNames(),
            (std::vector<std::string>{"StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo"}));
  for (const auto &c : storage_.openCalls) {
    EXPECT_EQ(c.kind, 11u);
    EXPECT_EQ(c.flags, 1u);
    EXPECT_TRUE(c.parentOk);
  }
  // The info stream is closed again; the other two stay open.
  ASSERT_EQ(storage_.opened.size(), 3u);
  EXPECT_FALSE(storage_.opened[0]->closed);
  EXPECT_FALSE(storage_.opened[1]->closed);
  EXPECT_TRUE(storage_.opened[2]->closed);
  EXPECT_EQ(storage_.counts.closes, 0);  // the storage itself is the host's

  // FileInfo: 7, 0x30100, bytes 8..15 as given, the type name with its NUL.
  const auto *p = reinterpret_cast<const uint8_t *>(&info_);
  uint32_t words[2];
  std::memcpy(words, p, sizeof words);
  EXPECT_EQ(words[0], 7u);
  EXPECT_EQ(words[1], 0x30100u);
  for (size_t i = 8; i < 16; ++i) EXPECT_EQ(p[i], kUntouched) << i;
  EXPECT_EQ(std::memcmp(p + 16, "StarOffice Impress", 19), 0);
  EXPECT_EQ(p[16 + 19], kUntouched);

  // Opening sends nothing to the output routines.
  EXPECT_TRUE(rec_.calls.empty());
  // The drawing reader stands at the first top-level record.
  EXPECT_EQ(Tell(*proc_->doc.drawReader), 26u);
}

// The extended-output option is read at each open: set to a non-zero word
// it turns extended output on for that document only; 0 or absent, off.
TEST_F(StreamOpenTest, ExtendedOutputOptionIsReadAtEachOpen) {
  sddtest::PutDocument(storage_, sddtest::SimpleDocument());
  struct Case {
    std::optional<uint32_t> value;
    uint32_t extended;
  };
  for (const Case c : {Case{1u, 1}, Case{0u, 0}, Case{std::nullopt, 0}, Case{0x100u, 1}}) {
    if (c.value)
      UTSetGlobalOption(SDD_OPTION_EXTENDED, &*c.value, sizeof *c.value);
    else
      UTClearGlobalOption(SDD_OPTION_EXTENDED);
    ASSERT_EQ(Open(), SDD_STATUS_OK);
    EXPECT_EQ(proc_->doc.ext.on, c.extended != 0) << (c.value ? *c.value : 999u);
  }
  UTClearGlobalOption(SDD_OPTION_EXTENDED);
  // Opening sends nothing in either mode.
  EXPECT_TRUE(rec_.calls.empty());
}

TEST_F(StreamOpenTest, CloseReleasesBothReadersOnce) {
  sddtest::PutDocument(storage_, sddtest::SimpleDocument());
  ASSERT_EQ(Open(), SDD_STATUS_OK);
  VwStreamClose(storage_.io(), proc_);
  EXPECT_EQ(storage_.openStreams(), 0);
  EXPECT_EQ(storage_.opened[0]->counts.closes, 1);
  EXPECT_EQ(storage_.opened[1]->counts.closes, 1);
  VwStreamClose(storage_.io(), proc_);
  EXPECT_EQ(storage_.opened[0]->counts.closes, 1);
  EXPECT_EQ(storage_.opened[1]->counts.closes, 1);
  EXPECT_EQ(proc_->doc.drawReader, nullptr);
  EXPECT_EQ(proc_->doc.styleReader, nullptr);
}

TEST_F(StreamOpenTest, ModelEndComesFromTheDrawingHeader) {
  auto doc = sddtest::SimpleDocument();
  doc.draw = sddtest::BuildBareDrawing(0x400, 8);
  sddtest::PutDocument(storage_, doc);
  ASSERT_EQ(Open(), SDD_STATUS_OK);
  EXPECT_EQ(proc_->doc.save.modelEnd, 1024u);
}

// The pool start depends on c and d only: d + 4c + 14.
TEST_F(StreamOpenTest, StylePoolStartFromTheStyleHeader) {
  const sddtest::StyleHeader headers[] = {{0, 0, 0, 3, 500, 600},  {40, 0x7F, 0, 3, 500, 600},
                                          {0, 0, 33, 3, 500, 600}, {300, 0xFF, 200, 3, 500, 600},
                                          {0, 0, 0, 0, 0, 16},     {12, 1, 2, 65535, 70000, 16}};
  for (const auto &h : headers) {
    MemStorage storage;
    auto doc = sddtest::SimpleDocument();
    doc.style = sddtest::BuildStyleHeader(h);
    sddtest::PutDocument(storage, doc);
    ASSERT_EQ(VwStreamOpen(storage.io(), 0, 0, &info_, proc_), SDD_STATUS_OK);
    EXPECT_EQ(proc_->doc.styleFields.poolStart, sddtest::StylePoolStart(h))
        << h.blockLength << " " << h.n;
    VwStreamClose(storage.io(), proc_);
  }
  EXPECT_EQ(sddtest::StylePoolStart(headers[0]), 526u);
}

// Each missing stream: status 9, FileInfo untouched, nothing left open, and
// no stream asked for after the missing one.
TEST_F(StreamOpenTest, MissingStreamRefusedWithNothingOpen) {
  const char *names[] = {"StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo"};
  for (int missing = 0; missing < 3; ++missing) {
    MemStorage storage;
    sddtest::PutDocument(storage, sddtest::SimpleDocument());
    storage.streams.erase(names[missing]);
    EXPECT_EQ(VwStreamOpen(storage.io(), 0, 0, &info_, proc_), SDD_STATUS_NO_STREAM) << missing;
    EXPECT_EQ(storage.openStreams(), 0) << missing;
    EXPECT_EQ(storage.openCalls.size(), static_cast<size_t>(missing + 1));
    EXPECT_EQ(storage.openCalls.back().name, names[missing]);
    EXPECT_EQ(proc_->doc.drawReader, nullptr);
    EXPECT_EQ(proc_->doc.styleReader, nullptr);
    EXPECT_TRUE(InfoUntouched()) << missing;
  }
  EXPECT_TRUE(rec_.calls.empty());
}

// Flag 1 or 255: refused with 11, both kept readers released, FileInfo
// untouched.
TEST_F(StreamOpenTest, ProtectedDocumentRefused) {
  DocumentInfo flagged1, flagged255;
  flagged1.protection = 1;
  flagged255.protection = 255;
  for (const Bytes &info :
       {sddtest::BuildDocumentInfo(flagged1), sddtest::BuildDocumentInfo(flagged255)}) {
    MemStorage storage;
    auto doc = sddtest::SimpleDocument();
    doc.info = info;
    sddtest::PutDocument(storage, doc);
    EXPECT_EQ(VwStreamOpen(storage.io(), 0, 0, &info_, proc_), SDD_STATUS_PROTECTED) << info.size();
    EXPECT_EQ(storage.openStreams(), 0);
    EXPECT_EQ(storage.opened.size(), 3u);
    EXPECT_EQ(proc_->doc.drawReader, nullptr);
    EXPECT_TRUE(InfoUntouched());
  }
}

// An info stream that ends before its flag (empty, or cut in its header)
// is damage, not protection: the document opens; so does one that holds
// the flag (0) and nothing after it.
TEST_F(StreamOpenTest, InfoStreamWithoutItsFlagIsNotProtection) {
  const Bytes full = sddtest::BuildDocumentInfo({});
  for (size_t length : {size_t{0}, size_t{19}, size_t{20}}) {
    MemStorage storage;
    auto doc = sddtest::SimpleDocument();
    doc.info = Bytes(full.begin(), full.begin() + static_cast<long>(length));
    sddtest::PutDocument(storage, doc);
    EXPECT_EQ(VwStreamOpen(storage.io(), 0, 0, &info_, proc_), SDD_STATUS_OK) << length;
    EXPECT_NE(proc_->doc.drawReader, nullptr);
    VwStreamClose(storage.io(), proc_);
  }
}

// A storage that answers query 4 with non-zero is refused before any open:
// going on would leave the document without readers.
TEST_F(StreamOpenTest, UnusableStorageRefusedWithNothingOpened) {
  sddtest::PutDocument(storage_, sddtest::SimpleDocument());
  for (int32_t answer : {1, -1, 4}) {
    storage_.query4 = answer;
    EXPECT_EQ(Open(), SDD_STATUS_NO_STREAM);
    EXPECT_TRUE(storage_.openCalls.empty());
    EXPECT_EQ(proc_->doc.drawReader, nullptr);
    EXPECT_TRUE(InfoUntouched());
    // The section calls then find no document.
    EXPECT_EQ(VwStreamSection(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
    EXPECT_EQ(VwStreamRead(storage_.io(), proc_), SDD_STATUS_NO_STREAM);
  }
  EXPECT_TRUE(rec_.calls.empty());
}

// Opening again on the same FilterProc first releases the document still
// open there.
TEST_F(StreamOpenTest, SecondOpenReleasesTheFirstDocument) {
  sddtest::PutDocument(storage_, sddtest::SimpleDocument());
  ASSERT_EQ(Open(), SDD_STATUS_OK);
  MemStorage second;
  sddtest::PutDocument(second, sddtest::SimpleDocument());
  ASSERT_EQ(VwStreamOpen(second.io(), 0, 0, &info_, proc_), SDD_STATUS_OK);
  EXPECT_EQ(storage_.openStreams(), 0);
  EXPECT_EQ(second.openStreams(), 2);
  // Also when the second open fails.
  MemStorage broken;
  EXPECT_EQ(VwStreamOpen(broken.io(), 0, 0, &info_, proc_), SDD_STATUS_NO_STREAM);
  EXPECT_EQ(second.openStreams(), 0);
}

// Opening clears the document state of an earlier document.
TEST_F(StreamOpenTest, OpenClearsTheDocumentState) {
  sddtest::PutDocument(storage_, sddtest::SimpleDocument());
  proc_->doc.save.sectionCount = 5;
  proc_->doc.metadataDone = true;
  proc_->doc.save.firstMasterPagePosition = 77;
  proc_->doc.backgroundLayerId = 3;
  proc_->doc.walk.inPage = 1;
  proc_->doc.walk.pageEnd = 900;
  proc_->doc.styleFields.arrayFound = true;
  proc_->doc.styleFields.entriesKnown = 4;
  proc_->doc.fieldText.baseUsed = sdd::kFieldTextBase;
  ASSERT_EQ(Open(), SDD_STATUS_OK);
  EXPECT_EQ(proc_->doc.save.sectionCount, 0u);
  EXPECT_FALSE(proc_->doc.metadataDone);
  EXPECT_EQ(proc_->doc.save.firstMasterPagePosition, 0u);
  EXPECT_EQ(proc_->doc.backgroundLayerId, 0u);
  EXPECT_EQ(proc_->doc.walk.inPage, 0u);
  EXPECT_EQ(proc_->doc.walk.pageEnd, 0u);
  EXPECT_FALSE(proc_->doc.styleFields.arrayFound);
  EXPECT_EQ(proc_->doc.styleFields.entriesKnown, 0u);
  EXPECT_EQ(proc_->doc.fieldText.baseUsed, 0u);
  // The routines and user words stay.
  EXPECT_EQ(proc_->sink.user1, sddtest::Recorder::kUser1);
}

// Child side: every reader allocation fails; exits 0 when the open gives 9
// and no stream is left open.
[[noreturn]] void OpenWithoutReaders() {
  FilterProc *proc = VwAllocProc();
  sddtest::Recorder rec;
  rec.install(proc);
  MemStorage storage;
  sddtest::PutDocument(storage, sddtest::SimpleDocument());
  const uint32_t kilobytes = 0x1FFFFF;  // a buffer just under 2 GiB
  UTSetGlobalOption(112, &kilobytes, sizeof kilobytes);
#if !defined(__SANITIZE_ADDRESS__)
  const rlim_t limit = rlim_t{1} << 30;
  const rlimit lim{limit, limit};
  setrlimit(RLIMIT_AS, &lim);
#endif
  FileInfo info{};
  const int32_t status = VwStreamOpen(storage.io(), 0, 0, &info, proc);
  const bool ok =
      status == SDD_STATUS_NO_STREAM && storage.opened.size() == 1 && storage.openStreams() == 0;
  std::_Exit(ok ? 0 : 1);
}

// A stream that opened but got no reader is closed before status 9. The
// reader's buffer is made too large to allocate (under an address-space
// limit, or the sanitizer's allocation cap) in a child process.
TEST(StreamOpenDeathTest, StreamWithoutReaderIsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenWithoutReaders(), ::testing::ExitedWithCode(0), "");
}

// OpenNamedStream hands the storage a descriptor with the parent handle and
// the name with its NUL right after it, kind 11 and flags 1.
struct CapturingStorage {
  HostIo io;
  Bytes descriptor;
  uint32_t kind = 0, flags = 0;
  int32_t answer = 0;
  HostIo *handle = nullptr;
};
CapturingStorage *gCapture = nullptr;

int32_t CaptureOpen(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags) {
  const auto *p = reinterpret_cast<const uint8_t *>(desc);
  gCapture->descriptor.assign(p, p + sizeof *desc);
  gCapture->kind = kind;
  gCapture->flags = flags;
  if (gCapture->answer == 0) *result = gCapture->handle;
  return gCapture->answer;
}

TEST(OpenNamedStream, DescriptorAndResult) {
  CapturingStorage storage{};
  storage.io.open = CaptureOpen;
  HostIo stream{};
  storage.handle = &stream;
  gCapture = &storage;

  EXPECT_EQ(sdd::OpenNamedStream(&storage.io, "StarDrawDocument3"), &stream);
  EXPECT_EQ(storage.kind, 11u);
  EXPECT_EQ(storage.flags, 1u);
  HostIo *parent = nullptr;
  std::memcpy(&parent, storage.descriptor.data(), sizeof parent);
  EXPECT_EQ(parent, &storage.io);
  const size_t nameAt = offsetof(StreamDescriptor, name);
  EXPECT_EQ(nameAt, sizeof(HostIo *));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(storage.descriptor.data() + nameAt), 18),
            std::string("StarDrawDocument3\0", 18));

  storage.answer = 1;
  EXPECT_EQ(sdd::OpenNamedStream(&storage.io, "VersionList"), nullptr);
  gCapture = nullptr;
}

}  // namespace
