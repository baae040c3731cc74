// SPDX-License-Identifier: Apache-2.0
// The character set a document's text was converted from. The filter hands
// characters over unchanged; the library converts them to UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sddhost {

/// Used when the document names no character set the host knows.
inline constexpr const char *kFallbackEncoding = "WINDOWS-1252";

struct EncodingChoice {
  enum class Source { kDocument, kFallback, kOption };
  std::string name;              // an iconv name
  std::optional<uint16_t> word;  // the document's character-set word, when read
  Source source = Source::kFallback;
};

/// "WINDOWS-1252 (document character set 1)" and the like.
std::string DescribeEncoding(const EncodingChoice &choice);

/// True when iconv can convert from `name` to UTF-8.
bool EncodingUsable(const std::string &name);

}  // namespace sddhost
