// SPDX-License-Identifier: Apache-2.0
#include <sddconv/utf8.h>

namespace sddhost {

// Needs i < s.size(), since the first byte is read unchecked. Every failure returns size 1 with ok
// false, so a caller that steps by size still moves forward and tries again at the very next byte.
Utf8Char DecodeUtf8(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1, true};
  size_t n;
  uint32_t cp, min;
  // Lead bytes C0 and C1 could only begin overlong forms, and F5 upwards only values past
  // U+10FFFF, so they fall to the last branch with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {0, 1, false};
  }
  if (s.size() - i < n) return {0, 1, false};
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0, 1, false};
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below the three-byte minimum
  // 0x800, and ED A0 80 to the surrogate U+D800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 1, false};
  return {cp, n, true};
}

// Picks the shortest form by range; U+20AC, for instance, becomes E2 82 AC.
void AppendUtf8(uint32_t cp, std::string &out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // ASCII runs are most of any text: no decoding for them
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char d = DecodeUtf8(text, i);
    if (!d.ok) return false;
    i += d.size;
  }
  return true;
}

// Replaces byte by byte, not by sequence: a text ending in the cut-off E2 82 gets two
// replacements.
std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    if (d.ok)
      out.append(text.substr(i, d.size));
    else
      out += kReplacementUtf8;
    i += d.size;
  }
  return out;
}

std::string ValidUtf8(std::string_view bytes) { return ToValidUtf8(bytes); }

}  // namespace sddhost
