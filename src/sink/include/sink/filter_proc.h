// The per-document state record and the typed calls of the host's output
// routines. Every part of the filter reads or writes FilterProc; its first
// seven fields are the section save block a host copies with VwGetData.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sddfilter.h"

struct StreamReader;

namespace sdd {

/// Number of routine slots; ids run from 1 to this value.
inline constexpr int kRoutineCount = SDD_OUT_ROUTINE_COUNT;

namespace detail {
// Slot order of the routine ids in the record, as runs of consecutive ids.
struct IdRun {
  int16_t first, last;
};
inline constexpr IdRun kSlotOrder[] = {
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
  for (const IdRun &run : kSlotOrder)
    for (int id = run.first; id <= run.last; ++id) t.slotOfId[id] = next++;
  return t;
}
inline constexpr SlotTable kSlots = BuildSlotTable();
}  // namespace detail

/// Slot index (0-based) of routine id 1..149 in FilterProc::routines, or -1
/// for ids outside 1..149.
constexpr int RoutineSlot(int id) {
  return (id < 1 || id > kRoutineCount) ? -1 : detail::kSlots.slotOfId[id];
}

}  // namespace sdd

struct FilterProc {
  // --- section save block (28 bytes, copied verbatim by VwGetData/SetData)
  uint32_t savedPosition;
  uint32_t modelEnd;
  uint16_t lastPageValue;
  uint16_t lastPageValueHigh;  // always zero in blocks the filter hands out
  uint32_t sectionCount;
  uint32_t replayingMasterPages;
  uint32_t resumePosition;
  uint32_t firstMasterPagePosition;
  // --- rest of the document state, cleared by VwStreamOpen
  StreamReader *infoReader;
  StreamReader *drawReader;
  StreamReader *styleReader;
  uint32_t inMasterPage;
  uint32_t inPage;
  uint32_t masterPageEnd;
  uint32_t pageEnd;
  uint8_t backgroundLayerId;
  uint16_t fieldItemId;
  uint16_t styleFieldItemId;
  uint32_t stylePoolStart;
  uint32_t styleFieldPosition;
  uint32_t metadataDone;
  // Set once the style-sheet scan for the field array came up empty, so a
  // damaged document is never scanned twice.
  uint32_t styleFieldMissing;
  // Field-string characters still granted to the current read, and how
  // much of the document's fixed base is used up. One stored field may be
  // referred to any number of times, so every object record walked grants
  // field text in proportion to its size, on top of one base per document;
  // without a bound a few kilobytes that refer to one long field again and
  // again flood the host. WalkPages starts the grant afresh.
  uint64_t fieldTextGranted;
  uint64_t fieldTextBaseUsed;
  // Entries of the style-sheet field array whose positions are known
  // (styleEntryPositions[0 .. styleEntriesKnown)), and whether stepping
  // further failed. A field run names its entry by index, so without the
  // table every lookup would step over all entries in front of it again.
  uint32_t styleEntriesKnown;
  uint32_t styleEntriesEnded;
  // --- host interface state, kept across documents
  SoRoutine routines[sdd::kRoutineCount];
  uint32_t user1;
  uint32_t user2;
  void *allocBase;
  // Valid below styleEntriesKnown only, so the document state clear leaves
  // it alone. One slot per possible u16 entry index.
  uint32_t styleEntryPositions[65536];
};

static_assert(offsetof(FilterProc, infoReader) >= SDD_SAVE_BLOCK_SIZE);
static_assert(offsetof(FilterProc, firstMasterPagePosition) == 24);

namespace sdd {

/// Zeroes the document state fields (savedPosition .. styleEntriesEnded);
/// routines, user words and allocBase are left alone.
void ClearDocumentState(FilterProc &proc);

// Typed calls of the output routines. Each loads the slot of its id and
// passes its own arguments, then user1 and user2. Slots are called without a
// check: VwLocalUp fills them all before a host opens a document.
template <typename Fn>
inline Fn Slot(const FilterProc &p, int id) {
  return reinterpret_cast<Fn>(p.routines[RoutineSlot(id)]);
}
static_assert(RoutineSlot(1) == 0 && RoutineSlot(2) == 7 && RoutineSlot(149) == kRoutineCount - 1);

inline void OutChar(const FilterProc &p, uint32_t code) {
  Slot<SddOutChar>(p, SDD_OUT_CHAR)(code, p.user1, p.user2);
}
inline void OutSpecialChar(const FilterProc &p, uint32_t code) {
  Slot<SddOutSpecialChar>(p, SDD_OUT_SPECIAL_CHAR)(code, p.user1, p.user2);
}
/// Returns the host's answer; callers look at its low 16 bits only.
inline int32_t OutBreak(const FilterProc &p, uint32_t kind) {
  return Slot<SddOutBreak>(p, SDD_OUT_BREAK)(kind, 0, p.user1, p.user2);
}
void OutSectionType(const FilterProc &p, uint32_t type);
void OutVectorHeader(const FilterProc &p, const VectorHeader &header);
void OutVectorItem(const FilterProc &p, uint32_t id, uint32_t size, const void *data);
void OutBeginTag(const FilterProc &p, uint32_t kind, uint32_t id, const void *data);
void OutEndTag(const FilterProc &p, uint32_t kind, uint32_t id);
void OutDocumentSetting(const FilterProc &p, uint32_t id, uint32_t value);
void OutObjectSetting(const FilterProc &p, uint32_t id, uint32_t value);

}  // namespace sdd
