// SPDX-License-Identifier: Apache-2.0
// Object frames: the opening and closing call sequences and the record.
#include "sink/frames.h"

#include <gtest/gtest.h>

#include <cstring>

#include "filter/filter_proc.h"
#include "testing/test_host.h"

using namespace sddtest;

namespace {

// Each test drives proc->sink and then checks what rec captured, both inherited from RecordedProc;
// record() turns one captured call's bytes back into a FrameRecord.
struct Frames : testing::Test, RecordedProc {
  FrameRecord record(size_t call) const {
    FrameRecord r{};
    EXPECT_EQ(rec.calls.at(call).data.size(), sizeof r);
    std::memcpy(&r, rec.calls.at(call).data.data(), sizeof r);
    return r;
  }
};

}  // namespace

TEST_F(Frames, EmptyFrameIsExactlySixCalls) {
  // Begin accounts for the first three calls and End for the last three; kind 2 gives the 2048 in
  // the frame item.
  sdd::BeginObjectFrame(proc->sink, 1, 2, 3, 4, 2);
  sdd::EndObjectFrame(proc->sink);
  EXPECT_EQ(rec.lines(),
            (std::vector<std::string>{"Item 804 1,2,3,4 f=2048", "Item 1024", "ObjSetting 9 720",
                                      "Item 1025", "Item 805", "Break 10"}));
  EXPECT_EQ(rec.calls[1].hasData, false);
  EXPECT_EQ(rec.calls[1].a[1], 0u);  // no data, size 0
  EXPECT_EQ(rec.calls[2].a[2], 0u);
  EXPECT_EQ(rec.calls[2].a[3], 0u);
  EXPECT_EQ(rec.protocolErrors, 0);
}

TEST_F(Frames, FlagsByKind) {
  const std::pair<uint16_t, uint32_t> cases[] = {{16, 256},  {20, 128},  {21, 1024}, {2, 2048},
                                                 {29, 2048}, {11, 2048}, {24, 2048}};
  for (auto [kind, flags] : cases) {
    // Without this, record(0) would keep returning the first kind's frame.
    rec.clear();
    sdd::BeginObjectFrame(proc->sink, 0, 0, 0, 0, kind);
    EXPECT_EQ(record(0).frameFlags, flags) << kind;
  }
}

TEST_F(Frames, RectanglePassesUnchangedAndReservedWordsStayZero) {
  sdd::BeginObjectFrame(proc->sink, 0x80000001u, 0xFFFFFFFFu, 7, 0x7FFFFFFF, 16);
  sdd::BeginObjectFrame(proc->sink, 5, 6, 7, 8, 21);
  // Each begin makes three calls, so the second frame's record is at index 3.
  const FrameRecord a = record(0), b = record(3);
  // Compared as bit patterns, since a signed 32-bit reading would be negative: 0xFFFFFFFF is -1.
  EXPECT_EQ(static_cast<uint32_t>(a.left), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(a.top), 0xFFFFFFFFu);
  EXPECT_EQ(a.right, 7);
  EXPECT_EQ(a.bottom, 0x7FFFFFFF);
  EXPECT_EQ(b.left, 5);
  EXPECT_EQ(b.bottom, 8);
  for (uint32_t w : a.reserved) EXPECT_EQ(w, 0u);
  for (uint32_t w : b.reserved) EXPECT_EQ(w, 0u);
}

TEST_F(Frames, EndReturnsTheBreakAnswerAfterAllCalls) {
  // The answer needs more than 16 bits, so a result cut to 16 would show up as 0x2345.
  rec.breakAnswer = Answers(SDD_BREAK_FRAME_END, {0x12345});
  EXPECT_EQ(sdd::EndObjectFrame(proc->sink), 0x12345);
  EXPECT_EQ(rec.lines(), (std::vector<std::string>{"Item 1025", "Item 805", "Break 10"}));
}
