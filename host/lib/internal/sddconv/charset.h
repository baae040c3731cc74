// SPDX-License-Identifier: Apache-2.0
// Where a document names its character set, and the conversion of its 8-bit
// text to UTF-8. Not installed: the library converts before a host sees text.
#pragma once

#include <sddconv/encoding.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sddhost {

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

/// Converts 8-bit text to UTF-8. Bytes the encoding does not define become
/// U+FFFD; the rest of the text is still converted. A character set whose
/// every byte iconv converts alone, with no state and nothing held back,
/// goes through a 256-entry table made with iconv once per process; UTF-8
/// that is well formed is taken as it is; any other through iconv itself.
class Utf8Converter {
 public:
  /// `name` must be usable (EncodingUsable); otherwise every byte above 127
  /// becomes U+FFFD.
  explicit Utf8Converter(const std::string &name);
  ~Utf8Converter();
  Utf8Converter(const Utf8Converter &) = delete;
  Utf8Converter &operator=(const Utf8Converter &) = delete;

  std::string convert(const std::string &bytes);
  /// The same, in place: text that reads the same is left alone.
  void convertInPlace(std::string &bytes);
  /// True when text of bytes below 0x80 alone reads the same in UTF-8
  /// (convertInPlace leaves it alone).
  bool keepsAscii() const;

  struct ByteTable;

 private:
  std::string convertWithIconv(const std::string &bytes);

  const ByteTable *table_ = nullptr;  // owned by the process-wide cache
  bool utf8_ = false;
  void *cd_;  // iconv_t, when there is no table
};

}  // namespace sddhost
