// SPDX-License-Identifier: Apache-2.0
// The C routines installed in the filter: each finds its document's
// collector from the call's user words and hands the call on.
#include <sddconv/collector.h>

#include "routes.h"
#include "session.h"

namespace sddhost {

std::atomic<Collector *> gRoutes[kRouteSlots];

uint32_t ClaimRoute(Collector *c) {
  // spread the claims so that a claim seldom meets a taken slot
  static std::atomic<uint32_t> next{0};
  const uint32_t start = next.fetch_add(1, std::memory_order_relaxed);
  for (uint32_t i = 0; i < kRouteSlots; ++i) {
    const uint32_t slot = (start + i) & kRouteSlotMask;
    Collector *expected = nullptr;
    if (gRoutes[slot].compare_exchange_strong(expected, c, std::memory_order_acq_rel))
      return kRouteTag | slot;
  }
  return 0;
}

void ReleaseRoute(uint32_t word) {
  if (word != 0) gRoutes[word & kRouteSlotMask].store(nullptr, std::memory_order_release);
}

namespace {

// --- the routines installed in the filter (TakeCall: routes.h).
template <typename Fn>
int32_t Take(uint32_t u1, uint32_t u2, Fn fn) noexcept {
  return TakeCall(u1, u2, fn);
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
[[gnu::noinline]] int32_t VectorItemCall(uint32_t id, uint32_t size, const void *data, uint32_t u1,
                                         uint32_t u2) noexcept {
  return Take(u1, u2, [&](Collector &c) { return c.onVectorItem(id, size, data), 0; });
}
int32_t RVectorItem(uint32_t id, uint32_t size, const void *data, uint32_t u1, uint32_t u2) {
  // an extended read sends one or more records for every object: taken on
  // their own when they can be, the rest go the whole way, out of line
  if (id >= SDD_XITEM_PAGE) {
    Collector *c = RoutedCollector(u1);
    if (c != nullptr && c->routedBy(u1, u2) && c->canTakeExtendedItem(id, data))
      return c->takeExtendedItem(id, size, data);
  }
  return VectorItemCall(id, size, data, u1, u2);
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
  put(SDD_OUT_CHAR, &CharRoutine);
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
