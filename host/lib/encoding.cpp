// SPDX-License-Identifier: Apache-2.0
#include <iconv.h>
#include <sddconv/encoding.h>

#include <cerrno>

namespace sddhost {
namespace {

constexpr const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

std::optional<uint16_t> ReadCharsetWord(const std::vector<uint8_t> &info) {
  namespace Place = CharsetWordPlace;
  if (info.size() < Place::kNameAt) return std::nullopt;
  const size_t at = Place::At(static_cast<uint16_t>(info[0] | info[1] << 8));
  if (info.size() < at + Place::kWordBytes) return std::nullopt;
  return static_cast<uint16_t>(info[at] | info[at + 1] << 8);
}

const char *EncodingForWord(uint16_t word) {
  switch (word) {
    case 1:
      return "WINDOWS-1252";
    case 2:
      return "MACINTOSH";
    case 12:
      return "ISO-8859-1";
    default:
      return nullptr;
  }
}

EncodingChoice ChooseEncoding(const std::optional<std::vector<uint8_t>> &info,
                              const std::string &override) {
  EncodingChoice c;
  if (info) c.word = ReadCharsetWord(*info);
  if (!override.empty()) {
    c.name = override;
    c.source = EncodingChoice::Source::kOption;
    return c;
  }
  const char *known = c.word ? EncodingForWord(*c.word) : nullptr;
  c.name = known ? known : kFallbackEncoding;
  c.source = known ? EncodingChoice::Source::kDocument : EncodingChoice::Source::kFallback;
  return c;
}

std::string DescribeEncoding(const EncodingChoice &c) {
  const std::string word = c.word ? std::to_string(*c.word) : std::string("not stored");
  switch (c.source) {
    case EncodingChoice::Source::kDocument:
      return c.name + " (document character set " + word + ")";
    case EncodingChoice::Source::kOption:
      return c.name + " (--encoding; document character set " + word + ")";
    case EncodingChoice::Source::kFallback:
      break;
  }
  return c.name + " (fallback; document character set " + word + " unknown)";
}

bool EncodingUsable(const std::string &name) {
  iconv_t cd = iconv_open("UTF-8", name.c_str());
  if (cd == kNoConverter) return false;
  iconv_close(cd);
  return true;
}

Utf8Converter::Utf8Converter(const std::string &name)
    : cd_(reinterpret_cast<void *>(iconv_open("UTF-8", name.c_str()))) {}

Utf8Converter::~Utf8Converter() {
  if (reinterpret_cast<iconv_t>(cd_) != kNoConverter) iconv_close(reinterpret_cast<iconv_t>(cd_));
}

std::string Utf8Converter::convert(const std::string &bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  const iconv_t cd = reinterpret_cast<iconv_t>(cd_);
  if (cd == kNoConverter) {
    for (unsigned char ch : bytes) {
      if (ch < 0x80)
        out.push_back(static_cast<char>(ch));
      else
        out += kReplacement;
    }
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  char chunk[1024];
  while (inLeft > 0) {
    char *o = chunk;
    size_t oLeft = sizeof chunk;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(chunk, static_cast<size_t>(o - chunk));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: a byte the encoding does not define; replace it and go on
    out += kReplacement;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char *o = chunk;
  size_t oLeft = sizeof chunk;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(chunk, static_cast<size_t>(o - chunk));
  return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t Utf8Length(std::string_view text, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = at(i);
  if (lead < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (i + n > text.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((at(i + k) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t n = Utf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace sddhost
