#include "metadata/versions.h"

#include "metadata/properties.h"

namespace sdd {
namespace {

// The name slot of an entry (count and 31 bytes), never reported.
constexpr int32_t kEntryNameBytes = 33;

bool EmitCounted(StreamReader &r, uint32_t id, const FilterProc &proc, const EndWatch &watch) {
  const uint32_t count = ReadU16(r);
  if (watch.hit()) return false;
  return EmitPropertyBytes(r, count, id, proc, watch);
}

}  // namespace

void ReadVersionList(StreamReader &reader, FilterProc &proc) {
  const EndWatch watch(reader);
  ReadU16(reader);
  const uint32_t entries = ReadU16(reader);
  // A count read at the end of the stream lists nothing. Each entry is at
  // least 45 bytes, so the end of the stream bounds the loop as well.
  if (watch.hit()) return;
  for (uint32_t i = 0; i < entries; ++i) {
    if (!EmitCounted(reader, SDD_PROP_VERSION_STRING1, proc, watch)) return;
    if (!EmitCounted(reader, SDD_PROP_VERSION_STRING2, proc, watch)) return;
    Skip(reader, kEntryNameBytes);
    if (!EmitPropertyDate(reader, SDD_PROP_VERSION_DATE, proc, watch)) return;
    ReadU32(reader);  // the time, never reported
    if (watch.hit()) return;
  }
}

}  // namespace sdd
