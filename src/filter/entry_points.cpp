// SPDX-License-Identifier: Apache-2.0
// The library's outer surface: routine table, identity values, the life of
// a FilterProc, the save block, and the routine slots.
#include <cstdlib>
#include <cstring>

#include "filter/filter_proc.h"
#include "sddfilter.h"

namespace {

// Identity values of VwGetInfo ids 1..13 that are 16-bit words.
constexpr uint16_t kInfoWords[] = {
    /* 0 unused */ 0, SDD_SAVE_BLOCK_SIZE, 80, 0, 400, 440, 1, SDD_FILE_TYPE_NUMBER};
constexpr char kBuildDate[] = __DATE__;  // "Mmm dd yyyy", 11 characters
constexpr char kBuildTime[] = __TIME__;  // "hh:mm:ss", 8 characters
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

/// Whether routine id `id` (1..kRoutineCount) has a slot that is ever filled:
/// those of ids 119 and 120 stay empty for the life of the record.
constexpr bool SlotIsFilled(int id) { return id != 119 && id != 120; }

template <typename T>
void Put(void *out, T value) {
  std::memcpy(out, &value, sizeof value);
}

}  // namespace

extern "C" {

int32_t SODummy(void) { return 0; }
int32_t VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
int32_t VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));
int32_t VwStreamReadRecord(void) __attribute__((alias("SODummy")));

int32_t VwDoSpecial(void) { return 0; }

void VwGetRtns(void **table, uint16_t level) {
  table[34] = nullptr;
  table[35] = nullptr;
  if (level == 0) return;
  void *const base[18] = {reinterpret_cast<void *>(&VwStreamOpen),
                          reinterpret_cast<void *>(&VwStreamSection),
                          reinterpret_cast<void *>(&VwStreamRead),
                          reinterpret_cast<void *>(&VwStreamTell),
                          reinterpret_cast<void *>(&VwStreamSeek),
                          reinterpret_cast<void *>(&VwGetInfo),
                          reinterpret_cast<void *>(&VwGetData),
                          reinterpret_cast<void *>(&VwSetData),
                          reinterpret_cast<void *>(&VwLocalUp),
                          reinterpret_cast<void *>(&VwLocalDown),
                          reinterpret_cast<void *>(&VwAllocProc),
                          reinterpret_cast<void *>(&VwFreeProc),
                          reinterpret_cast<void *>(&VwSetUser),
                          reinterpret_cast<void *>(&VwSetSoRtn),
                          reinterpret_cast<void *>(&VwStreamClose),
                          nullptr,
                          nullptr,
                          reinterpret_cast<void *>(&SODummy)};
  for (int i = 0; i < 18; ++i) table[i] = base[i];
  if (level >= 19) table[18] = reinterpret_cast<void *>(&VwDoSpecial);
  if (level >= 23)
    for (int i = 19; i <= 22; ++i) table[i] = nullptr;
  if (level >= 30)
    for (int i = 23; i <= 33; ++i) table[i] = nullptr;
}

int32_t VwGetInfo(void *out, uint16_t id) {
  switch (id) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      Put<uint16_t>(out, kInfoWords[id]);
      return 1;
    case 8:
      std::memcpy(out, kBuildDate, sizeof kBuildDate);
      return 1;
    case 9:
      std::memcpy(out, kBuildTime, sizeof kBuildTime);
      return 1;
    case 10:
    case 11:
      Put<uint16_t>(out, 0);
      return 1;
    case 12:
      Put<uint32_t>(out, 0x12345678u);
      return 1;
    case 13:
      Put<uint32_t>(out, 0);
      return 1;
    default:
      return 0;
  }
}

FilterProc *VwAllocProc(void) {
  // Only the part in front of the tables is cleared (about 1.4 KB of the
  // record's 1.2 MB): the tables are valid below counts in that part, so
  // they need no clearing, and a record the heap hands out again would
  // otherwise be written whole for every document.
  void *mem = std::malloc(sizeof(FilterProc));
  if (mem == nullptr) return nullptr;
  std::memset(mem, 0, sdd::kClearedProcBytes);
  auto *proc = static_cast<FilterProc *>(mem);
  proc->allocBase = mem;
  return proc;
}

void VwFreeProc(FilterProc *proc) {
  if (proc->allocBase != nullptr) std::free(proc->allocBase);
}

void VwSetUser(uint32_t user1, uint32_t user2, FilterProc *proc) {
  proc->sink.user1 = user1;
  proc->sink.user2 = user2;
}

void VwLocalUp(void *handle, void **state, FilterProc *proc) {
  *state = handle;
  for (int id = 1; id <= sdd::kRoutineCount; ++id)
    if (SlotIsFilled(id))
      proc->sink.routines[sdd::RoutineSlot(id)] = reinterpret_cast<SoRoutine>(&SODummy);
}

void VwLocalDown(FilterProc *proc, FilterProc **handle) { *handle = proc; }

void VwGetData(void *block, FilterProc *proc) {
  std::memcpy(block, &proc->doc.save, SDD_SAVE_BLOCK_SIZE);
}

void VwSetData(const void *block, FilterProc *proc) {
  std::memcpy(&proc->doc.save, block, SDD_SAVE_BLOCK_SIZE);
}

void VwSetSoRtn(int16_t id, SoRoutine routine, FilterProc *proc) {
  if (routine == nullptr) routine = reinterpret_cast<SoRoutine>(&SODummy);
  if (id < 1 || id > sdd::kRoutineCount || !SlotIsFilled(id)) return;
  proc->sink.routines[sdd::RoutineSlot(id)] = routine;
}

}  // extern "C"
