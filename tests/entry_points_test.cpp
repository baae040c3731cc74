// SPDX-License-Identifier: Apache-2.0
// The library's outer surface: routine table, identity values, FilterProc
// life, save block and routine slots.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "filter/filter_proc.h"
// the public records' layouts, checked in C++ here as header_check.c checks them in C
#include "record_layout.h"
#include "testing/test_host.h"

namespace {

// Gives entry i its own non-null value, 0x1000 + i (entry 18 holds 0x1012), so an entry the
// library left alone can be told from one it set to null. The pointer is only compared, never
// followed.
void *Sentinel(int i) { return reinterpret_cast<void *>(static_cast<uintptr_t>(0x1000 + i)); }

using Table = std::array<void *, 40>;

Table Fresh() {
  Table t;
  for (int i = 0; i < 40; ++i) t[i] = Sentinel(i);
  return t;
}

// The auto parameter makes this a template, so routines of any signature can be compared as plain
// addresses.
void *Fn(auto f) { return reinterpret_cast<void *>(f); }

// Ties a FilterProc to VwFreeProc, so it is given back even when an ASSERT leaves the test early.
struct ProcDeleter {
  void operator()(FilterProc *p) const { VwFreeProc(p); }
};
using ProcPtr = std::unique_ptr<FilterProc, ProcDeleter>;

ProcPtr NewProc() { return ProcPtr(VwAllocProc()); }

}  // namespace

TEST(GetRtns, FillsEntriesByLevel) {
  // Expected entries 0 to 17 for any level above 0. Entries 15 and 16 are written as null, not
  // skipped.
  const std::array<void *, 18> base = {
      Fn(&VwStreamOpen), Fn(&VwStreamSection), Fn(&VwStreamRead),  Fn(&VwStreamTell),
      Fn(&VwStreamSeek), Fn(&VwGetInfo),       Fn(&VwGetData),     Fn(&VwSetData),
      Fn(&VwLocalUp),    Fn(&VwLocalDown),     Fn(&VwAllocProc),   Fn(&VwFreeProc),
      Fn(&VwSetUser),    Fn(&VwSetSoRtn),      Fn(&VwStreamClose), nullptr,
      nullptr,           Fn(&SODummy)};
  // The levels stand on both sides of each threshold: 0/1, 18/19, 22/23 and 29/30, then the
  // largest 16-bit value.
  for (uint16_t level : {0, 1, 18, 19, 22, 23, 29, 30, 31, 65535}) {
    SCOPED_TRACE(level);
    Table t = Fresh();
    VwGetRtns(t.data(), level);
    for (int i = 0; i < 40; ++i) {
      void *want = Sentinel(i);
      // Entries 34 and 35 become null at every level, even 0, where nothing else is written. At
      // level 22, entries 0 to 17 are the base, 18 is VwDoSpecial and 19 to 33 keep their
      // sentinels; level 23 then clears 19 to 22.
      if (i == 34 || i == 35)
        want = nullptr;
      else if (level > 0 && i < 18)
        want = base[i];
      else if (level >= 19 && i == 18)
        want = Fn(&VwDoSpecial);
      else if (level >= 23 && i >= 19 && i <= 22)
        want = nullptr;
      else if (level >= 30 && i >= 23 && i <= 33)
        want = nullptr;
      // Entries 36 to 39 match no branch above, so they must still hold their sentinels: the table
      // ends at entry 35.
      EXPECT_EQ(t[i], want) << "entry " << i;
    }
  }
}

TEST(GetInfo, ValuesAndUnknownIds) {
  struct Case {
    uint16_t id;
    uint32_t value;
    int bytes;
  };
  const Case cases[] = {{1, 28, 2}, {2, 80, 2},   {3, 0, 2},  {4, 400, 2}, {5, 440, 2},
                        {6, 1, 2},  {7, 1610, 2}, {10, 0, 2}, {11, 0, 2},  {12, 0x12345678u, 4},
                        {13, 0, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(VwGetInfo(out, c.id), 1);
    uint32_t v = 0;
    // Only the value's own bytes are copied into the zeroed word. On a little-endian host these
    // are the low ones: id 4 gives 0x90 0x01, which reads as 400.
    std::memcpy(&v, out, c.bytes);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(out[c.bytes], 0xEE) << "wrote past the value";
  }
  // An unknown id answers 0 and must leave the caller's buffer as it was.
  for (uint16_t id : {0, 14, 200, 65535}) {
    uint8_t out[16];
    std::memset(out, 0xEE, sizeof out);
    EXPECT_EQ(VwGetInfo(out, id), 0);
    for (uint8_t b : out) EXPECT_EQ(b, 0xEE);
  }
}

TEST(GetInfo, BuildDateAndTimeShapes) {
  char out[32];
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(VwGetInfo(out, 8), 1);
  // The date has the shape of __DATE__, "Mmm dd yyyy": 11 characters with blanks at 3 and 6, and
  // the terminator at 11. The 'x' behind it shows that nothing more was written.
  EXPECT_EQ(out[11], '\0');
  EXPECT_EQ(out[12], 'x');
  EXPECT_EQ(std::strlen(out), 11u);
  EXPECT_EQ(out[3], ' ');
  EXPECT_EQ(out[6], ' ');
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(VwGetInfo(out, 9), 1);
  // The time has the shape of __TIME__, "hh:mm:ss": 8 characters, then the terminator.
  EXPECT_EQ(out[8], '\0');
  EXPECT_EQ(out[9], 'x');
  EXPECT_EQ(out[2], ':');
  EXPECT_EQ(out[5], ':');
}

TEST(AllocProc, StartsZeroedAndOwnsItself) {
  ProcPtr p = NewProc();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->allocBase, p.get());
  for (int i = 0; i < sdd::kRoutineCount; ++i) EXPECT_EQ(p->sink.routines[i], nullptr);
  uint8_t block[SDD_SAVE_BLOCK_SIZE];
  VwGetData(block, p.get());
  for (uint8_t b : block) EXPECT_EQ(b, 0);
}

TEST(FreeProc, WithoutAllocBaseDoesNothing) {
  // A raw pointer instead of ProcPtr, because the test itself calls VwFreeProc twice.
  FilterProc *p = VwAllocProc();
  void *base = p->allocBase;
  p->allocBase = nullptr;
  VwFreeProc(p);  // must not free: ASan would report the later free as double
  p->allocBase = base;
  VwFreeProc(p);
}

TEST(SaveBlock, RoundTripsExactlyTwentyEightBytes) {
  ProcPtr p = NewProc();
  uint8_t in[SDD_SAVE_BLOCK_SIZE];
  // Each byte differs, from 0xA0 to 0xBB, so swapped or shifted fields would show.
  for (int i = 0; i < SDD_SAVE_BLOCK_SIZE; ++i) in[i] = static_cast<uint8_t>(0xA0 + i);
  StreamReader *const marker = reinterpret_cast<StreamReader *>(0x1234);
  p->doc.drawReader = marker;
  VwSetData(in, p.get());
  uint8_t out[SDD_SAVE_BLOCK_SIZE + 4];
  std::memset(out, 0x55, sizeof out);
  VwGetData(out, p.get());
  EXPECT_EQ(std::memcmp(in, out, SDD_SAVE_BLOCK_SIZE), 0);
  EXPECT_EQ(out[SDD_SAVE_BLOCK_SIZE], 0x55);
  EXPECT_EQ(p->doc.drawReader, marker);  // fields behind the block are untouched
  // The marker points at nothing real, so it is taken out before ProcPtr frees the object.
  p->doc.drawReader = nullptr;
  // Field order inside the block.
  EXPECT_EQ(p->doc.save.savedPosition, 0xA3A2A1A0u);
  // Offsets follow from the byte values, low byte first: 0xA8 and 0xA9 are bytes 8 and 9 of the
  // block, and 0xB8 to 0xBB are its last four.
  EXPECT_EQ(p->doc.save.lastPageValue, 0xA9A8u);
  EXPECT_EQ(p->doc.save.firstMasterPagePosition, 0xBBBAB9B8u);
}

TEST(LocalUpDown, HandOverHandlesAndResetSlots) {
  ProcPtr p = NewProc();
  void *state = nullptr;
  int handle;
  VwLocalUp(&handle, &state, p.get());
  EXPECT_EQ(state, &handle);
  for (int id = 1; id <= sdd::kRoutineCount; ++id) {
    // Ids 119 and 120 stay null after VwLocalUp; every other slot gets the dummy and can be called
    // at once.
    SoRoutine want = (id == 119 || id == 120) ? nullptr : reinterpret_cast<SoRoutine>(&SODummy);
    EXPECT_EQ(p->sink.routines[sdd::RoutineSlot(id)], want) << "id " << id;
  }
  FilterProc *out = nullptr;
  VwLocalDown(p.get(), &out);
  EXPECT_EQ(out, p.get());
}

TEST(RoutineSlots, EveryIdHasItsOwnSlot) {
  std::array<int, sdd::kRoutineCount> seen{};
  for (int id = 1; id <= sdd::kRoutineCount; ++id) {
    const int s = sdd::RoutineSlot(id);
    // The range is asserted before s is used as an index into seen.
    ASSERT_GE(s, 0);
    ASSERT_LT(s, sdd::kRoutineCount);
    ++seen[s];
  }
  // One hit for each slot means the ids map one to one onto the table, with no slot shared or left
  // over.
  for (int n : seen) EXPECT_EQ(n, 1);
  // A few places of the stored order.
  EXPECT_EQ(sdd::RoutineSlot(138), 1);
  EXPECT_EQ(sdd::RoutineSlot(4), 9);
  EXPECT_EQ(sdd::RoutineSlot(135), 32);
  EXPECT_EQ(sdd::RoutineSlot(141), 142);
  EXPECT_EQ(sdd::RoutineSlot(149), 148);
  EXPECT_EQ(sdd::RoutineSlot(0), -1);
  EXPECT_EQ(sdd::RoutineSlot(150), -1);
}

namespace {
int32_t Marker(void) { return 7; }
}  // namespace

TEST(SetSoRtn, RefusedIdsChangeNothing) {
  ProcPtr p = NewProc();
  void *state;
  VwLocalUp(nullptr, &state, p.get());
  FilterProc before = *p;
  // 119 and 120 lie within the id range but are refused like the ids outside it, so their slots
  // stay null.
  for (int16_t id : {int16_t{0}, int16_t{-1}, int16_t{-32768}, int16_t{150}, int16_t{119},
                     int16_t{120}, int16_t{32767}})
    VwSetSoRtn(id, reinterpret_cast<SoRoutine>(&Marker), p.get());
  EXPECT_EQ(std::memcmp(&before, p.get(), sizeof before), 0);
}

TEST(SetSoRtn, NullInstallsDummyAndLocalUpResets) {
  ProcPtr p = NewProc();
  void *state;
  VwLocalUp(nullptr, &state, p.get());
  const int slot = sdd::RoutineSlot(SDD_OUT_BREAK);
  VwSetSoRtn(SDD_OUT_BREAK, reinterpret_cast<SoRoutine>(&Marker), p.get());
  EXPECT_EQ(p->sink.routines[slot], reinterpret_cast<SoRoutine>(&Marker));
  // A second VwLocalUp on the same object drops the routine installed above.
  VwLocalUp(nullptr, &state, p.get());
  EXPECT_EQ(p->sink.routines[slot], reinterpret_cast<SoRoutine>(&SODummy));
  VwSetSoRtn(SDD_OUT_BREAK, reinterpret_cast<SoRoutine>(&Marker), p.get());
  // Installing null stores the dummy, so the slot never becomes a null pointer.
  VwSetSoRtn(SDD_OUT_BREAK, nullptr, p.get());
  EXPECT_EQ(p->sink.routines[slot], reinterpret_cast<SoRoutine>(&SODummy));
  // A break left at the dummy answers "go on".
  EXPECT_EQ(sdd::OutBreak(p->sink, SDD_BREAK_SECTION), 0);
}

TEST(SetUser, LatestWordsEndEveryCall) {
  ProcPtr p = NewProc();
  sddtest::Recorder rec;
  rec.install(p.get());
  VwSetUser(1, 2, p.get());
  VwSetUser(sddtest::Recorder::kUser1, sddtest::Recorder::kUser2, p.get());
  sdd::OutChar(p->sink, 'A');
  sdd::OutSpecialChar(p->sink, 1);
  sdd::OutBreak(p->sink, 3);
  sdd::OutSectionType(p->sink, 7);
  VectorHeader h{};
  h.size = 48;
  sdd::OutVectorHeader(p->sink, h);
  sdd::OutVectorItem(p->sink, 1024, 0, nullptr);
  sdd::OutBeginTag(p->sink, SDD_TAG_FORMAT, 1, nullptr);
  sdd::OutEndTag(p->sink, SDD_TAG_FORMAT, 1);
  sdd::OutDocumentSetting(p->sink, 0x54, 2415019);
  sdd::OutObjectSetting(p->sink, 9, 720);
  // One for each of the ten Out calls above, all carrying the second pair of user words.
  EXPECT_EQ(rec.total, 10u);
  EXPECT_EQ(rec.protocolErrors, 0);
  // Words the recorder does not expect must raise its error count, which shows that the zero above
  // was really checked.
  VwSetUser(5, 6, p.get());
  sdd::OutChar(p->sink, 'B');
  EXPECT_EQ(rec.protocolErrors, 1);
}

TEST(Dummies, ReturnZero) {
  EXPECT_EQ(SODummy(), 0);
  EXPECT_EQ(VwDoSpecial(), 0);
  EXPECT_EQ(Fn(&VwGetSectionDataFunc), Fn(&SODummy));
  EXPECT_EQ(Fn(&VwSetSectionDataFunc), Fn(&SODummy));
  EXPECT_EQ(Fn(&VwStreamReadRecord), Fn(&SODummy));
}
