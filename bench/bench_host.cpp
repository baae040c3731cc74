// SPDX-License-Identifier: Apache-2.0
#include "bench_host.h"

#include <cstring>

namespace sddbench {
namespace {

// Serves borrowed byte buffers through tables of function pointers and counts the output calls
// that come back. The HostIo sits first in a Stream, so each stream callback recovers its state by
// a cast. Storage lends Streams from its slots; closing one frees the slot and adds its read
// figures to the storage's totals. The counting routines share one thread-local Counts, which
// ConvertDocument watches to learn that the model has ended.
Stream *AsStream(HostIo *io) { return reinterpret_cast<Stream *>(io); }

int32_t Close(HostIo *self) {
  AsStream(self)->inUse = false;
  return 0;
}
int32_t Read(HostIo *self, void *buffer, uint32_t count, uint32_t *got) {
  Stream *s = AsStream(self);
  // Seek accepts positions past the end, and without this test the unsigned subtraction would
  // wrap; such a read yields 0 bytes. With size 10, position 8 and count 4, avail and n are both
  // 2.
  const uint64_t avail = s->position < s->size ? s->size - s->position : 0;
  const uint32_t n = avail < count ? static_cast<uint32_t>(avail) : count;
  if (n != 0) std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  s->bytesRead += n;
  ++s->reads;
  *got = n;
  return 0;
}
int32_t Seek(HostIo *self, uint32_t mode, uint32_t position) {
  if (mode != SDD_IO_SEEK_SET) return 1;
  AsStream(self)->position = position;
  return 0;
}
int32_t Tell(HostIo *self, uint32_t *position) {
  *position = static_cast<uint32_t>(AsStream(self)->position);
  return 0;
}
int32_t GetInfo(HostIo *, uint32_t, void *) { return 0; }
int32_t NoOpen(HostIo **, uint32_t, StreamDescriptor *, uint32_t) { return 1; }
int32_t Seek64(HostIo *self, uint32_t mode, uint32_t low, uint32_t high) {
  if (mode != SDD_IO_SEEK_SET) return 1;
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and low 5
  // give 4294967301.
  AsStream(self)->position = static_cast<uint64_t>(high) << 32 | low;
  return 0;
}
int32_t Tell64(HostIo *self, int64_t *position) {
  *position = static_cast<int64_t>(AsStream(self)->position);
  return 0;
}
int32_t StorageClose(HostIo *) { return 0; }
int32_t StorageGetInfo(HostIo *, uint32_t, void *) { return 0; }

// ---------------------------------------------------------------------------
thread_local Counts tCounts;

int32_t CountChar(uint32_t, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountSpecial(uint32_t, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountBreak(uint32_t kind, uint32_t, uint32_t, uint32_t) {
  ++tCounts.total;
  if (kind == SDD_BREAK_END_OF_MODEL) tCounts.ended = true;
  if (kind != SDD_BREAK_SECTION) return 0;
  ++tCounts.sectionBreaks;
  return 1;
}
int32_t CountSection(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountHeader(const void *, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountItem(uint32_t, uint32_t, const void *, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountBegin(uint32_t, uint32_t, const void *, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountEnd(uint32_t, uint32_t, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}
int32_t CountSetting(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
  ++tCounts.total;
  return 0;
}

template <typename Fn>
SoRoutine R(Fn f) {
  // The cast drops the parameter list, so the compiler can't check that a routine fits the slot it
  // is installed in.
  return reinterpret_cast<SoRoutine>(f);
}

}  // namespace

void InitStream(Stream &s, const uint8_t *bytes, size_t size) {
  std::memset(&s.io, 0, sizeof s.io);
  s.io.close = Close;
  s.io.read = Read;
  s.io.seek = Seek;
  s.io.tell = Tell;
  s.io.getInfo = GetInfo;
  s.io.open = NoOpen;
  s.io.seek64 = Seek64;
  s.io.tell64 = Tell64;
  s.data = bytes;
  s.size = size;
  s.position = 0;
  s.bytesRead = 0;
  s.reads = 0;
  s.owner = nullptr;
  s.inUse = true;
}

Storage::Storage() {
  std::memset(&handle_.io, 0, sizeof handle_.io);
  handle_.io.close = StorageClose;
  handle_.io.getInfo = StorageGetInfo;
  handle_.io.open = Open;
  handle_.owner = this;
}

void Storage::put(const std::string &name, const std::vector<uint8_t> &bytes) {
  named_.push_back({name, &bytes});
}

HostIo *Storage::open(const char *name) {
  const Named *found = nullptr;
  // Runs to the end of the list, so of two entries with the same name the later one wins.
  for (const Named &n : named_)
    if (n.name == name) found = &n;
  if (found == nullptr) return nullptr;
  for (Stream &s : slots_) {
    if (s.inUse) continue;
    InitStream(s, found->bytes->data(), found->bytes->size());
    // Must follow InitStream, which clears the owner and installs the plain Close that reports to
    // no storage.
    s.owner = this;
    s.io.close = CloseStream;
    return &s.io;
  }
  // All slots are still open; callers get the same null as for an unknown name.
  return nullptr;
}

int32_t Storage::Open(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t) {
  if (kind != SDD_IO_OPEN_KIND_STREAM) return 1;
  Storage *self = reinterpret_cast<Handle *>(desc->parent)->owner;
  // One byte more than the field, so a name that fills it completely still ends in a terminator.
  char name[sizeof desc->name + 1];
  std::memcpy(name, desc->name, sizeof desc->name);
  name[sizeof desc->name] = '\0';
  HostIo *s = self->open(name);
  if (s == nullptr) return 1;
  *result = s;
  return 0;
}

int32_t Storage::CloseStream(HostIo *self) {
  Stream *s = AsStream(self);
  s->inUse = false;
  // Figures reach the storage only at close, so its totals lack the reads of streams still open.
  s->owner->addCounts(*s);
  return 0;
}

Counts &ThreadCounts() { return tCounts; }

void InstallCountingRoutines(FilterProc *proc) {
  void *state = nullptr;
  VwLocalUp(nullptr, &state, proc);
  VwSetSoRtn(SDD_OUT_CHAR, R(CountChar), proc);
  VwSetSoRtn(SDD_OUT_SPECIAL_CHAR, R(CountSpecial), proc);
  VwSetSoRtn(SDD_OUT_BREAK, R(CountBreak), proc);
  VwSetSoRtn(SDD_OUT_SECTION_TYPE, R(CountSection), proc);
  VwSetSoRtn(SDD_OUT_VECTOR_HEADER, R(CountHeader), proc);
  VwSetSoRtn(SDD_OUT_VECTOR_ITEM, R(CountItem), proc);
  VwSetSoRtn(SDD_OUT_BEGIN_TAG, R(CountBegin), proc);
  VwSetSoRtn(SDD_OUT_END_TAG, R(CountEnd), proc);
  VwSetSoRtn(SDD_OUT_DOCUMENT_SETTING, R(CountSetting), proc);
  VwSetSoRtn(SDD_OUT_OBJECT_SETTING, R(CountSetting), proc);
  VwSetUser(1, 2, proc);
}

CharRoutine CountingCharRoutine() { return CountChar; }

int32_t ConvertDocument(HostIo *storage, FilterProc *proc, uint32_t maxSections) {
  FileInfo info{};
  const int32_t status = VwStreamOpen(storage, 0, 0, &info, proc);
  if (status != SDD_STATUS_OK) return status;
  // The counters outlive a conversion, and a flag left set by the last one would skip the loop
  // entirely. The other counts keep adding up until the caller resets them.
  tCounts.ended = false;
  for (uint32_t n = 0; n < maxSections && !tCounts.ended; ++n) {
    // A failing section ends the loop, yet the document is still closed and the result stays
    // SDD_STATUS_OK; callers check the ended flag to detect a short read.
    if (VwStreamSection(storage, proc) != SDD_STATUS_OK) break;
    VwStreamRead(storage, proc);
  }
  VwStreamClose(storage, proc);
  return SDD_STATUS_OK;
}

}  // namespace sddbench
