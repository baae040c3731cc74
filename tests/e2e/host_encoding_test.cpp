// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sddconv/encoding.h>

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

TEST(Utf8Converter, UnknownEncodingKeepsAscii) {
  EXPECT_FALSE(EncodingUsable("NO-SUCH-ENCODING"));
  EXPECT_TRUE(EncodingUsable("MACINTOSH"));
  Utf8Converter conv("NO-SUCH-ENCODING");
  EXPECT_EQ(conv.convert("ab\xE4"), "ab\xEF\xBF\xBD");
}

}  // namespace
