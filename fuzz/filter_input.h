// SPDX-License-Identifier: Apache-2.0
// The input format of the whole-filter fuzz target, shared by the target and
// the seed generator.
//
//   config  SEP  "StarDrawDocument3"  SEP  "SfxStyleSheets"
//           SEP  "SfxDocumentInfo"  SEP  "VersionList"
//
// SEP is kSeparator; a stream whose part is missing (fewer separators) is
// absent from the storage, an empty part is an empty stream. Splitting on a
// marker rather than on stored lengths keeps the streams apart whatever the
// fuzzer inserts or deletes.
//
// Config bytes (0 past the end of the config part):
//   0  host flags: bit 0 no seek64/tell64, bit 1 getInfo 24 answers 1,
//      bit 2 storage getInfo 4 answers 1, bit 3 buffer option 1 KB,
//      bits 4-5 revisit (0 none, 1 after a section, 2 before a section),
//      bit 6 reads in chunks, bit 7 open the document a second time
//   1  chunk size (bit 6; 0 counts as 1)
//   2  the n-th seek of each stream fails (0 never)
//   3  the n-th read of each stream fails (0 never)
//   4  bits 0-1 section to revisit (0 = the first); bits 2-3 read by the
//      extended target only: bit 2 the option stays set after the first
//      open, bit 3 it is set for the second open
//   5… one byte per OutBreak call, in order; past the end kind 3 is
//      answered 1 and kind 10 with 0, as sddconv does.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sddfilter.h"
#include "testing/test_host.h"

namespace sddfuzz {

inline constexpr char kSeparator[] = "\n#sdd#\n";
inline constexpr size_t kSeparatorSize = sizeof kSeparator - 1;

struct FilterInput {
  static constexpr int kStreams = 4;
  static constexpr const char *kNames[kStreams] = {SDD_STREAM_DRAWING, SDD_STREAM_STYLES,
                                                   SDD_STREAM_INFO, SDD_STREAM_VERSIONS};
  enum class Revisit { kNone, kAfterSection, kBeforeSection };

  std::array<bool, kStreams> present{};
  std::array<sddtest::Bytes, kStreams> streams;
  sddtest::StreamOptions options;
  int32_t query4 = 0;
  uint32_t bufferKilobytes = 0;  // 0: option not set
  Revisit revisit = Revisit::kNone;
  uint32_t revisitSection = 0;
  bool reopen = false;
  enum : uint8_t { kKeepExtended = 1, kReopenExtended = 2 };
  uint8_t extendedFlags = 0;  // config byte 4, bits 2-3 (extended target)
  std::vector<uint8_t> answers;

  size_t drawSize() const { return streams[0].size(); }
  /// The host never fails a seek or read, so the filter's output is a
  /// function of the streams and answers alone.
  bool exactHost() const { return options.failSeekNumber == 0 && options.failReadNumber == 0; }

  /// The host's answer to the `index`-th OutBreak call, of kind `kind`.
  int32_t answer(uint32_t kind, size_t index) const {
    if (index >= answers.size()) return kind == SDD_BREAK_SECTION ? 1 : 0;
    const uint8_t v = answers[index];
    if (kind == SDD_BREAK_SECTION) {
      // 1 ends the section, 0 goes on, others stop; only the low 16 bits count.
      static constexpr int32_t kSection[] = {1, 0, 2, 0x10001, 0xFFFF, 0x10000, 1, 1};
      return kSection[v & 7];
    }
    // Frame ends: mostly go on; sometimes stop, with an answer whose low 16
    // bits are zero now and then.
    if ((v & 7) == 7) return 1 + (v >> 3);
    if ((v & 7) == 6) return 0x10000;
    return 0;
  }

  static FilterInput Parse(const uint8_t *data, size_t size) {
    std::vector<std::pair<size_t, size_t>> parts;  // [begin, end)
    size_t begin = 0;
    for (size_t i = 0; i + kSeparatorSize <= size && parts.size() < kStreams;) {
      if (std::memcmp(data + i, kSeparator, kSeparatorSize) == 0) {
        parts.emplace_back(begin, i);
        i += kSeparatorSize;
        begin = i;
      } else {
        ++i;
      }
    }
    parts.emplace_back(begin, size);

    FilterInput in;
    const uint8_t *cfg = data + parts[0].first;
    const size_t cfgSize = parts[0].second - parts[0].first;
    auto c = [&](size_t i) -> uint8_t { return i < cfgSize ? cfg[i] : 0; };
    const uint8_t flags = c(0);
    in.options.with64 = (flags & 1) == 0;
    in.options.query24 = (flags & 2) ? 1 : 0;
    in.query4 = (flags & 4) ? 1 : 0;
    in.bufferKilobytes = (flags & 8) ? 1 : 0;
    const int revisit = (flags >> 4) & 3;
    in.revisit = revisit == 1   ? Revisit::kAfterSection
                 : revisit == 2 ? Revisit::kBeforeSection
                                : Revisit::kNone;
    if (flags & 64) in.options.chunk = c(1) == 0 ? 1 : c(1);
    in.reopen = (flags & 128) != 0;
    in.options.failSeekNumber = c(2);
    in.options.failReadNumber = c(3);
    in.revisitSection = c(4) % 4;
    in.extendedFlags = static_cast<uint8_t>((c(4) >> 2) & 3);
    if (cfgSize > 5) in.answers.assign(cfg + 5, cfg + cfgSize);
    for (size_t p = 1; p < parts.size(); ++p) {
      in.present[p - 1] = true;
      in.streams[p - 1].assign(data + parts[p].first, data + parts[p].second);
    }
    return in;
  }

  /// The input that Parse turns back into these streams; `config` is the
  /// config part. Absent streams must come last.
  static sddtest::Bytes Serialize(const sddtest::Bytes &config,
                                  const std::vector<const sddtest::Bytes *> &streams) {
    sddtest::Bytes out = config;
    for (const sddtest::Bytes *s : streams) {
      out.insert(out.end(), kSeparator, kSeparator + kSeparatorSize);
      out.insert(out.end(), s->begin(), s->end());
    }
    return out;
  }
};

}  // namespace sddfuzz
