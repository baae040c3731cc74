// Typed calls of the host's output routines that are not worth inlining.
#include "sink/filter_proc.h"

namespace sdd {

// The template argument gives the call's signature and the index picks the host's routine; both
// must name the same routine, or the host is called with the wrong arguments.
void OutSectionType(const FilterProc &p, uint32_t type) {
  Slot<SddOutSectionType>(p, SDD_OUT_SECTION_TYPE)(type, 0, 0, p.user1, p.user2);
}

// The host receives the address of the caller's own header, so that object has to live at least
// until the call returns.
void OutVectorHeader(const FilterProc &p, const VectorHeader &header) {
  Slot<SddOutVectorHeader>(p, SDD_OUT_VECTOR_HEADER)(&header, p.user1, p.user2);
}

void OutVectorItem(const FilterProc &p, uint32_t id, uint32_t size, const void *data) {
  Slot<SddOutVectorItem>(p, SDD_OUT_VECTOR_ITEM)(id, size, data, p.user1, p.user2);
}

void OutBeginTag(const FilterProc &p, uint32_t kind, uint32_t id, const void *data) {
  Slot<SddOutBeginTag>(p, SDD_OUT_BEGIN_TAG)(kind, id, data, p.user1, p.user2);
}

void OutEndTag(const FilterProc &p, uint32_t kind, uint32_t id) {
  Slot<SddOutEndTag>(p, SDD_OUT_END_TAG)(kind, id, p.user1, p.user2);
}

// The two zeros fill parameters that this wrapper does not offer, just as in OutObjectSetting.
void OutDocumentSetting(const FilterProc &p, uint32_t id, uint32_t value) {
  Slot<SddOutDocumentSetting>(p, SDD_OUT_DOCUMENT_SETTING)(id, value, 0, 0, p.user1, p.user2);
}

void OutObjectSetting(const FilterProc &p, uint32_t id, uint32_t value) {
  Slot<SddOutObjectSetting>(p, SDD_OUT_OBJECT_SETTING)(id, value, 0, 0, p.user1, p.user2);
}

}  // namespace sdd
