// SPDX-License-Identifier: Apache-2.0
// Typed calls of the host's output routines that are not worth inlining.
#include "sink/host_sink.h"

namespace sdd {

// The two zeros are fixed arguments of the routine; the user words follow them, as in every call
// here.
void OutSectionType(const HostSink &s, uint32_t type) {
  Slot<SddOutSectionType>(s, SDD_OUT_SECTION_TYPE)(type, 0, 0, s.user1, s.user2);
}

void OutVectorHeader(const HostSink &s, const VectorHeader &header) {
  Slot<SddOutVectorHeader>(s, SDD_OUT_VECTOR_HEADER)(&header, s.user1, s.user2);
}

// An id in the call is not an index into routines: Slot maps it through RoutineSlot, where id 2,
// for example, sits in slot 7. Items without a payload pass size 0 and a null pointer.
void OutVectorItem(const HostSink &s, uint32_t id, uint32_t size, const void *data) {
  Slot<SddOutVectorItem>(s, SDD_OUT_VECTOR_ITEM)(id, size, data, s.user1, s.user2);
}

void OutBeginTag(const HostSink &s, uint32_t kind, uint32_t id, const void *data) {
  Slot<SddOutBeginTag>(s, SDD_OUT_BEGIN_TAG)(kind, id, data, s.user1, s.user2);
}

// Takes the same kind and id as OutBeginTag but no data pointer.
void OutEndTag(const HostSink &s, uint32_t kind, uint32_t id) {
  Slot<SddOutEndTag>(s, SDD_OUT_END_TAG)(kind, id, s.user1, s.user2);
}

void OutDocumentSetting(const HostSink &s, uint32_t id, uint32_t value) {
  Slot<SddOutDocumentSetting>(s, SDD_OUT_DOCUMENT_SETTING)(id, value, 0, 0, s.user1, s.user2);
}

void OutObjectSetting(const HostSink &s, uint32_t id, uint32_t value) {
  Slot<SddOutObjectSetting>(s, SDD_OUT_OBJECT_SETTING)(id, value, 0, 0, s.user1, s.user2);
}

}  // namespace sdd
