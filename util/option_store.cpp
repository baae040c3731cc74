// SPDX-License-Identifier: Apache-2.0
// Process-wide option store, the stand-in for the host's utility library.
// Hosts set options before loading documents; filters read them on any
// thread, so reads take a shared lock.
#include <cstring>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "sddutil.h"

namespace {

constexpr uint32_t kMaxOptionBytes = 64;

struct Store {
  std::shared_mutex lock;
  std::map<uint32_t, std::vector<unsigned char>> values;
};

Store &TheStore() {
  static Store store;
  return store;
}

}  // namespace

extern "C" int32_t UTGetGlobalOption(uint32_t id, void *value, uint32_t *size) {
  if (value == nullptr || size == nullptr) return 2;
  Store &s = TheStore();
  std::shared_lock guard(s.lock);
  auto it = s.values.find(id);
  if (it == s.values.end()) return 1;
  const uint32_t n = std::min<uint32_t>(*size, it->second.size());
  std::memcpy(value, it->second.data(), n);
  *size = n;
  return 0;
}

extern "C" int32_t UTSetGlobalOption(uint32_t id, const void *value, uint32_t size) {
  if (value == nullptr || size > kMaxOptionBytes) return 2;
  Store &s = TheStore();
  std::unique_lock guard(s.lock);
  const auto *bytes = static_cast<const unsigned char *>(value);
  s.values[id].assign(bytes, bytes + size);
  return 0;
}

extern "C" void UTClearGlobalOption(uint32_t id) {
  Store &s = TheStore();
  std::unique_lock guard(s.lock);
  s.values.erase(id);
}
