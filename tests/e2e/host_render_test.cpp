// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sddconv/charset.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sddhost;

namespace {

// Most of the rendering tests below share this document, and their expected strings spell out its
// values, so a change here must be carried into the text, JSON, SVG and info tests. The second
// section is left empty on purpose: it shows what each renderer writes when there is neither a
// page frame nor a text frame.
Document Sample() {
  Document d;
  d.path = "deck.sdd";
  d.typeName = "StarOffice Impress";
  d.encoding = ChooseEncoding(std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0}, "");
  // The title mixes markup, quotes and "]]>" so that an output format which forgets to escape
  // shows it. The two user fields share one id and can be told apart only by their order, and 0x77
  // (119) has no name of its own, so JSON lists it as "sdd:property-119".
  d.properties = {{SDD_PROP_TITLE, "A <b> & \"c\" ]]> 'd'"},
                  {SDD_PROP_CREATED_DATE, "01/05/24"},
                  {SDD_PROP_MODIFIED_DATE, "12/31/99"},
                  {SDD_PROP_USER_FIELD, "one"},
                  {SDD_PROP_USER_FIELD, "two"},
                  {SDD_PROP_EDITING_TIME, "03:00:07"},
                  {SDD_PROP_REVISION, "12"},
                  {0x77, "odd"}};
  // The second version is wholly empty: JSON must give a null date for it, and the info listing
  // "--/--/--".
  d.versions = {{"first", "second", "06/30/68"}, {"", "", ""}};
  Section s;
  s.page = {0, 0, 2000, 1000};
  // Rectangles are left, top, right, bottom. The empty middle paragraph must survive as an empty
  // line; the next frame has no paragraphs at all, and the last has its right and bottom edges
  // below its left and top ones.
  s.frames.push_back({{10, 20, 1010, 520}, 256, {"Hello\tworld", "", "x < y & z ]]>"}});
  s.frames.push_back({{0, 0, 5, 5}, 2048, {}});
  s.frames.push_back({{600, 600, 100, 100}, 128, {"reversed"}});
  d.sections.push_back(s);
  d.sections.push_back(Section{});
  return d;
}

// The century turns between 68 and 69: 68 becomes 2068, 69 becomes 1969. Only the shape of the
// date is checked, not the calendar, so 02/31/00 passes through as 2000-02-31.
TEST(IsoDate, ExpandsTwoDigitYears) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"01/05/24", "2024-01-05"},
               {"12/31/99", "1999-12-31"},
               {"06/30/68", "2068-06-30"},
               {"07/01/69", "1969-07-01"},
               {"02/31/00", "2000-02-31"}};
  for (const Case &c : cases) EXPECT_EQ(IsoDate(c.in), c.out) << c.in;
  // Anything but two digits, slash, two digits, slash, two digits yields no value, so a caller can
  // tell an unusable date from a converted one.
  for (const char *bad : {"", "1/5/24", "01-05-24", "01/05/2024", "ab/cd/ef", "01/05/2"})
    EXPECT_EQ(IsoDate(bad), std::nullopt) << bad;
}

// Leading zeros go and zero parts stay: "03:00:07" becomes PT3H0M7S, and a zero time still names
// all three parts.
TEST(IsoDuration, WritesHoursMinutesSeconds) {
  EXPECT_EQ(IsoDuration("03:00:07"), "PT3H0M7S");
  EXPECT_EQ(IsoDuration("00:00:00"), "PT0H0M0S");
  EXPECT_EQ(IsoDuration("12:59:59"), "PT12H59M59S");
  EXPECT_EQ(IsoDuration("3:00:07"), std::nullopt);
  EXPECT_EQ(IsoDuration("03.00.07"), std::nullopt);
}

// Inputs are std::string because one holds a NUL, which needs an explicit length. Characters XML
// does not allow become U+FFFD (EF BF BD), while tab, newline and a byte order mark pass
// unchanged.
TEST(XmlEscape, EscapesMarkupAndReplacesNonXmlCharacters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a<b>&\"c\"'", "a&lt;b&gt;&amp;&quot;c&quot;&apos;"},
      {"]]>", "]]&gt;"},
      {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
      {"bell\x07", "bell\xEF\xBF\xBD"},
      {"tab\tnl\n", "tab\tnl\n"},
      {"\xEF\xBF\xBF!", "\xEF\xBF\xBD!"},
      {"K\xC3\xB6ln \xE2\x82\xAC", "K\xC3\xB6ln \xE2\x82\xAC"},
      // plain stretches around what is replaced are copied whole
      {"ab\xEF\xBF\xBE"
       "cd<",
       "ab\xEF\xBF\xBD"
       "cd&lt;"},
      {"\xEF\xBB\xBF"
       "bom",
       "\xEF\xBB\xBF"
       "bom"},
      {"&&", "&amp;&amp;"},
      {"", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(XmlEscape(c.in), c.out) << c.in;
    // appended, what was there stays in front
    std::string out = "<t>";
    // The appending form is run on a string that already has content, since it must neither clear
    // nor escape what is there: "<t>" keeps its brackets.
    AppendXmlEscaped(out, c.in);
    EXPECT_EQ(out, "<t>" + c.out) << c.in;
  }
}

// Plain text is copied sixteen and eight bytes at a time: whatever needs a
// look must be found at every place of a block, in the first block, the
// next, the word after them, or the bytes after the last whole word.
TEST(XmlEscape, FindsWhatNeedsEscapingAtEveryPlace) {
  // Malformed UTF-8, here a lone FF or a C3 without its second byte, becomes one U+FFFD. Tab,
  // carriage return, 7F and a well-formed two-byte character look unusual but must come out
  // unchanged.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&", "&amp;"},
      {"<", "&lt;"},
      {">", "&gt;"},
      {"\"", "&quot;"},
      {"'", "&apos;"},
      {std::string(1, '\0'), "\xEF\xBF\xBD"},
      {"\x1F", "\xEF\xBF\xBD"},
      {"\t", "\t"},
      {"\r", "\r"},
      {"\x7F", "\x7F"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xEF\xBF\xBE", "\xEF\xBF\xBD"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
  };
  // every printable character but markup around it
  const std::string plain = "The quick brown fox! jumps 0123456789 over ~{}[]|";
  // At length 40 the plain text fills two blocks of sixteen and one of eight, so moving the input
  // from 0 to 40 puts it in each of them and behind the last.
  for (const Case &c : cases)
    for (size_t length = 0; length <= 40; ++length)
      for (size_t at = 0; at <= length; ++at) {
        const std::string before = plain.substr(0, at), after = plain.substr(at, length - at);
        std::string out = "<t>";
        AppendXmlEscaped(out, before + c.in + after);
        EXPECT_EQ(out, "<t>" + before + c.out + after) << c.out << " at " << at << " of " << length;
      }
  // plain text alone, of every length around the word size
  for (size_t length = 0; length <= plain.size(); ++length)
    EXPECT_EQ(XmlEscape(plain.substr(0, length)), plain.substr(0, length));
}

// What the pictures have always written for a number of drawing units:
// printf's "%.1f" without a ".0" and with "-0" as "0"; six significant
// digits from 10^15 up; 0 for what is not finite.
std::string PrintfNumber(double v) {
  // Infinities and NaN are caught first because printf would write words for them, which are no
  // SVG numbers.
  if (!std::isfinite(v)) return "0";
  char buf[512];
  std::snprintf(buf, sizeof buf, std::fabs(v) >= 1e15 ? "%.6g" : "%.1f", v);
  std::string s = buf;
  // The order matters: -0.04 prints as "-0.0", loses its ".0" here and only then matches the "-0"
  // test below.
  if (s.ends_with(".0")) s.resize(s.size() - 2);
  if (s == "-0") s = "0";
  return s;
}

// The leading "x" shows that the number is appended: had the function replaced the string, cutting
// off the first character would lose part of the number.
std::string SvgNumber(double v) {
  std::string out = "x";
  AppendSvgNumber(out, v);
  return out.substr(1);
}

// Both the function and the printf reference are held to the written results, so the reference is
// itself checked before the generated values rely on it.
TEST(SvgNumber, WritesWhatPrintfWrites) {
  struct Case {
    double in;
    const char *out;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {-0.04, "0"},
      {0.05, "0.1"},  // just above the tie in binary
      {0.25, "0.2"},  // a tie: to even
      {0.35, "0.3"},  // just below
      {-2.25, "-2.2"},
      {7, "7"},
      {9.96, "10"},
      {99.94, "99.9"},
      {453.6, "453.6"},
      {4546.8, "4546.8"},
      {-28000, "-28000"},
      {99999.96, "100000"},
      {1234567.8, "1234567.8"},
      {9999999.94, "9999999.9"},
      {9999999.96, "10000000"},
      {12345678.25, "12345678.2"},
      {1e15, "1e+15"},
      {-2.5e20, "-2.5e+20"},
      {std::nan(""), "0"},
      {-HUGE_VAL, "0"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SvgNumber(c.in), c.out) << c.in;
    EXPECT_EQ(PrintfNumber(c.in), c.out) << c.in;
  }
  // each count of digits, both signs, ties and their neighbours, and
  // values of any size and fraction
  std::mt19937_64 random(20);
  std::vector<double> values;
  // The scales run from thousandths past 10^15, so values fall on both sides of the switch to six
  // significant digits.
  for (double scale = 1e-3; scale < 1e17; scale *= 10)
    for (int i = 0; i < 2000; ++i)
      values.push_back(std::uniform_real_distribution<double>(-scale, scale)(random));
  // Each tie lies halfway between two tenths, as far as binary can hold it. For k = -3 it is
  // exactly -0.25, which goes to the even -0.2; the next double below it must give -0.3. The step
  // of 7 shares no factor with 10, so the tenths digit varies.
  for (int64_t k = -200000; k <= 200000; k += 7) {
    const double tie = (static_cast<double>(k) + 0.5) / 10;
    values.insert(values.end(), {tie, std::nextafter(tie, 1e300), std::nextafter(tie, -1e300),
                                 tie + 5e-8, tie - 5e-8, static_cast<double>(k) / 10});
  }
  // Random bit patterns taken as doubles reach what the ranges above miss, such as tiny
  // subnormals, huge exponents and NaN.
  for (int i = 0; i < 20000; ++i) {
    double v;
    const uint64_t bits = random();
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  // ASSERT stops at the first mismatch instead of flooding the log, and hexfloat prints the exact
  // value, which a rounded decimal could hide.
  for (const double v : values) ASSERT_EQ(SvgNumber(v), PrintfNumber(v)) << std::hexfloat << v;
}

TEST(RenderText, ParagraphsOnLinesFramesApartFormFeedBetweenSections) {
  Document d = Sample();
  // The second section needs some text so that the form feed can be seen between two sections. The
  // frame without paragraphs in the first section adds no blank line of its own.
  d.sections[1].frames.push_back({{}, 0, {"next"}});
  EXPECT_EQ(RenderText(d), "Hello\tworld\n\nx < y & z ]]>\n\nreversed\n\f\nnext\n");
}

TEST(RenderJson, CarriesKeysIdsAndIsoForms) {
  const nlohmann::ordered_json j = RenderJson(Sample());
  EXPECT_EQ(j["type"], "StarOffice Impress");
  EXPECT_EQ(j["encoding"]["name"], "WINDOWS-1252");
  EXPECT_EQ(j["encoding"]["source"], "document");
  EXPECT_EQ(j["encoding"]["charset"], 1);
  const auto &m = j["metadata"];
  EXPECT_EQ(m["dc:title"]["value"], "A <b> & \"c\" ]]> 'd'");
  EXPECT_EQ(m["dc:title"]["id"], 6);
  EXPECT_EQ(m["dcterms:created"]["iso"], "2024-01-05");
  EXPECT_EQ(m["dcterms:modified"]["iso"], "1999-12-31");
  // User fields are numbered from 1 in stored order, because their common id could not serve as a
  // unique key.
  EXPECT_EQ(m["custom:1"]["value"], "one");
  EXPECT_EQ(m["custom:2"]["value"], "two");
  EXPECT_EQ(m["custom:2"]["id"], 500);
  EXPECT_EQ(m["meta:editing-duration"]["iso"], "PT3H0M7S");
  EXPECT_EQ(m["cp:revision"]["value"], "12");
  EXPECT_EQ(m["sdd:property-119"]["value"], "odd");
  ASSERT_EQ(j["versions"].size(), 2u);
  EXPECT_EQ(j["versions"][0]["dateIso"], "2068-06-30");
  EXPECT_TRUE(j["versions"][1]["dateIso"].is_null());
  ASSERT_EQ(j["sections"].size(), 2u);
  const auto &f = j["sections"][0]["frames"][0];
  EXPECT_EQ(f["rect"]["left"], 10);
  EXPECT_EQ(f["flags"], 256);
  EXPECT_EQ(f["paragraphs"][0], "Hello\tworld");
  // without a stored page, the vector header's frame is the page
  const auto &page = j["sections"][0]["page"];
  // Landscape follows from 2000 being wider than 1000.
  EXPECT_EQ(page, nlohmann::ordered_json::parse(R"({"width": 2000, "height": 1000,
      "unit": "1/100 mm", "orientation": "landscape", "stored": false})"));
  EXPECT_EQ(j["sections"][0]["header"]["right"], 2000);
  EXPECT_EQ(j["sections"][1]["slide"], 2);
  EXPECT_EQ(j["format"], kJsonFormatVersion);
  EXPECT_EQ(j["warnings"], nlohmann::ordered_json::array());
  // the text survives a round trip through the serialised form
  EXPECT_EQ(nlohmann::json::parse(j.dump())["sections"][0]["frames"][0]["paragraphs"][2],
            "x < y & z ]]>");
}

TEST(RenderSvg, OnePicturePerSectionWithEscapedText) {
  const std::vector<std::string> svgs = RenderSvg(Sample());
  ASSERT_EQ(svgs.size(), 2u);
  const std::string &s = svgs[0];
  EXPECT_NE(s.find("viewBox=\"0 0 2000 1000\""), std::string::npos);
  EXPECT_NE(s.find("<title>A &lt;b&gt; &amp; &quot;c&quot; ]]&gt; &apos;d&apos;"),
            std::string::npos);
  EXPECT_NE(s.find("x &lt; y &amp; z ]]&gt;"), std::string::npos);
  // XML forbids a bare "]]>" in character data, so its absence is checked over the whole picture,
  // title included.
  EXPECT_EQ(s.find("]]>"), std::string::npos);
  EXPECT_EQ(s.find("<b>"), std::string::npos);
  // frame boxes only when asked for; one stored right-to-left is drawn at its
  // normalised box
  EXPECT_EQ(s.find("class=\"outline\""), std::string::npos);
  const std::string outlined = RenderSvg(Sample(), {.outlines = true})[0];
  // The frame stored as 600, 600, 100, 100 starts at its smaller edges, 100 and 100, and is 600 -
  // 100 = 500 wide and high.
  EXPECT_NE(outlined.find("x=\"100\" y=\"100\" width=\"500\" height=\"500\""), std::string::npos);
  // a section without a page frame or frames still gets a view box
  EXPECT_NE(svgs[1].find("viewBox=\"0 0 1000 1000\""), std::string::npos);
}

TEST(RenderSvg, ViewBoxFromTheFramesWhenThePageHasNoSize) {
  Document d;
  Section s;
  s.frames.push_back({{-100, 50, 400, 300}, 2048, {"a"}});
  s.frames.push_back({{0, 0, 900, 100}, 2048, {"b"}});
  d.sections.push_back(s);
  // The box is the union of both frames: left -100, top 0, right 900, bottom 300, hence 1000 wide
  // and 300 high.
  EXPECT_NE(RenderSvg(d)[0].find("viewBox=\"-100 0 1000 300\""), std::string::npos);
}

TEST(RenderSvg, ExtremeRectanglesDoNotOverflow) {
  Document d;
  Section s;
  s.page = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  s.frames.push_back(
      {{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN}, 2048, {std::string(5000, 'w')}});
  d.sections.push_back(s);
  const std::string svg = RenderSvg(d)[0];
  // The width is 2147483647 + 2147483648 = 4294967295, which does not fit a signed 32-bit integer,
  // so the subtraction must be done in a wider type.
  EXPECT_NE(svg.find("width=\"4294967295\""), std::string::npos);
}

TEST(RenderInfo, ListsTheMetadataForAPerson) {
  const std::string info = RenderInfo(Sample());
  EXPECT_NE(info.find("Title:         A <b> & \"c\" ]]> 'd'\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Created:       01/05/24 (2024-01-05)\n"), std::string::npos);
  EXPECT_NE(info.find("User field 2:  two\n"), std::string::npos);
  EXPECT_NE(info.find("Encoding:      WINDOWS-1252 (document character set 1)\n"),
            std::string::npos);
  EXPECT_NE(info.find("Versions:      2\n  1. 06/30/68  first  second\n  2. --/--/--\n"),
            std::string::npos);
  // The count takes in the frame without paragraphs, and the empty section still counts as a
  // section.
  EXPECT_NE(info.find("Sections:      2 (3 frames)\n"), std::string::npos);
}

}  // namespace
