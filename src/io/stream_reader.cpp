// SPDX-License-Identifier: Apache-2.0
// Buffer fills and seeks of the stream reader. The byte path is inline in
// the header; everything here talks to the host.
#include "io/stream_reader.h"

#include <cstdlib>
#include <cstring>

#include "sddutil.h"

namespace {

// The reader counts buffered bytes in a signed 32-bit word, so no buffer may
// exceed INT32_MAX bytes; larger settings count as absent.
constexpr uint64_t kMaxBufferBytes = 0x7FFFFFFFu;

uint32_t BufferBytes() {
  uint32_t value[4] = {0, 0, 0, 0};
  uint32_t size = sizeof value;
  if (UTGetGlobalOption(kBufferSizeOption, value, &size) != 0) return kDefaultBufferBytes;
  const uint64_t bytes = static_cast<uint64_t>(value[0]) * 1024u;
  if (bytes == 0 || bytes > kMaxBufferBytes) return kDefaultBufferBytes;
  return static_cast<uint32_t>(bytes);
}

}  // namespace

StreamReader *CreateReader(HostIo *io) {
  const uint32_t capacity = BufferBytes();
  void *mem = std::malloc(sizeof(StreamReader));
  if (mem == nullptr) return nullptr;
  auto *r = static_cast<StreamReader *>(mem);
  r->allocBase = mem;
  r->buffer = static_cast<uint8_t *>(std::malloc(capacity));
  if (r->buffer == nullptr) {
    std::free(mem);
    return nullptr;
  }
  r->capacity = capacity;
  r->io = io;
  r->bufferStart = 0;
  r->loaded = 0;
  r->remaining = 0;
  r->cursor = r->buffer;
  r->endHits = 0;
  return r;
}

HostIo *DestroyReader(StreamReader *reader) {
  HostIo *io = reader->io;
  std::free(reader->buffer);
  std::free(reader->allocBase);
  return io;
}

void CloseReader(StreamReader *reader) {
  HostIo *io = DestroyReader(reader);
  io->close(io);
}

uint16_t Refill(StreamReader &r) {
  r.bufferStart += r.loaded;
  HostIo *io = r.io;
  int32_t seekStatus = 0;
  if (io->getInfo(io, SDD_IO_QUERY_SEEK64, nullptr) == 0 && io->seek64 != nullptr &&
      io->tell64 != nullptr) {
    int64_t hostPos = 0;
    io->tell64(io, &hostPos);
    if (hostPos != r.bufferStart) {
      const auto pos = static_cast<uint64_t>(r.bufferStart);
      seekStatus = io->seek64(io, SDD_IO_SEEK_SET, static_cast<uint32_t>(pos),
                              static_cast<uint32_t>(pos >> 32));
    }
  } else {
    uint32_t hostPos = 0;
    io->tell(io, &hostPos);
    const bool fits = r.bufferStart >= 0 && r.bufferStart <= 0xFFFFFFFFll;
    if (!fits || hostPos != static_cast<uint64_t>(r.bufferStart))
      seekStatus = io->seek(io, SDD_IO_SEEK_SET, static_cast<uint32_t>(r.bufferStart));
  }
  uint32_t got = 0;
  if (seekStatus == 0) {
    if (io->read(io, r.buffer, r.capacity, &got) != 0) got = 0;
    // A host that claims more than it was asked for filled the buffer.
    if (got > r.capacity) got = r.capacity;
  }
  r.loaded = got;
  if (got == 0) {
    r.remaining = 0;
    ++r.endHits;
    return kEndU16;
  }
  r.remaining = static_cast<int32_t>(got - 1);
  r.cursor = r.buffer + 1;
  return r.buffer[0];
}

uint32_t PeekAt(StreamReader &r, uint32_t at, uint8_t *out, uint32_t n) {
  const int64_t from = at;
  if (from >= r.bufferStart && from + n <= r.bufferStart + r.loaded) {
    std::memcpy(out, r.buffer + (from - r.bufferStart), n);
    return n;
  }
  HostIo *io = r.io;
  if (io->seek(io, SDD_IO_SEEK_SET, at) != 0) return 0;
  uint32_t done = 0;
  // Hosts may hand out less than asked; a read that gives nothing ends it.
  while (done < n) {
    uint32_t got = 0;
    if (io->read(io, out + done, n - done, &got) != 0 || got == 0) break;
    done += got > n - done ? n - done : got;
  }
  return done;
}

int32_t SeekTo(StreamReader &r, uint32_t target) {
  const int64_t t = target;
  if (t >= r.bufferStart && t < r.bufferStart + r.loaded) {
    r.remaining = static_cast<int32_t>(r.bufferStart + r.loaded - t);
    r.cursor = r.buffer + (t - r.bufferStart);
    return 0;
  }
  const int32_t status = r.io->seek(r.io, SDD_IO_SEEK_SET, target);
  r.loaded = 0;
  r.remaining = 0;
  // Widened as a signed number: the reader addresses positions below 2^31.
  r.bufferStart = static_cast<int32_t>(target);
  return status != 0 ? -1 : 0;
}
