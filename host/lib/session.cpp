// SPDX-License-Identifier: Apache-2.0
#include "session.h"

#include <sddconv/collector.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>

namespace sddhost {
namespace {

// The filter reads its option store when a document opens, and the store
// is the process's: a document opens with the mode it asked for set, and
// documents of another mode wait until no open of this one is under way.
std::shared_mutex gModeMutex;
int gMode = -1;  // the value last set; -1 none yet

template <typename Open>
int32_t OpenInMode(const FilterTable &t, bool extended, Open open) {
  if (t.setOption == nullptr) return open();
  const int want = extended ? 1 : 0;
  {
    std::shared_lock shared(gModeMutex);
    if (gMode == want) return open();
  }
  std::unique_lock only(gModeMutex);
  if (gMode != want) {
    const uint32_t value = static_cast<uint32_t>(want);
    t.setOption(SDD_OPTION_EXTENDED, &value, sizeof value);
    gMode = want;
  }
  return open();
}

}  // namespace

FilterSession::FilterSession(const FilterTable &table, HostIo *storage, Collector &collector)
    : table_(table), storage_(storage), collector_(collector), proc_(table.allocProc()) {}

FilterSession::~FilterSession() {
  // Nothing noted here: the trace is only read after a conversion that
  // closed the stream itself.
  if (open_) table_.streamClose(storage_, proc_);
  if (proc_ != nullptr) table_.freeProc(proc_);
}

int32_t FilterSession::open(uint32_t user1, uint32_t user2, FileInfo &info, bool extended) {
  void *state = nullptr;
  table_.localUp(storage_, &state, proc_);
  InstallRoutines(table_, proc_);
  table_.setUser(user1, user2, proc_);
  const int32_t status =
      OpenInMode(table_, extended, [&] { return table_.streamOpen(storage_, 0, 0, &info, proc_); });
  // A failed open leaves nothing open in the filter.
  open_ = status == SDD_STATUS_OK;
  collector_.note("VwStreamOpen", status);
  return status;
}

int32_t FilterSession::section() {
  const int32_t status = table_.streamSection(storage_, proc_);
  collector_.note("VwStreamSection", status);
  return status;
}

int32_t FilterSession::read() {
  const int32_t status = table_.streamRead(storage_, proc_);
  collector_.note("VwStreamRead", status);
  return status;
}

uint32_t FilterSession::position() {
  table_.streamTell(storage_, proc_);
  uint8_t block[SDD_SAVE_BLOCK_SIZE] = {};
  table_.getData(block, proc_);
  uint32_t word;
  std::memcpy(&word, block, sizeof word);
  return word;
}

void FilterSession::close() {
  if (!open_) return;
  open_ = false;
  table_.streamClose(storage_, proc_);
  collector_.note("VwStreamClose", 0);
}

}  // namespace sddhost
