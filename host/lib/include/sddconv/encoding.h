// SPDX-License-Identifier: Apache-2.0
// The document's character set and the conversion of its 8-bit text to
// UTF-8. The filter hands characters over unchanged; the host converts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// Used when the document names no character set the host knows.
inline constexpr const char *kFallbackEncoding = "WINDOWS-1252";

struct EncodingChoice {
  enum class Source { kDocument, kFallback, kOption };
  std::string name;              // an iconv name
  std::optional<uint16_t> word;  // the document's character-set word, when read
  Source source = Source::kFallback;
};

/// Where the character-set word of "SfxDocumentInfo" lives: the stream
/// starts with a u16 name length L, the L bytes of the name, a u16 and the
/// u8 protection flag; the word is the u16 right after the flag, at 5 + L.
namespace CharsetWordPlace {
inline constexpr size_t kNameAt = 2;     // behind the u16 name length
inline constexpr size_t kAfterName = 3;  // the u16 and the flag
inline constexpr size_t kWordBytes = 2;
/// The word's offset behind a name of `nameLength` bytes.
constexpr size_t At(uint16_t nameLength) { return kNameAt + nameLength + kAfterName; }
/// Bytes of the stream that hold the word whatever the name's length.
inline constexpr size_t kReach = At(0xFFFF) + kWordBytes;
}  // namespace CharsetWordPlace

/// The character-set word of "SfxDocumentInfo" (see CharsetWordPlace) from
/// the stream's first bytes; nullopt when they are too few to hold it. The
/// one place the host reads that stream's head.
std::optional<uint16_t> ReadCharsetWord(const std::vector<uint8_t> &info);

/// iconv name for a character-set word, or null when the word is unknown.
const char *EncodingForWord(uint16_t word);

/// The encoding to convert with: `override` when non-empty, else the one the
/// word names, else Windows-1252.
EncodingChoice ChooseEncoding(const std::optional<std::vector<uint8_t>> &info,
                              const std::string &override);

/// "WINDOWS-1252 (document character set 1)" and the like.
std::string DescribeEncoding(const EncodingChoice &choice);

/// True when iconv can convert from `name` to UTF-8.
bool EncodingUsable(const std::string &name);

/// Converts 8-bit text to UTF-8. Bytes the encoding does not define become
/// U+FFFD; the rest of the text is still converted.
class Utf8Converter {
 public:
  /// `name` must be usable (EncodingUsable); otherwise every byte above 127
  /// becomes U+FFFD.
  explicit Utf8Converter(const std::string &name);
  ~Utf8Converter();
  Utf8Converter(const Utf8Converter &) = delete;
  Utf8Converter &operator=(const Utf8Converter &) = delete;

  std::string convert(const std::string &bytes);

 private:
  void *cd_;  // iconv_t
};

/// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool IsUtf8(std::string_view text);
/// `text` with every byte that does not belong to a well-formed UTF-8
/// sequence replaced by U+FFFD: file names, which are bytes, made printable.
std::string ToValidUtf8(std::string_view text);

}  // namespace sddhost
