// SPDX-License-Identifier: Apache-2.0
// A lean in-memory host for the benchmarks: streams and a storage behind
// HostIo that serve bytes the caller owns (no copies, no call logs, no
// failure switches), and output routines that only count. The figures then
// show the filter, not the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sddfilter.h"

namespace sddbench {

/// One stream over borrowed bytes. Must stay a plain record whose first
/// member is the HostIo: handles are cast back to it.
class Storage;

struct Stream {
  HostIo io;
  Storage *owner = nullptr;  // counts go there on close
  const uint8_t *data = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;
  uint64_t bytesRead = 0;  // everything read() handed out
  uint32_t reads = 0;      // read() calls
  bool inUse = false;
};

/// Points `s` at `bytes` (which must outlive it) and fills its operations.
void InitStream(Stream &s, const uint8_t *bytes, size_t size);

/// A storage holding named streams; open kind 11 hands out a Stream over
/// the named bytes from a fixed set of slots, so opening allocates nothing.
class Storage {
 public:
  static constexpr int kSlots = 8;  // the filter holds at most three at once

  Storage();
  Storage(const Storage &) = delete;
  Storage &operator=(const Storage &) = delete;

  HostIo *io() { return &handle_.io; }
  /// Borrows `bytes` under `name`; they must outlive the storage's use.
  void put(const std::string &name, const std::vector<uint8_t> &bytes);
  /// Bytes read and read() calls over every stream opened so far.
  uint64_t bytesRead() const { return bytesRead_; }
  uint64_t reads() const { return reads_; }
  void resetCounts() { bytesRead_ = reads_ = 0; }
  void addCounts(const Stream &s) {
    bytesRead_ += s.bytesRead;
    reads_ += s.reads;
  }

  /// Opens `name` or returns null (used by the floor, as the filter does).
  HostIo *open(const char *name);

 private:
  static int32_t Open(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags);
  static int32_t CloseStream(HostIo *self);

  struct Handle {
    HostIo io;  // first member: handles are cast back to the record
    Storage *owner;
  } handle_;
  struct Named {
    std::string name;
    const std::vector<uint8_t> *bytes;
  };
  std::vector<Named> named_;
  Stream slots_[kSlots];
  uint64_t bytesRead_ = 0, reads_ = 0;
};

/// Output calls as the counting routines saw them. Each routine bumps one
/// counter, so the floor's indirect calls cost what the filter's do.
struct Counts {
  uint64_t total = 0;
  uint64_t sectionBreaks = 0;
  bool ended = false;  // break kind 2 seen
};

/// The counters of this thread's counting routines.
Counts &ThreadCounts();

/// VwLocalUp, every routine the filter calls set to a counting routine, and
/// VwSetUser. OutBreak answers 1 to section breaks (each section is read on
/// its own, as sddconv does) and 0 to everything else.
void InstallCountingRoutines(FilterProc *proc);

/// One counting routine shaped as OutChar, for the floor's indirect calls.
using CharRoutine = int32_t (*)(uint32_t, uint32_t, uint32_t);
CharRoutine CountingCharRoutine();

/// Opens the document in `storage` and reads every section to the end of
/// the model as a host does: VwStreamOpen, then VwStreamSection and
/// VwStreamRead until break kind 2, then VwStreamClose. Returns the open's
/// status (0 when the whole document was read). Stops after `maxSections`.
int32_t ConvertDocument(HostIo *storage, FilterProc *proc, uint32_t maxSections);

}  // namespace sddbench
