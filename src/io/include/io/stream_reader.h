// SPDX-License-Identifier: Apache-2.0
// Buffered little-endian reader over one host stream.
//
// End of data: a byte or 16-bit read past the end yields kEndU16 (0xFFFF), a
// 32-bit read kEndU32 (0xFFFFFFFF). Stored values that happen to equal them
// read the same; callers treat the two alike. Each fill that finds no data
// bumps endHits(), so a loop can tell that it ran into the end of the stream
// (see EndWatch) without testing individual reads.
#pragma once

#include <cstdint>

#include "sddfilter.h"

inline constexpr uint16_t kEndU16 = 0xFFFF;
inline constexpr uint32_t kEndU32 = 0xFFFFFFFFu;

/// Buffer size when the host's option 112 is absent or unusable.
inline constexpr uint32_t kDefaultBufferBytes = 2048;
/// Host option that gives the buffer size in kilobytes.
inline constexpr uint32_t kBufferSizeOption = 112;

struct StreamReader {
  int32_t remaining;    // bytes of the buffer not handed out yet
  uint32_t loaded;      // bytes placed in the buffer by the last fill
  int64_t bufferStart;  // stream position of buffer[0]
  const uint8_t *cursor;
  HostIo *io;
  void *allocBase;  // this record's own allocation
  uint8_t *buffer;
  uint32_t capacity;
  uint32_t endHits;  // fills that found the end of the data
};

/// Creates an empty reader over `io` with a buffer of option 112 kilobytes
/// (2048 bytes when the option is absent, 0, or too large). Returns null when
/// memory runs out; `io` is never closed here.
StreamReader *CreateReader(HostIo *io);

/// Frees the buffer and the record; returns the reader's handle, unclosed.
HostIo *DestroyReader(StreamReader *reader);

/// DestroyReader, then the handle's own close.
void CloseReader(StreamReader *reader);

/// Loads the next buffer from the host and returns its first byte, or kEndU16
/// when the host delivers nothing (a failed seek or read counts as nothing).
uint16_t Refill(StreamReader &r);

/// Moves to the absolute position `target`. Inside what the last fill loaded
/// only the cursor moves; otherwise the buffer is emptied and the host seeks.
/// Returns 0, or -1 when the host seek failed (the reader then stands at the
/// target, empty, and the next read tries to fill from there).
int32_t SeekTo(StreamReader &r, uint32_t target);

/// Copies up to `n` bytes from stream position `at` into `out` without
/// moving the reader: from its buffer when they are all there, else
/// straight from the host (the next fill seeks back, as every fill checks
/// the host's position). Returns the bytes copied; fewer at the end of the
/// stream or when the host fails.
uint32_t PeekAt(StreamReader &r, uint32_t at, uint8_t *out, uint32_t n);

/// Position of the next byte (low 32 bits).
inline uint32_t Tell(const StreamReader &r) {
  return static_cast<uint32_t>(r.bufferStart + r.loaded - r.remaining);
}

/// Next byte, or kEndU16 past the end. The common path is one decrement,
/// one compare and one load.
inline uint16_t ReadU8(StreamReader &r) {
  if (--r.remaining >= 0) return *r.cursor++;
  return Refill(r);
}

/// Little-endian u16; kEndU16 when either byte lies past the end.
inline uint16_t ReadU16(StreamReader &r) {
  // Both bytes buffered: what two ReadU8 calls would do, tested once.
  if (r.remaining >= 2) {
    const uint8_t *p = r.cursor;
    r.cursor = p + 2;
    r.remaining -= 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  const uint32_t lo = ReadU8(r);
  const uint32_t hi = ReadU8(r);
  if (hi == kEndU16) return kEndU16;
  // A missing low byte is taken as all ones, so it sets every bit.
  const uint32_t loBits = lo == kEndU16 ? 0xFFFFFFFFu : lo;
  return static_cast<uint16_t>((hi << 8) | loBits);
}

/// Little-endian u32; kEndU32 when the last byte lies past the end. An
/// earlier missing byte sets every bit from its own place upwards.
inline uint32_t ReadU32(StreamReader &r) {
  // All four bytes buffered: what four ReadU8 calls would do, tested once.
  if (r.remaining >= 4) {
    const uint8_t *p = r.cursor;
    r.cursor = p + 4;
    r.remaining -= 4;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
  }
  uint32_t v = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t b = ReadU8(r);
    if (b == kEndU16) {
      if (shift == 24) return kEndU32;
      v |= 0xFFFFFFFFu << shift;
    } else {
      v |= b << shift;
    }
  }
  return v;
}

/// SeekTo(Tell + count), 32-bit arithmetic: a negative count moves back.
/// Returns 0, or -1 when the host seek failed.
inline int32_t Skip(StreamReader &r, int32_t count) {
  // Forwards to a byte the last fill loaded: only the cursor moves, as in
  // SeekTo. Taken only while every buffered position fits in 32 bits, where
  // Tell + count cannot wrap.
  if (count >= 0 && count < r.remaining && r.bufferStart >= 0 &&
      r.bufferStart + r.loaded <= 0xFFFFFFFFll) {
    r.cursor += count;
    r.remaining -= count;
    return 0;
  }
  return SeekTo(r, Tell(r) + static_cast<uint32_t>(count));
}

namespace sdd {

/// Remembers the reader's end-of-data count at construction; hit() tells
/// whether any read since then ran past the end of the stream. Loops over
/// stream content stop on it, so a count read at the end (65535) never
/// drives 65535 refill attempts. A later seek back into the stream does not
/// clear it.
class EndWatch {
 public:
  explicit EndWatch(const StreamReader &r) : r_(r), mark_(r.endHits) {}
  bool hit() const { return r_.endHits != mark_; }

 private:
  const StreamReader &r_;
  uint32_t mark_;
};

}  // namespace sdd
