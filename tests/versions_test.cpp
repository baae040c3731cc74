// SPDX-License-Identifier: Apache-2.0
#include "format/versions.h"

#include <gtest/gtest.h>

#include "filter/filter_proc.h"
#include "testing/metadata_builder.h"
#include "testing/test_host.h"

namespace {

using sddtest::Bytes;
using sddtest::PackDate;
using sddtest::PackTime;
using sddtest::PropertyBlock;
using sddtest::VersionEntry;

class VersionListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    proc_ = VwAllocProc();
    rec_.install(proc_);
  }
  void TearDown() override { VwFreeProc(proc_); }

  std::vector<PropertyBlock> Read(const Bytes &bytes, uint32_t *endPosition = nullptr) {
    sddtest::MemStream stream(bytes);
    StreamReader *reader = CreateReader(stream.io());
    rec_.clear();
    sdd::ReadVersionList(*reader, proc_->sink, extended_);
    if (endPosition) *endPosition = Tell(*reader);
    DestroyReader(reader);
    EXPECT_EQ(rec_.protocolErrors, 0);
    return sddtest::PropertyBlocks(rec_.calls);
  }

  sddtest::Recorder rec_;
  FilterProc *proc_ = nullptr;
  bool extended_ = false;  // extended output
};

const std::vector<VersionEntry> kEntries = {
    {"First", "Second entry", {"Author", PackDate(1999, 12, 31), PackTime(13, 0, 0)}},
    {"", "", {"Nobody", 0, 0}},
    {"", "only second", {"", PackDate(2003, 2, 1), 0}},
    {"x", "", {"", PackDate(2003, 13, 1), 0}},
};

const std::vector<PropertyBlock> kEntryBlocks = {
    {SDD_PROP_VERSION_STRING1, "First"}, {SDD_PROP_VERSION_STRING2, "Second entry"},
    {SDD_PROP_VERSION_DATE, "12/31/99"}, {SDD_PROP_VERSION_STRING2, "only second"},
    {SDD_PROP_VERSION_DATE, "02/01/03"}, {SDD_PROP_VERSION_STRING1, "x"},
};

// Extended output: each valid date also as its whole stamp.
TEST_F(VersionListTest, ExtendedOutputAddsTheStamps) {
  extended_ = true;
  const std::vector<PropertyBlock> expected = {
      {SDD_PROP_VERSION_STRING1, "First"},           {SDD_PROP_VERSION_STRING2, "Second entry"},
      {SDD_PROP_VERSION_DATE, "12/31/99"},           {SDD_XPROP_VERSION_AT, "1999-12-31T13:00:00"},
      {SDD_PROP_VERSION_STRING2, "only second"},     {SDD_PROP_VERSION_DATE, "02/01/03"},
      {SDD_XPROP_VERSION_AT, "2003-02-01T00:00:00"}, {SDD_PROP_VERSION_STRING1, "x"},
  };
  EXPECT_EQ(Read(sddtest::BuildVersionList(kEntries)), expected);
}

// Entries in stream order; empty strings and invalid dates give no block,
// names and times are never sent, and each entry's size follows from its
// two counts (45 + n + m).
TEST_F(VersionListTest, EmitsEachEntryInOrder) {
  uint32_t end = 0;
  EXPECT_EQ(Read(sddtest::BuildVersionList(kEntries), &end), kEntryBlocks);
  EXPECT_EQ(end, 4u + (45 + 5 + 12) + 45 + (45 + 11) + (45 + 1));
  for (const auto &c : rec_.calls)
    EXPECT_TRUE(c.id == SDD_OUT_CHAR || c.id == SDD_OUT_BEGIN_TAG || c.id == SDD_OUT_END_TAG);
}

TEST_F(VersionListTest, CountZeroCallsNothing) {
  EXPECT_TRUE(Read(sddtest::BuildVersionList(kEntries, 0)).empty());
  EXPECT_TRUE(rec_.calls.empty());
}

// The stored count decides how many entries are read; bytes behind them are
// left alone.
TEST_F(VersionListTest, CountLimitsTheEntries) {
  const auto blocks = Read(sddtest::BuildVersionList(kEntries, 1));
  EXPECT_EQ(blocks, std::vector<PropertyBlock>(kEntryBlocks.begin(), kEntryBlocks.begin() + 3));
}

// Blocks of each entry of kEntries, and each entry's size (45 + n + m).
const size_t kBlocksPerEntry[] = {3, 0, 2, 1};
const size_t kEntrySize[] = {45 + 5 + 12, 45, 45 + 11, 45 + 1};

// Cut anywhere, the list ends at the first entry that is not whole: the
// entries before it come out as they are, nothing of it or past it. Without
// the stop a count read at the end (65535) would send 65535 entries of
// 65535 characters each.
TEST_F(VersionListTest, StreamCutAnywhereEndsTheList) {
  const Bytes full = sddtest::BuildVersionList(kEntries);
  ASSERT_EQ(full.size(), 4 + kEntrySize[0] + kEntrySize[1] + kEntrySize[2] + kEntrySize[3]);
  for (size_t length = 0; length < full.size(); ++length) {
    size_t end = 4, blocks = 0;
    for (size_t e = 0; e < 4 && end + kEntrySize[e] <= length; ++e) {
      end += kEntrySize[e];
      blocks += kBlocksPerEntry[e];
    }
    const auto got = Read(Bytes(full.begin(), full.begin() + static_cast<long>(length)));
    ASSERT_EQ(got, std::vector<PropertyBlock>(kEntryBlocks.begin(),
                                              kEntryBlocks.begin() + static_cast<long>(blocks)))
        << length;
  }
}

TEST_F(VersionListTest, CountBeyondTheEntriesStopsAfterTheLastWholeOne) {
  const auto blocks = Read(sddtest::BuildVersionList({kEntries[0]}, 65535));
  EXPECT_EQ(blocks, std::vector<PropertyBlock>(kEntryBlocks.begin(), kEntryBlocks.begin() + 3));
  EXPECT_EQ(rec_.calls.size(), 5u + 12u + 8u + 6u);
}

// An entry cut anywhere, even in its last byte, sends nothing.
TEST_F(VersionListTest, CutEntrySendsNothing) {
  const Bytes full = sddtest::BuildVersionList({kEntries[0]});
  for (size_t cut : {size_t{4 + 2 + 3}, size_t{4 + 2 + 5 + 2 + 6}, full.size() - 1}) {
    Read(Bytes(full.begin(), full.begin() + static_cast<long>(cut)));
    EXPECT_TRUE(rec_.calls.empty()) << cut;
  }
}

// Entries longer than the reader's buffer are checked and sent whole.
TEST_F(VersionListTest, EntriesLongerThanTheBuffer) {
  const std::vector<VersionEntry> big = {{std::string(3000, 'a'), std::string(2500, 'b'), {}},
                                         {"c", "", {"", PackDate(2000, 1, 1)}}};
  const std::vector<PropertyBlock> expected = {{SDD_PROP_VERSION_STRING1, std::string(3000, 'a')},
                                               {SDD_PROP_VERSION_STRING2, std::string(2500, 'b')},
                                               {SDD_PROP_VERSION_STRING1, "c"},
                                               {SDD_PROP_VERSION_DATE, "01/01/00"}};
  EXPECT_EQ(Read(sddtest::BuildVersionList(big)), expected);
}

}  // namespace
