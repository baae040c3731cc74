// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the buffered stream reader alone, against a model of the
// stream it reads.
//
// Input: 6 bytes of host behaviour (64-bit operations, query 24, buffer size
// option, read chunk size, the seek and read to fail), a u16 stream length,
// the stream bytes, then one operation per byte (with its argument bytes).
// Every value the reader hands out is compared with the stream bytes at the
// position Tell reported before the read; with a host that never fails the
// end-of-data values must appear exactly at and past the end. The host calls
// per operation are bounded: at most one fill per byte read, and a fill is at
// most getInfo, tell, seek and read.
#include <cstring>

#include "fuzz_check.h"
#include "io/stream_reader.h"
#include "sddutil.h"
#include "testing/test_host.h"

namespace {

using sddfuzz::Decisions;
using sddfuzz::kHostCallsPerFill;
using sddtest::Bytes;
using sddtest::MemStream;
using sddtest::StreamOptions;

// Operations per input; keeps one run short whatever the input length.
constexpr int kMaxOperations = 4096;

struct Model {
  const Bytes &data;
  bool exact;  // the host never fails, so the reader must be exact

  // The byte at a 32-bit position, or kEndU16 past the end.
  uint16_t at(uint32_t pos) const { return pos < data.size() ? data[pos] : kEndU16; }
};

int HostCalls(const MemStream &s) { return s.counts.total(); }

// One byte read: either the stream's byte at the old position (and Tell moves
// on by one) or the end-of-data value (and Tell stays).
void CheckByte(const Model &m, uint32_t before, uint16_t got, uint32_t after) {
  if (got == kEndU16) {
    FUZZ_CHECK(after == before, "end of data moved Tell from %u to %u", before, after);
    if (m.exact) FUZZ_CHECK(before >= m.data.size(), "end of data at %u inside the stream", before);
    return;
  }
  FUZZ_CHECK(got == m.at(before), "byte at %u: got %u, stream holds %u", before, got, m.at(before));
  FUZZ_CHECK(after == before + 1, "Tell moved from %u to %u after one byte", before, after);
}

// Little-endian composition with the end-of-data rule of ReadU16/ReadU32.
uint32_t Compose(const Model &m, uint32_t pos, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) {
    const uint16_t b = m.at(pos + static_cast<uint32_t>(i));
    if (b == kEndU16) {
      if (i == width - 1) return width == 2 ? kEndU16 : kEndU32;
      v |= 0xFFFFFFFFu << (8 * i);
    } else {
      v |= static_cast<uint32_t>(b) << (8 * i);
    }
  }
  return width == 2 ? (v & 0xFFFFu) : v;
}

void CheckWide(const Model &m, uint32_t before, uint32_t got, uint32_t after, int width) {
  const uint32_t moved = after - before;
  FUZZ_CHECK(moved <= static_cast<uint32_t>(width), "a %d-byte read moved Tell by %u", width,
             moved);
  if (!m.exact) return;
  FUZZ_CHECK(got == Compose(m, before, width), "%d-byte value at %u: got %#x, expected %#x", width,
             before, got, Compose(m, before, width));
  const uint32_t inside =
      before >= m.data.size() ? 0 : std::min<uint64_t>(width, m.data.size() - before);
  FUZZ_CHECK(moved == inside, "a %d-byte read at %u moved Tell by %u, expected %u", width, before,
             moved, inside);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size) {
  Decisions d(input, size);
  const uint8_t flags = d.u8();
  StreamOptions opt;
  opt.with64 = (flags & 1) != 0;
  opt.query24 = (flags & 2) ? 1 : 0;
  opt.failAllSeeks = (flags & 4) != 0;
  const uint32_t option = (flags >> 3) & 3;  // 0: none, else 1, 2 or 0 KB
  opt.chunk = d.u8();
  opt.failSeekNumber = d.u8();
  opt.failReadNumber = d.u8();
  const uint16_t length = d.u16();
  size_t got = 0;
  const uint8_t *bytes = d.take(length, &got);
  Bytes data(bytes, bytes + got);
  const Model model{data, !opt.failAllSeeks && opt.failSeekNumber == 0 && opt.failReadNumber == 0};

  if (option != 0) {
    const uint32_t kb = option == 3 ? 0 : option;
    UTSetGlobalOption(kBufferSizeOption, &kb, sizeof kb);
  }
  MemStream stream(data, opt);
  StreamReader *r = CreateReader(stream.io());
  UTClearGlobalOption(kBufferSizeOption);
  FUZZ_CHECK(r != nullptr, "no reader");
  const uint32_t expectCapacity = option == 1 ? 1024 : kDefaultBufferBytes;
  FUZZ_CHECK(r->capacity == expectCapacity, "capacity %u, expected %u", r->capacity,
             expectCapacity);
  FUZZ_CHECK(Tell(*r) == 0 && HostCalls(stream) == 0, "a fresh reader is not empty at 0");

  for (int op = 0; op < kMaxOperations && !d.empty(); ++op) {
    const uint8_t code = d.u8();
    const uint32_t before = Tell(*r);
    const int callsBefore = HostCalls(stream);
    int maxCalls = 0;
    switch (code % 10) {
      case 0:
      case 1: {
        const uint16_t v = ReadU8(*r);
        CheckByte(model, before, v, Tell(*r));
        maxCalls = kHostCallsPerFill;
        break;
      }
      case 2: {
        const uint16_t v = ReadU16(*r);
        CheckWide(model, before, v, Tell(*r), 2);
        maxCalls = 2 * kHostCallsPerFill;
        break;
      }
      case 3: {
        const uint32_t v = ReadU32(*r);
        CheckWide(model, before, v, Tell(*r), 4);
        maxCalls = 4 * kHostCallsPerFill;
        break;
      }
      case 4: {  // a seek near the data, where buffers begin and end
        const uint32_t target = d.u16();
        const int32_t status = SeekTo(*r, target);
        FUZZ_CHECK(Tell(*r) == target, "SeekTo %u left Tell at %u", target, Tell(*r));
        if (model.exact) FUZZ_CHECK(status == 0, "SeekTo %u failed on a sound host", target);
        maxCalls = 1;
        break;
      }
      case 5: {  // anywhere in 32 bits, past 2^31 too
        const uint32_t target = d.u32();
        SeekTo(*r, target);
        FUZZ_CHECK(Tell(*r) == target, "SeekTo %u left Tell at %u", target, Tell(*r));
        maxCalls = 1;
        break;
      }
      case 6: {
        const auto count = static_cast<int16_t>(d.u16());
        Skip(*r, count);
        const uint32_t want = before + static_cast<uint32_t>(static_cast<int32_t>(count));
        FUZZ_CHECK(Tell(*r) == want, "Skip %d from %u left Tell at %u", count, before, Tell(*r));
        maxCalls = 1;
        break;
      }
      case 7: {  // a fill called directly starts behind what was loaded
        const auto next = static_cast<uint32_t>(r->bufferStart + r->loaded);
        const uint16_t v = Refill(*r);
        CheckByte(model, next, v, Tell(*r));
        maxCalls = kHostCallsPerFill;
        break;
      }
      case 8: {  // a skip over any 32-bit distance, wrapping around too
        const auto count = static_cast<int32_t>(d.u32());
        Skip(*r, count);
        const uint32_t want = before + static_cast<uint32_t>(count);
        FUZZ_CHECK(Tell(*r) == want, "Skip %d from %u left Tell at %u", count, before, Tell(*r));
        maxCalls = 1;
        break;
      }
      default: {  // a seek inside what the last fill loaded costs no host call
        if (r->loaded == 0) break;
        const auto target = static_cast<uint32_t>(r->bufferStart + d.u16() % r->loaded);
        SeekTo(*r, target);
        FUZZ_CHECK(Tell(*r) == target, "SeekTo %u inside the buffer left Tell at %u", target,
                   Tell(*r));
        maxCalls = 0;
        break;
      }
    }
    const int calls = HostCalls(stream) - callsBefore;
    FUZZ_CHECK(calls <= maxCalls, "operation %u made %d host calls, at most %d allowed", code % 10,
               calls, maxCalls);
    FUZZ_CHECK(r->remaining >= 0 && static_cast<uint32_t>(r->remaining) <= r->loaded &&
                   r->loaded <= r->capacity,
               "buffer state remaining=%d loaded=%u capacity=%u", r->remaining, r->loaded,
               r->capacity);
  }
  CloseReader(r);
  FUZZ_CHECK(stream.closed && stream.counts.closes == 1, "CloseReader did not close the stream");
  return 0;
}
