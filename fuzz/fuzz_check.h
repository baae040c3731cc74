// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the fuzz targets: a check that aborts with a message (so
// libFuzzer and the replay runner both see a crash, in every build type),
// a cursor that hands out input bytes as decisions, and what one fill of the
// stream reader may cost the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond, ...)                                                       \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #cond); \
      std::fprintf(stderr, __VA_ARGS__);                                            \
      std::fputc('\n', stderr);                                                     \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

namespace sddfuzz {

/// Host calls one fill of the stream reader may make: getInfo, tell (or
/// tell64), seek, read. `fuzz_reader` asserts it; the filter's bound builds
/// on it.
inline constexpr int kHostCallsPerFill = 4;

/// Hands out bytes of the input; past its end every value is 0, so a short
/// input still makes a complete run.
class Decisions {
 public:
  Decisions(const uint8_t *data, size_t size) : p_(data), n_(size) {}
  uint8_t u8() { return i_ < n_ ? p_[i_++] : 0; }
  uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
  uint32_t u32() { return u16() | static_cast<uint32_t>(u16()) << 16; }
  bool empty() const { return i_ >= n_; }
  size_t left() const { return n_ - i_; }
  /// The next `n` bytes (fewer at the end), consumed.
  const uint8_t *take(size_t n, size_t *got) {
    *got = n < left() ? n : left();
    const uint8_t *p = p_ + i_;
    i_ += *got;
    return p;
  }

 private:
  const uint8_t *p_;
  size_t n_;
  size_t i_ = 0;
};

}  // namespace sddfuzz
