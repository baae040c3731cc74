// SPDX-License-Identifier: Apache-2.0
// The collectors under way, by the first user word their filter state was
// given: the output routines are plain C functions whose only words of the
// host's are the two user words, and a thread-local reached from a shared
// library costs a call on every character.
#pragma once

#include <sddconv/collector.h>
#include <sddconv/document.h>

#include <atomic>
#include <cstdint>

namespace sddhost {

/// Slots of collectors at once; a collector that finds none free is found
/// through its thread instead (Collector::current).
inline constexpr uint32_t kRouteSlots = 4096;
inline constexpr uint32_t kRouteSlotMask = kRouteSlots - 1;
/// High bits of a first user word that names a slot ("RT").
inline constexpr uint32_t kRouteTag = 0x52540000u;
static_assert((kRouteTag & kRouteSlotMask) == 0);

extern std::atomic<Collector *> gRoutes[kRouteSlots];

/// A free slot taken for `c`: the first user word naming it, or 0 when all
/// are taken.
uint32_t ClaimRoute(Collector *c);
/// Frees the slot `word` names (from ClaimRoute).
void ReleaseRoute(uint32_t word);

/// The collector in the slot `user1` names, or null.
inline Collector *RoutedCollector(uint32_t user1) {
  if ((user1 & ~kRouteSlotMask) != kRouteTag) return nullptr;
  return gRoutes[user1 & kRouteSlotMask].load(std::memory_order_acquire);
}

/// Hands a routine's call to its collector. Nothing may throw through the
/// filter's frames: a failure to take a call in stops the read instead.
template <typename Fn>
int32_t TakeCall(uint32_t u1, uint32_t u2, Fn fn) noexcept {
  Collector *c = RoutedCollector(u1);
  const bool routed = c != nullptr && c->routedBy(u1, u2);
  if (!routed) c = Collector::current();  // wrong words, or no slot was free
  if (c == nullptr) return Collector::kStopRead;
  try {
    if (!routed) c->checkUser(u1, u2);
    c->flushChars();
    const int32_t answer = fn(*c);
    c->armChars();
    return answer;
  } catch (...) {
    c->fail();
    return Collector::kStopRead;
  }
}

/// OutChar: the common byte of text straight into its collector's pending
/// run, the rest through TakeCall (out of line, so the common path saves no
/// registers).
[[gnu::noinline]] int32_t SlowCharRoutine(uint32_t code, uint32_t user1, uint32_t user2) noexcept;
inline int32_t CharRoutine(uint32_t code, uint32_t user1, uint32_t user2) noexcept {
  // takeChar holds user1 to the collector's own word, tag and all, so the
  // slot is looked up before the tag is checked
  Collector *c = gRoutes[user1 & kRouteSlotMask].load(std::memory_order_acquire);
  if (c != nullptr && c->takeChar(code, user1, user2)) return 0;
  return SlowCharRoutine(code, user1, user2);
}

}  // namespace sddhost
