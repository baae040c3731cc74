// SPDX-License-Identifier: Apache-2.0
// The C routines installed in the filter: each finds its thread's
// collector and hands the call on.
#include "session.h"

namespace sddhost {
namespace {

// --- the routines installed in the filter. Nothing may throw through the
// filter's frames: a failure to take a call in stops the read instead.
template <typename Fn>
int32_t Take(uint32_t u1, uint32_t u2, Fn fn) noexcept {
  Collector *c = Collector::current();
  if (c == nullptr) return Collector::kStopRead;
  try {
    c->checkUser(u1, u2);
    return fn(*c);
  } catch (...) {
    c->fail();
    return Collector::kStopRead;
  }
}

int32_t RChar(uint32_t code, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onChar(code), 0; });
}
int32_t RSpecialChar(uint32_t code, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onSpecialChar(code), 0; });
}
int32_t RBreak(uint32_t kind, uint32_t, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onBreak(kind); });
}
int32_t RSectionType(uint32_t type, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onSectionType(type), 0; });
}
int32_t RVectorHeader(const void *header, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onVectorHeader(header), 0; });
}
int32_t RVectorItem(uint32_t id, uint32_t size, const void *data, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onVectorItem(id, size, data), 0; });
}
int32_t RBeginTag(uint32_t kind, uint32_t id, const void *data, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onBeginTag(kind, id, data), 0; });
}
int32_t REndTag(uint32_t kind, uint32_t id, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onEndTag(kind, id), 0; });
}
int32_t RDocumentSetting(uint32_t id, uint32_t value, uint32_t, uint32_t, uint32_t u1,
                         uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onDocumentSetting(id, value), 0; });
}
int32_t RObjectSetting(uint32_t id, uint32_t value, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onObjectSetting(id, value), 0; });
}

}  // namespace

void InstallRoutines(const FilterTable &t, FilterProc *proc) {
  auto put = [&](int16_t id, auto fn) { t.setSoRtn(id, reinterpret_cast<SoRoutine>(fn), proc); };
  put(SDD_OUT_CHAR, &RChar);
  put(SDD_OUT_SPECIAL_CHAR, &RSpecialChar);
  put(SDD_OUT_BREAK, &RBreak);
  put(SDD_OUT_SECTION_TYPE, &RSectionType);
  put(SDD_OUT_VECTOR_HEADER, &RVectorHeader);
  put(SDD_OUT_VECTOR_ITEM, &RVectorItem);
  put(SDD_OUT_BEGIN_TAG, &RBeginTag);
  put(SDD_OUT_END_TAG, &REndTag);
  put(SDD_OUT_DOCUMENT_SETTING, &RDocumentSetting);
  put(SDD_OUT_OBJECT_SETTING, &RObjectSetting);
}

}  // namespace sddhost
