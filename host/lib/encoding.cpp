// SPDX-License-Identifier: Apache-2.0
#include <iconv.h>
#include <sddconv/charset.h>
#include <sddconv/utf8.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace sddhost {
namespace {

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

// What each byte becomes in UTF-8, as iconv converts it alone.
struct Utf8Converter::ByteTable {
  // longest UTF-8 a byte may become here; a character set with longer ones
  // goes through iconv
  static constexpr size_t kMaxBytes = 8;
  uint8_t length[256];
  char utf8[256][kMaxBytes];
  bool asciiKept = false;  // every byte below 0x80 stays itself
};

namespace {

using ByteTable = Utf8Converter::ByteTable;

void Put(ByteTable &t, unsigned byte, const char *utf8, size_t n) {
  t.length[byte] = static_cast<uint8_t>(n);
  std::memcpy(t.utf8[byte], utf8, n);
}

// The table of a character set iconv cannot open: ASCII kept, the rest
// U+FFFD, as the converter has always done.
std::unique_ptr<ByteTable> AsciiTable() {
  auto t = std::make_unique<ByteTable>();
  for (unsigned b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (b < 0x80)
      Put(*t, b, &c, 1);
    else
      Put(*t, b, kReplacementUtf8.data(), kReplacementUtf8.size());
  }
  return t;
}

// Each byte through iconv alone. Null when the character set is not one
// byte per character without state: a byte that is only the start of a
// character (EINVAL), or one iconv holds back (nothing out before the
// flush: a base letter that may combine with the next, a shift byte), would
// read differently in a run than alone.
std::unique_ptr<ByteTable> TableFromIconv(iconv_t cd) {
  auto t = std::make_unique<ByteTable>();
  for (unsigned b = 0; b < 256; ++b) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char byte = static_cast<char>(b);
    char *in = &byte;
    size_t inLeft = 1;
    char out[ByteTable::kMaxBytes];
    char *o = out;
    size_t oLeft = sizeof out;
    if (iconv(cd, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1)) {
      if (errno != EILSEQ) return nullptr;
      Put(*t, b, kReplacementUtf8.data(), kReplacementUtf8.size());  // what a run gets for it too
      continue;
    }
    const size_t n = static_cast<size_t>(o - out);
    if (inLeft != 0 || n == 0) return nullptr;
    char *f = o;
    if (iconv(cd, nullptr, nullptr, &f, &oLeft) == static_cast<size_t>(-1) || f != o)
      return nullptr;
    Put(*t, b, out, n);
  }
  return t;
}

// The whole run through iconv, each byte it does not take replaced.
std::string IconvRun(iconv_t cd, const std::string &bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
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
    out += kReplacementUtf8;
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

bool AllAscii(const std::string &bytes) {
  // eight bytes at a time: every paragraph of a document passes here
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + i, sizeof w);
    any |= w;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080u) == 0;
}

// Text that reads the same in UTF-8 (most text, in every set the host picks).
bool KeptAsIs(const ByteTable &t, const std::string &bytes) {
  return t.asciiKept && AllAscii(bytes);
}

std::string TableRun(const ByteTable &t, const std::string &bytes) {
  if (KeptAsIs(t, bytes)) return bytes;
  size_t size = 0;
  for (const char c : bytes) size += t.length[static_cast<unsigned char>(c)];
  // each entry copied whole, then cut to size: a document's paragraphs are
  // kept as they come out
  std::string out(size + ByteTable::kMaxBytes, '\0');
  char *o = out.data();
  for (const char c : bytes) {
    const unsigned b = static_cast<unsigned char>(c);
    std::memcpy(o, t.utf8[b], ByteTable::kMaxBytes);
    o += t.length[b];
  }
  out.resize(size);
  return out;
}

void MarkAsciiKept(ByteTable &t) {
  t.asciiKept = true;
  for (unsigned b = 0; b < 0x80; ++b)
    if (t.length[b] != 1 || static_cast<unsigned char>(t.utf8[b][0]) != b) t.asciiKept = false;
}

// Whether every pair of bytes reads through the table as iconv reads it in
// one run: a byte may pass alone and still change how the next one reads.
// The character sets the host picks itself are held to this by its tests,
// so only those given by name pay for it (a few milliseconds, once).
bool PairsAgree(iconv_t cd, const ByteTable &t) {
  std::string pairs;
  pairs.reserve(2 * 256 * 256);
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) {
      pairs.push_back(static_cast<char>(a));
      pairs.push_back(static_cast<char>(b));
    }
  return IconvRun(cd, pairs) == TableRun(t, pairs);
}

bool PickedByHost(const std::string &name) {
  for (const char *known : {kFallbackEncoding, "WINDOWS-1252", "MACINTOSH", "ISO-8859-1"})
    if (name == known) return true;
  return false;
}

bool NamesUtf8(const std::string &name) {
  std::string plain;
  for (const char c : name)
    if (c != '-' && c != '_') plain.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
  return plain == "UTF8";
}

// Tables by character-set name, made once per process; null for one that
// has none (iconv converts it run by run).
struct TableCache {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<ByteTable>, std::less<>> tables;
};

TableCache &Tables() {
  static TableCache cache;  // the host's, shared by every thread
  return cache;
}

const ByteTable *TableFor(const std::string &name) {
  TableCache &cache = Tables();
  std::lock_guard lock(cache.mutex);
  auto at = cache.tables.find(name);
  if (at == cache.tables.end()) {
    std::unique_ptr<ByteTable> t;
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == kNoConverter) {
      t = AsciiTable();
    } else {
      t = TableFromIconv(cd);
      if (t && !PickedByHost(name) && !PairsAgree(cd, *t)) t.reset();
      iconv_close(cd);
    }
    if (t) MarkAsciiKept(*t);
    at = cache.tables.emplace(name, std::move(t)).first;
  }
  return at->second.get();
}

}  // namespace

Utf8Converter::Utf8Converter(const std::string &name)
    : table_(TableFor(name)), utf8_(NamesUtf8(name)), cd_(reinterpret_cast<void *>(kNoConverter)) {
  if (table_ == nullptr) cd_ = reinterpret_cast<void *>(iconv_open("UTF-8", name.c_str()));
}

Utf8Converter::~Utf8Converter() {
  if (reinterpret_cast<iconv_t>(cd_) != kNoConverter) iconv_close(reinterpret_cast<iconv_t>(cd_));
}

std::string Utf8Converter::convert(const std::string &bytes) {
  if (table_ != nullptr) return TableRun(*table_, bytes);
  if (utf8_ && IsUtf8(bytes)) return bytes;
  return convertWithIconv(bytes);
}

void Utf8Converter::convertInPlace(std::string &bytes) {
  if (table_ != nullptr && KeptAsIs(*table_, bytes)) return;
  bytes = convert(bytes);
}

bool Utf8Converter::keepsAscii() const { return table_ != nullptr && table_->asciiKept; }

std::string Utf8Converter::convertWithIconv(const std::string &bytes) {
  const iconv_t cd = reinterpret_cast<iconv_t>(cd_);
  if (cd != kNoConverter) return IconvRun(cd, bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char ch : bytes) {
    if (ch < 0x80)
      out.push_back(static_cast<char>(ch));
    else
      out += kReplacementUtf8;
  }
  return out;
}

}  // namespace sddhost
