// SPDX-License-Identifier: Apache-2.0
// UTF-8, the one place that reads and writes it: every renderer, the
// manifest, the catalogue and the search decode, encode and check text
// here, so that all of them take the same sequences as well-formed and put
// the same U+FFFD in place of the rest. Not installed: the library's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sddhost {

/// U+FFFD, what stands in for bytes that are not text.
inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
inline constexpr uint32_t kReplacementCodePoint = 0xFFFD;

/// One UTF-8 sequence read at a position: the code point and its length; an
/// ill-formed sequence gives ok = false and size 1 (the byte to skip).
struct Utf8Char {
  uint32_t cp;
  size_t size;
  bool ok;
};
/// Decodes the sequence at `at` (< text.size()). Overlong forms, surrogates
/// and code points past U+10FFFF are ill-formed.
Utf8Char DecodeUtf8(std::string_view text, size_t at);
/// The code point at `at`, U+FFFD for a byte that starts no well-formed
/// sequence; `at` moves behind what was read.
inline uint32_t NextCodePoint(std::string_view text, size_t &at) {
  const Utf8Char d = DecodeUtf8(text, at);
  at += d.size;
  return d.ok ? d.cp : kReplacementCodePoint;
}
/// Appends the UTF-8 form of `cp` (at most U+10FFFF).
void AppendUtf8(uint32_t cp, std::string &out);

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);
/// `text` with every byte that does not belong to a well-formed UTF-8
/// sequence replaced by U+FFFD: file names, which are bytes, made printable.
std::string ToValidUtf8(std::string_view text);
/// The 1.0 name of ToValidUtf8, kept for hosts built against it.
std::string ValidUtf8(std::string_view bytes);

}  // namespace sddhost
