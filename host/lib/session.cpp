#include "session.h"

#include <cstring>

namespace sddhost {

FilterSession::FilterSession(const FilterTable &table, HostIo *storage, Collector &collector)
    : table_(table), storage_(storage), collector_(collector), proc_(table.allocProc()) {}

FilterSession::~FilterSession() {
  // Nothing noted here: the trace is only read after a conversion that
  // closed the stream itself.
  if (open_) table_.streamClose(storage_, proc_);
  if (proc_ != nullptr) table_.freeProc(proc_);
}

int32_t FilterSession::open(uint32_t user1, uint32_t user2, FileInfo &info) {
  void *state = nullptr;
  table_.localUp(storage_, &state, proc_);
  InstallRoutines(table_, proc_);
  table_.setUser(user1, user2, proc_);
  const int32_t status = table_.streamOpen(storage_, 0, 0, &info, proc_);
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
