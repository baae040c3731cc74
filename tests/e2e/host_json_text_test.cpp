// SPDX-License-Identifier: Apache-2.0
// sddconv's JSON text, written one section at a time, against the dump of
// the whole tree it stands for: the same bytes, pretty and as JSON Lines.
#include <gtest/gtest.h>
#include <sddconv/charset.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <optional>
#include <string>
#include <vector>

using namespace sddhost;

namespace {

Section MakeSection(int frames, const std::vector<std::string> &paragraphs) {
  Section s;
  s.page = {0, 0, 28000, 21000};
  for (int i = 0; i < frames; ++i)
    s.frames.push_back({{i, -i, 1000 + i, 2000}, i % 2 ? 256u : 2048u, paragraphs});
  return s;
}

Document Head() {
  Document d;
  d.path = "deck \"1\".sdd";
  d.typeName = "StarOffice Impress";
  d.encoding = ChooseEncoding(std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0}, "");
  d.properties = {{SDD_PROP_TITLE, "A <b> & \"c\""}, {SDD_PROP_CREATED_DATE, "01/05/24"}};
  d.versions = {{"first", "second", "06/30/68"}};
  return d;
}

}  // namespace

TEST(RenderJsonText, SameBytesAsTheWholeTree) {
  const std::string invalid = "bad \xFF\xC3 utf-8";  // replaced, as dump() does
  std::vector<Document> docs;
  docs.push_back(Head());  // no sections
  {
    Document d = Head();
    d.sections.push_back(Section{});  // a section without frames
    docs.push_back(d);
  }
  {
    Document d = Head();
    d.sections.push_back(MakeSection(1, {}));  // a frame without paragraphs
    d.sections.push_back(MakeSection(3, {"Hello\tworld", "", "x < y & \"z\" \\ /", invalid}));
    d.sections.push_back(Section{});
    d.sections.push_back(MakeSection(2, {"last"}));
    docs.push_back(d);
  }
  {
    Document d;  // nothing at all: no properties, versions or type
    d.sections.push_back(MakeSection(1, {"only"}));
    docs.push_back(d);
  }
  for (size_t i = 0; i < docs.size(); ++i) {
    for (bool lines : {false, true}) {
      const std::string whole = RenderJson(docs[i]).dump(
          lines ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      EXPECT_EQ(RenderJsonText(docs[i], lines), whole) << "document " << i << " lines " << lines;
    }
  }
}

namespace {

// Strings whose bytes a JSON writer can get wrong: every control character,
// the characters JSON escapes by name, and UTF-8 well-formed and not
// (overlong forms, surrogates, above U+10FFFF, cut sequences, stray
// continuation bytes, bytes that never occur).
std::vector<std::string> AwkwardStrings() {
  std::vector<std::string> out;
  for (int c = 0; c < 0x20; ++c) out.push_back("a" + std::string(1, static_cast<char>(c)) + "b");
  for (const char *s : {"\x7F",
                        "\"",
                        "\\",
                        "/",
                        "\\u0041",
                        "caf\xC3\xA9",
                        "\xE2\x82\xAC",
                        "\xF0\x9F\x98\x80",
                        "\xEF\xBF\xBF",
                        "\xF4\x8F\xBF\xBF",
                        "\xC0\x80",
                        "\xC1\xBF",
                        "\xE0\x80\x80",
                        "\xE0\x9F\xBF",
                        "\xED\xA0\x80",
                        "\xED\xBF\xBF",
                        "\xF0\x80\x80\x80",
                        "\xF4\x90\x80\x80",
                        "\xF5\x80\x80\x80",
                        "\xFF",
                        "\xFE\xFF",
                        "\x80",
                        "\xBF\x80",
                        "\xC3",
                        "x\xC3",
                        "\xE2\x82",
                        "\xF0\x9F\x98",
                        "\xE2\x82x",
                        "\xF0\x9F\x98\xC3\xA9",
                        "\xC3\xC3\xA9",
                        "\x1F\xFF\x0B",
                        "\xC3\xA9\x1A"})
    out.emplace_back(s);
  out.emplace_back(std::string("nul\0inside", 10));
  // and bytes drawn at random, weighted to the awkward ones
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  static constexpr unsigned char kPool[] = {0x00, 0x0B, 0x1F, '"',  '\\', 'a',  0x7F, 0x80,
                                            0xBF, 0xC2, 0xC3, 0xE0, 0xE2, 0xED, 0xF0, 0xF4,
                                            0xF5, 0xFF, 0xA9, 0x82, 0x9F, 0x90, '\n', ' '};
  for (int i = 0; i < 400; ++i) {
    std::string s;
    for (uint32_t n = next() % 20; n > 0; --n) s += static_cast<char>(kPool[next() % sizeof kPool]);
    out.push_back(s);
  }
  return out;
}

std::string Dump(const nlohmann::ordered_json &j, bool lines) {
  return j.dump(lines ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// Every string the document holds goes out as dump() writes it, as a value
// and as a key (a user-defined field's name is a metadata key).
TEST(RenderJsonText, EscapesAndReplacesAsDumpDoes) {
  for (const std::string &s : AwkwardStrings()) {
    Document d = Head();
    d.path = s;
    d.typeName = s;
    Property field{SDD_PROP_USER_FIELD, s};
    field.name = s;
    d.properties.push_back(field);
    d.versions.push_back({s, s, s});
    // at each offset in an 8-byte word, after whole words of plain text
    std::vector<std::string> paragraphs = {s, s + " and plain text after it"};
    for (size_t pad = 1; pad <= 17; ++pad) paragraphs.push_back(std::string(pad, 'x') + s);
    d.sections.push_back(MakeSection(1, paragraphs));
    d.warnings = {s};
    for (bool lines : {false, true})
      EXPECT_EQ(RenderJsonText(d, lines), Dump(RenderJson(d), lines))
          << "bytes " << testing::PrintToString(s) << " lines " << lines;
  }
}

// Every byte value at every place of a word and past it, in text that is
// otherwise plain: those that need no escape go out as they are and the
// rest as dump() writes them, as values and as keys, whatever the bytes
// beside them (the bytes next to the quote, the backslash, 0x20 and 0x80
// above all).
TEST(RenderJsonText, EachByteAtEachPlaceAsDumpWritesIt) {
  for (int c = 0; c < 256; ++c) {
    Document d = Head();
    std::vector<std::string> paragraphs;
    for (size_t at = 0; at < 19; ++at) {
      std::string s(19, 'a');
      s[at] = static_cast<char>(c);
      paragraphs.push_back(s);
      paragraphs.push_back(s.substr(0, at + 1));  // the byte last
      Property field{SDD_PROP_USER_FIELD, s};
      field.name = s;
      d.properties.push_back(field);
    }
    d.sections.push_back(MakeSection(1, paragraphs));
    for (bool lines : {false, true})
      EXPECT_EQ(RenderJsonText(d, lines), Dump(RenderJson(d), lines))
          << "byte " << c << " lines " << lines;
  }
}

// The pieces a stream writes (head, each section, the end) make the same
// text as the document written at once, whichever section a piece is.
TEST(RenderJsonText, PiecesMakeTheWhole) {
  Document d = Head();
  d.properties.push_back({SDD_PROP_TITLE, "again"});  // the key twice: "dc:title#2"
  for (int i = 0; i < 4; ++i) d.sections.push_back(MakeSection(i, {"p" + std::to_string(i)}));
  d.warnings = {"one", "two"};
  for (bool lines : {false, true}) {
    for (size_t count : {size_t{0}, size_t{1}, size_t{4}}) {
      Document part = d;
      part.sections.resize(count);
      std::string pieces = JsonTextBegin(part, lines);
      for (size_t i = 0; i < count; ++i) AppendJsonSection(part.sections[i], i, lines, pieces);
      pieces += JsonTextEnd(count, lines, part.warnings);
      EXPECT_EQ(pieces, RenderJsonText(part, lines)) << count << " sections, lines " << lines;
      EXPECT_EQ(pieces, Dump(RenderJson(part), lines)) << count << " sections, lines " << lines;
    }
  }
}

namespace {

// A frame with the members its info gives; `kind` absent when negative.
Frame InfoFrame(int kind, std::optional<uint32_t> layer, bool master, uint32_t depth,
                std::optional<PlaceholderKind> placeholder,
                std::optional<uint32_t> masterPage = std::nullopt) {
  Frame f{{kind, 1, 2, 3}, 256u, {"text of kind " + std::to_string(kind)}};
  if (kind >= 0) f.kind = static_cast<uint32_t>(kind);
  f.layer = layer;
  f.master = master;
  f.masterPage = masterPage;
  f.groupDepth = depth;
  f.placeholder = placeholder;
  return f;
}

}  // namespace

// Frames whose info members repeat are copied as first written, so each
// thing that tells two apart must give its own bytes: kind (one the host
// has no name for among them), layer or none, master and its page, group
// depth, and a placeholder shown or left out; past the table's room and in
// every list of a section, section after section from one writer. A
// section's master pages likewise, each thing of them apart.
TEST(RenderJsonText, RepeatedFrameInfoIsWrittenAsItsOwn) {
  const std::vector<Frame> looks = {
      InfoFrame(16, 0u, false, 0, std::nullopt),
      InfoFrame(16, 1u, false, 0, std::nullopt),
      InfoFrame(16, std::nullopt, false, 0, std::nullopt),
      InfoFrame(16, 0u, true, 0, std::nullopt),
      InfoFrame(16, 0u, true, 0, std::nullopt, 0u),
      InfoFrame(16, 0u, true, 0, std::nullopt, 1u),
      InfoFrame(16, 0u, false, 2, std::nullopt),
      InfoFrame(20, 0u, false, 0, std::nullopt),
      InfoFrame(250, 0u, false, 0, std::nullopt),  // no name: null
      InfoFrame(-1, 0u, true, 1, std::nullopt),    // no kind: layer and the rest alone
      InfoFrame(20, 0u, false, 0, PlaceholderKind::kTitle),
      InfoFrame(20, 0u, false, 0, PlaceholderKind::kOutline),
      InfoFrame(3, 0u, true, 0, PlaceholderKind::kBackground),  // shown without the option
  };
  Document d = Head();
  for (int section = 0; section < 4; ++section) {
    Section s = MakeSection(0, {});
    for (int round = 0; round < 2; ++round)
      for (size_t i = 0; i < looks.size(); ++i)
        s.frames.push_back(looks[(i + section) % looks.size()]);
    // more distinct looks than are kept
    for (uint32_t layer = 0; layer < 40; ++layer)
      s.frames.push_back(InfoFrame(16, layer + 10 * section, false, 0, std::nullopt));
    s.notes = {looks[0], looks[1], looks[0]};
    s.handout = {looks[3], looks[3]};
    d.sections.push_back(std::move(s));
  }
  // and the sections' master pages, the same as the last section's or not
  MasterUse first, hiding;
  first.masterPage = 1;
  first.layers.fill(0xFFFFFFFFu);
  hiding = first;
  hiding.layers[1] = 0xFFFFFFFEu;
  struct Masters {
    std::optional<uint32_t> page;
    std::vector<MasterUse> masters;
    uint32_t stored;
  } const masters[] = {{1u, {first}, 1},      {1u, {first}, 1},     {1u, {hiding}, 1},
                       {1u, {hiding}, 4},     {2u, {hiding}, 4},    {2u, {hiding, first}, 4},
                       {std::nullopt, {}, 0}, {std::nullopt, {}, 3}};
  for (const Masters &m : masters) {
    Section s = d.sections[d.sections.size() % 4];
    s.masterPage = m.page;
    s.masters = m.masters;
    s.mastersStored = m.stored;
    d.sections.push_back(std::move(s));
  }
  for (bool placeholders : {false, true}) {
    const JsonOptions options{placeholders};
    for (bool lines : {false, true}) {
      const std::string whole = Dump(RenderJson(d, options), lines);
      EXPECT_EQ(RenderJsonText(d, lines, options), whole)
          << "placeholders " << placeholders << " lines " << lines;
      std::string pieces = JsonTextBegin(d, lines), apart = pieces;
      JsonSectionWriter writer(lines, options);
      for (size_t i = 0; i < d.sections.size(); ++i) {
        pieces += writer.write(d.sections[i], i);
        AppendJsonSection(d.sections[i], i, lines, apart, options);
      }
      const std::string end = JsonTextEnd(d.sections.size(), lines, d, options);
      EXPECT_EQ(pieces + end, whole) << "placeholders " << placeholders << " lines " << lines;
      EXPECT_EQ(apart + end, whole) << "placeholders " << placeholders << " lines " << lines;
    }
  }
}

// A master page's hidden layers are listed as the set holds them, ascending,
// at either end of its words and across them.
TEST(RenderJsonText, HiddenLayersAsTheSetHoldsThem) {
  MasterUse m;
  m.masterPage = 1;
  m.layers = {0xFFFFFFFEu, 0x7FFFFFFFu, 0u,          0xFFFFFFFFu,
              0xFFFF0FFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0x7FFFFFFEu};
  Document d = Head();
  d.sections.push_back(MakeSection(1, {"x"}));
  d.sections[0].masters = {m};
  const nlohmann::ordered_json hidden = RenderJson(d)["sections"][0]["masters"][0]["hiddenLayers"];
  EXPECT_EQ(hidden, nlohmann::ordered_json(m.hiddenLayers()));
  EXPECT_EQ(hidden.size(), 1u + 1 + 32 + 4 + 2);
  for (bool lines : {false, true}) EXPECT_EQ(RenderJsonText(d, lines), Dump(RenderJson(d), lines));
}
