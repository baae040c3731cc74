// SPDX-License-Identifier: Apache-2.0
// The record behind a host's FilterProc handle, grouped by owner: the open
// document's state (the section save block first) belongs to the format's
// readers, the host sink to the output layer; the entry points tie them
// together and hand each reader only the parts it needs.
#pragma once

#include <cstddef>
#include <type_traits>

#include "format/document_state.h"
#include "format/object_reader.h"
#include "format/page_walker.h"
#include "format/style_sheets.h"
#include "sddfilter.h"
#include "sink/host_sink.h"

struct FilterProc {
  // Reset by every VwStreamOpen, in one assignment (sdd::ResetDocument).
  sdd::DocumentState doc;
  // Kept across documents: the host's routines and user words.
  sdd::HostSink sink;
  void *allocBase;  // this record's own allocation
  // Kept across documents too: valid below doc.styleFields.entriesKnown.
  sdd::StyleEntryTable styleEntries;
  // And valid below doc.ext's counts.
  sdd::PageNumberTable pageNumbers;
  // And below doc.attributes' counts.
  sdd::AttributeTables attributeTables;
};

// The save block is the record's first SDD_SAVE_BLOCK_SIZE bytes: VwGetData
// and VwSetData copy exactly those, and VwGetInfo reports their number.
static_assert(offsetof(FilterProc, doc) == 0);
static_assert(offsetof(FilterProc, doc.save) == 0);
static_assert(sizeof(sdd::SectionSaveBlock) == SDD_SAVE_BLOCK_SIZE);
static_assert(offsetof(FilterProc, doc) + sizeof(sdd::DocumentState) <= offsetof(FilterProc, sink));
// VwAllocProc makes the record with malloc, clears what is in front of the
// tables and never runs a constructor.
static_assert(std::is_trivially_default_constructible_v<FilterProc>);
static_assert(std::is_trivially_copyable_v<FilterProc>);

namespace sdd {

/// Bytes of a new record VwAllocProc clears: all in front of the tables.
inline constexpr size_t kClearedProcBytes = offsetof(FilterProc, styleEntries);

}  // namespace sdd

// The tables come last, in this order, so that whatever needs clearing lies
// in front of them: a new member goes before styleEntries.
static_assert(offsetof(FilterProc, pageNumbers) >= sdd::kClearedProcBytes);
static_assert(offsetof(FilterProc, attributeTables) >= sdd::kClearedProcBytes);
static_assert(offsetof(FilterProc, attributeTables) + sizeof(sdd::AttributeTables) ==
              sizeof(FilterProc));
static_assert(offsetof(FilterProc, pageNumbers) + sizeof(sdd::PageNumberTable) ==
              offsetof(FilterProc, attributeTables));
static_assert(offsetof(FilterProc, styleEntries) + sizeof(sdd::StyleEntryTable) ==
              offsetof(FilterProc, pageNumbers));

namespace sdd {

/// Forgets everything about the document: what a fresh VwAllocProc holds.
inline void ResetDocument(FilterProc &proc) { proc.doc = DocumentState{}; }

/// What the object reader of this record works with.
inline ObjectContext ObjectsOf(FilterProc &proc, StreamReader *style) {
  return {proc.sink,          proc.doc.save, proc.doc.backgroundLayerId,
          proc.doc.fieldText, style,         proc.doc.styleFields,
          proc.styleEntries,  proc.doc.ext,  proc.attributeTables,
          proc.doc.attributes};
}

/// What a walk of this record works with.
inline PageWalk WalkOf(FilterProc &proc, StreamReader *style) {
  return {proc.doc.save, proc.doc.walk, ObjectsOf(proc, style), proc.doc.ext, proc.pageNumbers};
}

}  // namespace sdd
