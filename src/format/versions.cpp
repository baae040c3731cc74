// SPDX-License-Identifier: Apache-2.0
#include "format/versions.h"

#include "format/properties.h"

namespace sdd {
namespace {

// The name slot of an entry (count and 31 bytes), never reported.
constexpr int32_t kEntryNameBytes = 33;
// From the name slot's start to the entry's last byte: the slot, the date
// and three bytes of the time.
constexpr int32_t kEntryTailBeforeLastByte = kEntryNameBytes + 4 + 3;

// Whether the entry at the reader's position lies wholly within the stream;
// the reader is put back where it stood.
bool EntryIsWhole(StreamReader &r) {
  const EndWatch watch(r);
  const uint32_t start = Tell(r);
  Skip(r, ReadU16(r));
  Skip(r, ReadU16(r));
  Skip(r, kEntryTailBeforeLastByte);
  ReadU8(r);
  const bool whole = !watch.hit();
  SeekTo(r, start);
  return whole;
}

bool EmitCounted(StreamReader &r, uint32_t id, const HostSink &sink, const EndWatch &watch) {
  const uint32_t count = ReadU16(r);
  if (watch.hit()) return false;
  return EmitPropertyBytes(r, count, id, sink, watch);
}

}  // namespace

void ReadVersionList(StreamReader &reader, const HostSink &sink, bool extended) {
  const EndWatch watch(reader);
  ReadU16(reader);
  const uint32_t entries = ReadU16(reader);
  // A count read at the end of the stream lists nothing; the list ends at
  // the first entry cut by the end, so the stream's length bounds the loop.
  if (watch.hit()) return;
  for (uint32_t i = 0; i < entries; ++i) {
    if (!EntryIsWhole(reader)) return;
    // A host read that fails inside an entry still ends the list there.
    if (!EmitCounted(reader, SDD_PROP_VERSION_STRING1, sink, watch)) return;
    if (!EmitCounted(reader, SDD_PROP_VERSION_STRING2, sink, watch)) return;
    Skip(reader, kEntryNameBytes);
    // The time is sent only in extended output, with the date.
    if (!EmitPropertyStamp(reader, SDD_PROP_VERSION_DATE, SDD_XPROP_VERSION_AT, sink, extended,
                           watch))
      return;
  }
}

}  // namespace sdd
