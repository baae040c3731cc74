// SPDX-License-Identifier: Apache-2.0
// The host's output routines as the filter holds them (HostSink: one slot
// per routine id and the two user words), and the typed calls the readers
// send through. Everything the filter tells the host goes through here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sddfilter.h"

namespace sdd {

/// Number of routine slots; ids run from 1 to this value.
inline constexpr int kRoutineCount = SDD_OUT_ROUTINE_COUNT;

namespace slot_order {
// Slot order of the routine ids in the record, as runs of consecutive ids.
struct IdRun {
  int16_t first, last;
};
inline constexpr IdRun kRuns[] = {
    {1, 1},     {138, 138}, {139, 139}, {129, 129}, {146, 146}, {131, 131}, {132, 132}, {2, 2},
    {3, 3},     {4, 26},    {135, 135}, {136, 136}, {27, 30},   {113, 113}, {109, 112}, {31, 35},
    {104, 104}, {36, 69},   {122, 122}, {70, 75},   {114, 114}, {76, 103},  {105, 108}, {115, 121},
    {123, 128}, {130, 130}, {133, 133}, {134, 134}, {137, 137}, {140, 140}, {143, 143}, {141, 141},
    {142, 142}, {144, 144}, {145, 145}, {147, 147}, {148, 148}, {149, 149}};

struct SlotTable {
  int16_t slotOfId[kRoutineCount + 1];
};

constexpr SlotTable BuildSlotTable() {
  SlotTable t{};
  for (auto &s : t.slotOfId) s = -1;
  int16_t next = 0;
  for (const IdRun &run : kRuns)
    for (int id = run.first; id <= run.last; ++id) t.slotOfId[id] = next++;
  return t;
}
inline constexpr SlotTable kSlots = BuildSlotTable();
}  // namespace slot_order

/// Slot index (0-based) of routine id 1..149 in HostSink::routines, or -1
/// for ids outside 1..149.
constexpr int RoutineSlot(int id) {
  return (id < 1 || id > kRoutineCount) ? -1 : slot_order::kSlots.slotOfId[id];
}
static_assert(RoutineSlot(1) == 0 && RoutineSlot(2) == 7 && RoutineSlot(149) == kRoutineCount - 1);

/// The host's side of a FilterProc, kept across documents: the routines it
/// installed by id (VwLocalUp fills every slot with SODummy first) and the
/// user words it set, passed last in every call.
struct HostSink {
  SoRoutine routines[kRoutineCount];
  uint32_t user1;
  uint32_t user2;
};

// Typed calls of the output routines. Each loads the slot of its id and
// passes its own arguments, then user1 and user2. Slots are called without a
// check: VwLocalUp fills them all before a host opens a document.
template <typename Fn>
inline Fn Slot(const HostSink &s, int id) {
  return reinterpret_cast<Fn>(s.routines[RoutineSlot(id)]);
}

inline void OutChar(const HostSink &s, uint32_t code) {
  Slot<SddOutChar>(s, SDD_OUT_CHAR)(code, s.user1, s.user2);
}
inline void OutSpecialChar(const HostSink &s, uint32_t code) {
  Slot<SddOutSpecialChar>(s, SDD_OUT_SPECIAL_CHAR)(code, s.user1, s.user2);
}
/// Returns the host's answer; callers look at its low 16 bits only.
inline int32_t OutBreak(const HostSink &s, uint32_t kind) {
  return Slot<SddOutBreak>(s, SDD_OUT_BREAK)(kind, 0, s.user1, s.user2);
}
void OutSectionType(const HostSink &s, uint32_t type);
void OutVectorHeader(const HostSink &s, const VectorHeader &header);
void OutVectorItem(const HostSink &s, uint32_t id, uint32_t size, const void *data);
void OutBeginTag(const HostSink &s, uint32_t kind, uint32_t id, const void *data);
void OutEndTag(const HostSink &s, uint32_t kind, uint32_t id);
void OutDocumentSetting(const HostSink &s, uint32_t id, uint32_t value);
void OutObjectSetting(const HostSink &s, uint32_t id, uint32_t value);

}  // namespace sdd
