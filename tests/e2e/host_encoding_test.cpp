// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <iconv.h>
#include <sddconv/charset.h>
#include <sddconv/encoding.h>
#include <sddconv/utf8.h>

#include <cerrno>

using namespace sddhost;

namespace {

std::vector<uint8_t> InfoHead(const std::string &name, uint16_t word) {
  std::vector<uint8_t> b;
  b.reserve(name.size() + 7);
  b.push_back(static_cast<uint8_t>(name.size()));
  b.push_back(static_cast<uint8_t>(name.size() >> 8));
  for (char ch : name) b.push_back(static_cast<uint8_t>(ch));
  for (uint8_t v : {0x0B, 0x00, 0x00}) b.push_back(v);  // u16, protection byte
  b.push_back(static_cast<uint8_t>(word));
  b.push_back(static_cast<uint8_t>(word >> 8));
  return b;
}

TEST(CharsetWord, SitsRightAfterTheProtectionByte) {
  EXPECT_EQ(ReadCharsetWord(InfoHead("SfxDocumentInfo", 1)), 1);
  EXPECT_EQ(ReadCharsetWord(InfoHead("", 12)), 12);
  EXPECT_EQ(ReadCharsetWord(InfoHead(std::string(300, 'n'), 0x1234)), 0x1234);
  // the longest name: the host reads exactly as far as the word can lie
  const std::vector<uint8_t> longest = InfoHead(std::string(0xFFFF, 'n'), 2);
  EXPECT_EQ(longest.size(), CharsetWordPlace::kReach);
  EXPECT_EQ(ReadCharsetWord(longest), 2);
  std::vector<uint8_t> cut = InfoHead("SfxDocumentInfo", 1);
  cut.pop_back();
  EXPECT_EQ(ReadCharsetWord(cut), std::nullopt);
  EXPECT_EQ(ReadCharsetWord({}), std::nullopt);
  EXPECT_EQ(ReadCharsetWord({0xFF, 0xFF, 1, 2, 3}), std::nullopt);  // name longer than the stream
}

TEST(CharsetWord, NamesTheEncodingsSeenInRealFiles) {
  EXPECT_STREQ(EncodingForWord(1), "WINDOWS-1252");
  EXPECT_STREQ(EncodingForWord(2), "MACINTOSH");
  EXPECT_STREQ(EncodingForWord(12), "ISO-8859-1");
  for (uint16_t w : {0, 3, 11, 13, 0xFFFF}) EXPECT_EQ(EncodingForWord(w), nullptr) << w;
}

TEST(ChooseEncoding, OptionThenDocumentThenFallback) {
  const auto mac = InfoHead("x", 2);
  EncodingChoice c = ChooseEncoding(mac, "");
  EXPECT_EQ(c.name, "MACINTOSH");
  EXPECT_EQ(c.source, EncodingChoice::Source::kDocument);
  c = ChooseEncoding(mac, "ISO-8859-15");
  EXPECT_EQ(c.name, "ISO-8859-15");
  EXPECT_EQ(c.source, EncodingChoice::Source::kOption);
  EXPECT_EQ(c.word, 2);
  c = ChooseEncoding(InfoHead("x", 99), "");
  EXPECT_EQ(c.name, "WINDOWS-1252");
  EXPECT_EQ(c.source, EncodingChoice::Source::kFallback);
  c = ChooseEncoding(std::nullopt, "");
  EXPECT_EQ(c.name, "WINDOWS-1252");
  EXPECT_EQ(c.word, std::nullopt);
  EXPECT_EQ(DescribeEncoding(c),
            "WINDOWS-1252 (fallback; document character set not stored unknown)");
}

TEST(Utf8Converter, ConvertsEachEncodingAndReplacesUndefinedBytes) {
  struct Case {
    const char *encoding;
    std::string in, out;
  } cases[] = {
      {"WINDOWS-1252", "\x80\xE4\xDF", "\xE2\x82\xAC\xC3\xA4\xC3\x9F"},
      {"WINDOWS-1252", "a\x81z", "a\xEF\xBF\xBDz"},  // 0x81 is not defined there
      {"MACINTOSH", "\x8A\x9A\xA7", "\xC3\xA4\xC3\xB6\xC3\x9F"},
      {"ISO-8859-1", "\xE9\x80", "\xC3\xA9\xC2\x80"},
      {"WINDOWS-1252", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"WINDOWS-1252", "", ""},
  };
  for (const Case &c : cases) {
    Utf8Converter conv(c.encoding);
    EXPECT_EQ(conv.convert(c.in), c.out) << c.encoding << " " << c.in;
  }
  // long text crosses the converter's chunks
  Utf8Converter conv("WINDOWS-1252");
  std::string want;
  for (int i = 0; i < 3000; ++i) want += "\xE2\x82\xAC";
  EXPECT_EQ(conv.convert(std::string(3000, '\x80')), want);
}

// iconv over the whole text in 1 KiB pieces of output, each byte it does
// not take replaced, as the converter did before it had tables: what every
// character set must still give.
std::string IconvWhole(const char *encoding, const std::string &bytes) {
  iconv_t cd = iconv_open("UTF-8", encoding);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out;
  char *in = const_cast<char *>(bytes.data());
  size_t inLeft = bytes.size();
  char chunk[1024];
  while (inLeft > 0) {
    char *o = chunk;
    size_t oLeft = sizeof chunk;
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(chunk, static_cast<size_t>(o - chunk));
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    out += "\xEF\xBF\xBD";
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  char *o = chunk;
  size_t oLeft = sizeof chunk;
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(chunk, static_cast<size_t>(o - chunk));
  iconv_close(cd);
  return out;
}

TEST(Utf8Converter, EveryPairOfBytesReadsAsIconvReadsTheWholeRun) {
  // single-byte sets (taken through a table), sets that combine a letter
  // with the mark after it, multi-byte and stateful ones (through iconv)
  std::string pairs;
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) {
      pairs.push_back(static_cast<char>(a));
      pairs.push_back(static_cast<char>(b));
    }
  for (const char *encoding :
       {"WINDOWS-1252", "MACINTOSH", "ISO-8859-1", "KOI8-R", "CP437", "IBM037", "CP1255", "CP1258",
        "TCVN5712-1", "TSCII", "UTF-8", "UTF-7", "UTF-16", "SHIFT_JIS", "ISO-2022-JP", "IBM930"}) {
    Utf8Converter conv(encoding);
    EXPECT_TRUE(conv.convert(pairs) == IconvWhole(encoding, pairs)) << encoding;
  }
  // well-formed UTF-8 is taken as it is
  const std::string utf8 = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBFz";
  for (const char *name : {"UTF-8", "utf8"}) {
    Utf8Converter conv(name);
    EXPECT_EQ(conv.convert(utf8), IconvWhole("UTF-8", utf8)) << name;
  }
}

// Text is looked at a word at a time to find what stays as it is: one byte
// above 0x7F at any place of any length, in place or copied, is converted.
TEST(Utf8Converter, OneHighByteAnywhereIsConverted) {
  Utf8Converter conv("WINDOWS-1252");
  for (size_t length = 1; length <= 19; ++length)
    for (size_t at = 0; at < length; ++at) {
      std::string bytes(length, 'a');
      bytes[at] = static_cast<char>(0xE4);
      std::string want(length - 1, 'a');
      want.insert(at, "\xC3\xA4");
      EXPECT_EQ(conv.convert(bytes), want) << length << " " << at;
      conv.convertInPlace(bytes);
      EXPECT_EQ(bytes, want) << length << " " << at;
    }
  std::string ascii(17, 'b');
  conv.convertInPlace(ascii);
  EXPECT_EQ(ascii, std::string(17, 'b'));
}

TEST(Utf8Converter, UnknownEncodingKeepsAscii) {
  EXPECT_FALSE(EncodingUsable("NO-SUCH-ENCODING"));
  EXPECT_TRUE(EncodingUsable("MACINTOSH"));
  Utf8Converter conv("NO-SUCH-ENCODING");
  EXPECT_EQ(conv.convert("ab\xE4"), "ab\xEF\xBF\xBD");
}

}  // namespace

// The one UTF-8 reader every renderer, the manifest and the catalogue use:
// what it takes as well-formed decides where U+FFFD shows in all of them.
TEST(Utf8, DecodesWellFormedSequencesAndRefusesTheRestByteByByte) {
  struct Case {
    std::string bytes;
    uint32_t cp;  // of the first sequence; 0 when ill-formed
    size_t size;
    bool ok;
  } cases[] = {
      {"A", 'A', 1, true},
      {"\xC3\xA4", 0xE4, 2, true},
      {"\xE2\x82\xAC", 0x20AC, 3, true},
      {"\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"\xEF\xBF\xBD", 0xFFFD, 3, true},
      {"\xC0\x80", 0, 1, false},          // overlong NUL
      {"\xC1\xBF", 0, 1, false},          // overlong
      {"\xE0\x80\xAF", 0, 1, false},      // overlong '/'
      {"\xF0\x80\x80\xAF", 0, 1, false},  // overlong '/'
      {"\xED\xA0\x80", 0, 1, false},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 1, false},  // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 1, false},
      {"\x80", 0, 1, false},          // a continuation byte alone
      {"\xE2\x82", 0, 1, false},      // cut short
      {"\xE2\x28\xAC", 0, 1, false},  // a continuation missing
      {"\xFF", 0, 1, false},
  };
  for (const Case &c : cases) {
    const Utf8Char d = DecodeUtf8(c.bytes, 0);
    EXPECT_EQ(d.ok, c.ok) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.size, c.size) << testing::PrintToString(c.bytes);
    if (c.ok) {
      EXPECT_EQ(d.cp, c.cp) << testing::PrintToString(c.bytes);
    }
    EXPECT_EQ(IsUtf8(c.bytes), c.ok && c.size == c.bytes.size()) << testing::PrintToString(c.bytes);
    size_t at = 0;
    EXPECT_EQ(NextCodePoint(c.bytes, at), c.ok ? c.cp : kReplacementCodePoint);
    EXPECT_EQ(at, c.size);
    if (c.ok) {
      std::string again;
      AppendUtf8(c.cp, again);
      EXPECT_EQ(again, c.bytes);
    }
  }
}

TEST(Utf8, ToValidUtf8PutsOneReplacementPerByteThatStartsNoSequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"K\xC3\xB6ln", "K\xC3\xB6ln"},
      {"a\xE9z", "a\xEF\xBF\xBDz"},              // a Latin-1 name
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short: each byte
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {std::string("nul\0x", 5), std::string("nul\0x", 5)},  // NUL is a character
      {"\xC3\xA4\xC3", "\xC3\xA4\xEF\xBF\xBD"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ToValidUtf8(c.in), c.out) << testing::PrintToString(c.in);
    EXPECT_TRUE(IsUtf8(ToValidUtf8(c.in)));
    EXPECT_EQ(IsUtf8(c.in), c.in == c.out) << testing::PrintToString(c.in);
  }
}
