// SPDX-License-Identifier: Apache-2.0
// The HTML side of the host: escaping, valid UTF-8, the word splitter and
// search index of the catalogue, site directory names, inlined pictures,
// and the pages built from a document whose texts are hostile.
#include <gtest/gtest.h>
#include <sddconv/fold.h>
#include <sddconv/html.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "site.h"

using namespace sddhost;

namespace {

// Feeds strings and documents built in memory to the text, page and site functions, and compares
// what they return with tables of expected results. Generated scripts are parsed back instead of
// being compared as text: the catalogue as JSON, the search index through DecodeSearch, the
// folding table by a small scanner. The hostile string below goes in as title, path, file name and
// slide text, and the pages must carry it in escaped form only. Most tests stand alone, with
// kFffd, kHostile, Case and IsValidUtf8 shared between them.
const std::string kFffd = "\xEF\xBF\xBD";
// Markup that a browser would act on if a page let it through raw. Tests look both for its absence
// and for the escaped form, since a page that merely dropped the text would pass the first check.
const std::string kHostile = "<img src=x onerror=alert(1)>";

// Steps through the string by the size of each decoded character and stops at the first bad one.
// An empty string is valid.
bool IsValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    const Utf8Char c = DecodeUtf8(s, i);
    if (!c.ok) return false;
    i += c.size;
  }
  return true;
}

// An input and the exact output expected for it, shared by the table tests below.
struct Case {
  std::string in, out;
};

TEST(Html, ValidUtf8ReplacesEachBadByte) {
  // The count of replacements follows the bytes, not the broken sequence: the three bytes of the
  // surrogate give three U+FFFD, and the two that are left of a cut character give two.
  const std::vector<Case> cases = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9.sdd", "caf" + kFffd + ".sdd"},              // Latin-1 byte
      {"\xC0\xAF", kFffd + kFffd},                          // overlong '/'
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // surrogate
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // past U+10FFFF
      {"\xE2\x82", kFffd + kFffd},                          // cut short
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},             // four bytes
  };
  for (const Case &c : cases) {
    EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
    EXPECT_TRUE(IsValidUtf8(ValidUtf8(c.in)));
  }
}

TEST(Html, EscapeLeavesNoMarkupAndNoForbiddenCharacter) {
  // Tab, newline and carriage return pass, while other controls become U+FFFD. C2 85 is valid
  // UTF-8 for one character and so gives one replacement, not two. The literals are split after
  // \x01 because a hex escape takes in every hex digit that follows, and the b of bell is one.
  const std::vector<Case> cases = {
      {kHostile, "&lt;img src=x onerror=alert(1)&gt;"},
      {"a\"b'c&d", "a&quot;b&#39;c&amp;d"},
      {"tab\tnew\nline\r", "tab\tnew\nline\r"},
      {"nul\x01"
       "bell\x7F",
       "nul" + kFffd + "bell" + kFffd},
      {"\xC2\x85", kFffd},        // C1 control
      {"\xEF\xBF\xBE", kFffd},    // U+FFFE
      {"\xFF<", kFffd + "&lt;"},  // a bad byte does not swallow what follows
      {"K\xC3\xB6ln", "K\xC3\xB6ln"},
  };
  for (const Case &c : cases) EXPECT_EQ(HtmlEscape(c.in), c.out) << c.in;
}

TEST(Html, ScriptStringIsJsonThatCannotEndItsScript) {
  // The last input needs its length spelled out: without the 5, the string would end at the NUL
  // inside it.
  const std::vector<std::string> inputs = {"</script><script>alert(1)</script>",
                                           "<!--",
                                           "line\xE2\x80\xA8sep",
                                           "back\\slash \"q\"",
                                           "bad\xFF"
                                           "byte",
                                           std::string("nul\0x", 5)};
  for (const std::string &in : inputs) {
    const std::string s = ScriptString(in);
    // With no raw < in the output, neither a closing script tag nor a comment opener can occur,
    // whatever the text holds.
    EXPECT_EQ(s.find('<'), std::string::npos) << s;
    // U+2028 may stand raw in JSON, but older JavaScript takes it for a line end inside a string
    // literal, so it has to be escaped.
    EXPECT_EQ(s.find("\xE2\x80\xA8"), std::string::npos) << s;
    const auto parsed = nlohmann::json::parse(s);
    // Parsing must give back the input, apart from bad bytes, which were replaced before quoting.
    EXPECT_EQ(parsed.get<std::string>(), ValidUtf8(in)) << s;
  }
}

TEST(Html, UrlPathEncodesEveryByteALinkCannotCarry) {
  // The slash stays, as it separates the parts of a path. A percent sign becomes %25, or a browser
  // would take it and what follows for an escape.
  EXPECT_EQ(UrlPath("a b/c#d?e%f.sdd"), "a%20b/c%23d%3Fe%25f.sdd");
  EXPECT_EQ(UrlPath("caf\xEF\xBF\xBD.sdd"), "caf%EF%BF%BD.sdd");
  EXPECT_EQ(UrlPath("\"><x"), "%22%3E%3Cx");
}

TEST(Site, WordsAreFoldedRunsOfLettersAndDigits) {
  // The limit of 64 bytes applies to the folded word: 63 x and a sharp s fold to 63 + 2 = 65 bytes
  // and are dropped, while 64 b are kept. A word that is too long is left out whole, not
  // shortened. Punctuation, symbols and bad bytes end a word.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"K\xC3\xB6ln, M\xC3\x9CNCHEN; Z\xC3\xBCrich!", {"koln", "munchen", "zurich"}},
      {"Stra\xC3\x9F"
       "e \xEF\xAC\x81nal Ma\xCC\x88rz",
       {"strasse", "final", "marz"}},
      {"Revenue:\t\xE2\x82\xAC 1.2 million", {"revenue", "1", "2", "million"}},
      {"don't", {"don", "t"}},
      {"\xD0\x9F\xD0\xA0\xD0\x98 \xCE\xA3\xCE\x9F\xCE\xA6",
       {"\xD0\xBF\xD1\x80\xD0\xB8", "\xCF\x83\xCE\xBF\xCF\x86"}},
      {std::string(32, 'x') + "\xC3\x9F", {std::string(32, 'x') + "ss"}},
      {std::string(63, 'x') + "\xC3\x9F", {}},  // 65 bytes once folded
      {"\xEF\x82\xB7 bullet", {"bullet"}},      // a symbol-font bullet (private use)
      {"bad\xFFsplit", {"bad", "split"}},
      {std::string(65, 'a') + " kept", {"kept"}},  // too long to be a word
      {std::string(64, 'b'), {std::string(64, 'b')}},
  };
  for (const auto &[text, words] : cases) EXPECT_EQ(SplitWords(text), words) << text;
}

TEST(Fold, AccentsCaseAndCompatibilityFormsFold) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"M\xC3\xA4rz", "marz"},   // precomposed
      {"MA\xCC\x88RZ", "marz"},  // a combining mark after the letter
      {"Stra\xC3\x9F"
       "e",
       "strasse"},  // full case folding
      {"\xEF\xAC\x81"
       "le",
       "file"},                                                  // a ligature, by compatibility
      {"\xCE\x8C\xCE\xA3\xCE\xA3", "\xCE\xBF\xCF\x83\xCF\x83"},  // Greek, final sigma too
      {"caf\xFF", "caf\xEF\xBF\xBD"},                            // not UTF-8
      {"\xEF\xBC\xA1\xEF\xBC\xA2", "ab"},                        // full-width letters
  };
  for (const auto &[text, folded] : cases) EXPECT_EQ(FoldText(text), folded) << text;
  std::string folded;
  std::vector<uint32_t> offsets;
  FoldTextWithOffsets(
      "\xC3\x9F"
      "A\xCC\x88x",
      folded, offsets);
  EXPECT_EQ(folded, "ssax");
  // Each folded letter points at the byte where its source character starts. The sharp s at bytes
  // 0 and 1 gives two letters with offset 0, the A at 2 takes its combining mark at 3 and 4 with
  // it, and x is at 5.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 0, 2, 5}));
}

// app.js folds a query with a table of the code points whose folding a
// script cannot get from lower case: it must be FoldExceptions() exactly.
TEST(Fold, ThePageScriptHoldsTheLibrarysExceptions) {
  // Stays empty if no asset has that path, and then the searches for the markers fail the test.
  std::string_view js;
  for (const SiteFile &f : SiteAssets())
    if (std::string_view(f.path) == "assets/app.js") js = f.content;
  const size_t from = js.find("// fold-table-begin"), to = js.find("// fold-table-end");
  ASSERT_NE(from, std::string_view::npos);
  ASSERT_NE(to, std::string_view::npos);
  // 'key': 'value' pairs of \uXXXX escapes and ASCII
  std::vector<std::pair<uint32_t, std::string>> table;
  std::vector<std::string> strings;
  // Collects each single-quoted string between the markers and skips everything else. An
  // apostrophe in a script comment there would be taken for an opening quote.
  for (size_t i = from; i < to; ++i) {
    if (js[i] != '\'') continue;
    std::string text;
    std::vector<uint32_t> units;
    // Starts behind the opening quote and stops on the closing one, which the outer loop then
    // steps over.
    for (++i; js[i] != '\''; ++i) {
      if (js[i] == '\\') {
        units.push_back(
            static_cast<uint32_t>(std::stoul(std::string(js.substr(i + 2, 4)), nullptr, 16)));
        i += 5;
      } else {
        units.push_back(static_cast<unsigned char>(js[i]));
      }
    }
    for (size_t u = 0; u < units.size(); ++u) {
      uint32_t cp = units[u];
      // Joins a surrogate pair into one code point. D801 DC00 gives 0x10000 + (1 << 10) + 0 =
      // 0x10400.
      if (cp >= 0xD800 && cp < 0xDC00 && u + 1 < units.size())
        cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++u] - 0xDC00);
      AppendUtf8(cp, text);
    }
    strings.push_back(text);
  }
  // Keys and values alternate, so an odd count means that the scan lost its place.
  ASSERT_EQ(strings.size() % 2, 0u);
  for (size_t k = 0; k < strings.size(); k += 2)
    table.emplace_back(DecodeUtf8(strings[k], 0).cp, strings[k + 1]);
  // Compares vectors, so the order of the entries in the script has to match as well.
  EXPECT_EQ(table, FoldExceptions());
  EXPECT_GT(table.size(), 100u);  // the Cherokee letters alone are 86
}

// The postings of search.js decoded back to word -> {(row, slide)}.
std::map<std::string, std::set<std::pair<int, int>>> DecodeSearch(const std::string &script) {
  const std::string prefix = "window.SDD_SEARCH = ";
  EXPECT_EQ(script.compare(0, prefix.size(), prefix), 0);
  std::string body = script.substr(prefix.size());
  // Cuts the assignment's closing semicolon and what follows it. The search runs from the end
  // because the postings contain semicolons of their own.
  body.resize(body.rfind(';'));
  const auto j = nlohmann::json::parse(body);
  std::map<std::string, std::set<std::pair<int, int>>> out;
  const auto &words = j.at("words");
  const auto &postings = j.at("postings");
  EXPECT_EQ(words.size(), postings.size());
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) {
      // Strictly ascending, so a word listed twice fails here just as a wrong order does.
      EXPECT_LT(words[i - 1].get<std::string>(), words[i].get<std::string>());
    }
    const std::string p = postings[i];
    // Groups are split by semicolons, and each holds a step from the previous row, a colon and the
    // slides, all in base 36. From "0:1,2;5:14" come row 0 with slides 1 and 2, and row 5 with
    // slide 40. The sum starts again at 0 for each word.
    int row = 0;
    size_t at = 0;
    while (at < p.size()) {
      // The last group has no semicolon after it; find then returns npos, and min turns that into
      // the end of the string.
      const size_t end = std::min(p.find(';', at), p.size());
      const std::string group = p.substr(at, end - at);
      const size_t colon = group.find(':');
      row += std::stoi(group.substr(0, colon), nullptr, 36);
      for (size_t s = colon + 1; s < group.size();) {
        const size_t comma = std::min(group.find(',', s), group.size());
        out[words[i]].insert({row, std::stoi(group.substr(s, comma - s), nullptr, 36)});
        s = comma + 1;
      }
      at = end + 1;
    }
  }
  return out;
}

TEST(Site, SearchIndexTellsEverySlideOfEveryWord) {
  // 80 rows, so that row steps and slide numbers take two base-36 digits
  std::vector<CatalogEntry> entries(80);
  std::map<std::string, std::set<std::pair<int, int>>> expected;
  for (int row = 0; row < 80; ++row) {
    CatalogEntry &e = entries[static_cast<size_t>(row)];
    // Rows 3, 10, 17 and so on fail but keep their row numbers, so the index has to step from row
    // 2 to row 4 rather than count only the good ones.
    e.ok = row % 7 != 3;
    if (!e.ok) continue;  // a failed input has no slides
    // Slides 36 to 40 of the long decks need two digits in base 36: 36 is written 10, and 40 is
    // 14.
    const int slides = row % 5 == 0 ? 40 : 2;
    for (int s = 1; s <= slides; ++s) {
      std::vector<std::string> words = {"common"};
      if (s == slides) words.push_back("last");
      if (row == 77 && s == 39)
        words.push_back(
            "\xC3\xBC"
            "ber");
      std::sort(words.begin(), words.end());
      for (const std::string &w : words) expected[w].insert({row, s});
      e.slideWords.push_back(words);
    }
  }
  EXPECT_EQ(DecodeSearch(SearchScript(entries)), expected);
}

TEST(Site, EntryCountsWordsAndKeepsEachSlidesDistinctWords) {
  Document doc;
  doc.typeName = "StarOffice Impress";
  doc.properties = {{SDD_PROP_TITLE, kHostile},
                    {SDD_PROP_CREATED_BY, "Ann"},
                    {SDD_PROP_CREATED_DATE, "03/14/99"}};
  doc.sections.resize(2);
  // The first slide has three words but two distinct ones, since Alpha and alpha fold alike. The
  // second spreads its two over separate frames, which gives the total of 5 checked below.
  doc.sections[0].frames = {{{}, 0, {"Alpha beta", "alpha"}}};
  doc.sections[1].frames = {{{}, 0, {"Gamma"}}, {{}, 0, {"beta"}}};
  const CatalogEntry e = EntryForDocument(doc);
  EXPECT_EQ(e.title, kHostile);
  EXPECT_EQ(e.author, "Ann");
  // The stored date has the month first and a two-digit year; the entry holds it in ISO order.
  EXPECT_EQ(e.created, "1999-03-14");
  EXPECT_EQ(e.slides, 2u);
  EXPECT_EQ(e.words, 5u);
  EXPECT_EQ(e.slideWords,
            (std::vector<std::vector<std::string>>{{"alpha", "beta"}, {"beta", "gamma"}}));
  // the catalogue script keeps the title as data
  const std::string script = CatalogScript({e});
  EXPECT_EQ(script.find('<'), std::string::npos);
  const std::string prefix = "window.SDD_CATALOG = ";
  std::string body = script.substr(prefix.size());
  body.resize(body.rfind(';'));
  // The title is the fourth column of a row. Parsing returns it unchanged although the script has
  // no raw < in it.
  EXPECT_EQ(nlohmann::json::parse(body)["rows"][0][3], kHostile);
}

// A slide's notes are on its document page, under their heading, and its
// words are found by the search.
TEST(Html, NotesAreOnThePageAndInTheSearchIndex) {
  Document doc;
  doc.typeName = "StarOffice Impress";
  doc.sections.resize(2);
  doc.sections[0].frames = {{{}, 0, {"Slide words"}}};
  doc.sections[0].notes = {{{}, 0, {"Say <hello> first"}}};
  doc.sections[1].frames = {{{}, 0, {"Second"}}};
  PageContext context{"deck.sdd", "deck.sdd", "../"};
  const std::string page = RenderHtml(doc, RenderSvg(doc), context);
  const size_t notes = page.find("<h3>Notes</h3>");
  ASSERT_NE(notes, std::string::npos);
  EXPECT_GT(page.find("<p>Say &lt;hello&gt; first</p>"), notes);
  // The note must lie between its heading and the start of slide 2. Had the paragraph not been
  // found, its position would be npos, the largest value, and this check would fail.
  EXPECT_LT(page.find("<p>Say &lt;hello&gt; first</p>"), page.find("id=\"slide-2\""));
  EXPECT_NE(page.find("<p class=\"empty\">No notes.</p>"), std::string::npos);  // slide 2
  const CatalogEntry e = EntryForDocument(doc);
  // The words of the notes are merged with those of the frames into one sorted list for the slide.
  EXPECT_EQ(e.slideWords, (std::vector<std::vector<std::string>>{
                              {"first", "hello", "say", "slide", "words"}, {"second"}}));
}

// Empty placeholders hold their layout's prompt, not content: text, the HTML
// page, its search index and the SVG leave them out, JSON lists them only
// when asked, marked with their kind; a master page's background
// placeholder, which shows no prompt, stays.
TEST(Html, EmptyPlaceholdersAreLeftOutOfEveryTextAndListedOnlyWhenAsked) {
  Document doc;
  doc.typeName = "StarOffice Impress";
  doc.sections.resize(1);
  Section &s = doc.sections[0];
  // Three kinds of frame: a background placeholder on the master without text, a title still
  // holding its prompt, and ordinary text.
  s.frames = {{{}, 0, {}}, {{}, 0, {"Doubleclick to add a title"}}, {{}, 0, {"Real words"}}};
  s.frames[0].master = true;
  s.frames[0].placeholder = PlaceholderKind::kBackground;
  s.frames[1].placeholder = PlaceholderKind::kTitle;
  s.notes = {{{}, 0, {"Click to add notes"}}};
  s.notes[0].placeholder = PlaceholderKind::kNotes;

  EXPECT_EQ(RenderText(doc), "Real words\n");
  PageContext context{"deck.sdd", "deck.sdd", "../"};
  const std::string page = RenderHtml(doc, RenderSvg(doc), context);
  // Both prompts contain "add", so one search covers them. It also means that no other part of the
  // page may contain these letters, not even in a word such as padding.
  EXPECT_EQ(page.find("add"), std::string::npos);
  EXPECT_NE(page.find("<p class=\"empty\">No notes.</p>"), std::string::npos);
  EXPECT_EQ(EntryForDocument(doc).slideWords,
            (std::vector<std::vector<std::string>>{{"real", "words"}}));

  const nlohmann::ordered_json plain = RenderJson(doc);
  ASSERT_EQ(plain["sections"][0]["frames"].size(), 2u);  // the background and the words
  // The background is listed without being marked when placeholders were not asked for.
  EXPECT_FALSE(plain["sections"][0]["frames"][0].contains("placeholder"));
  EXPECT_EQ(plain["sections"][0]["notes"], nlohmann::ordered_json::array());
  JsonOptions all;
  all.placeholders = true;
  const nlohmann::ordered_json j = RenderJson(doc, all);
  const auto &frames = j["sections"][0]["frames"];
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]["placeholderKind"], "background");
  EXPECT_EQ(frames[1]["placeholder"], true);
  EXPECT_EQ(frames[1]["placeholderKind"], "title");
  EXPECT_EQ(frames[1]["paragraphs"][0], "Doubleclick to add a title");
  EXPECT_FALSE(frames[2].contains("placeholder"));
  EXPECT_EQ(j["sections"][0]["notes"][0]["placeholderKind"], "notes");
  // The text form with these arguments must equal a compact dump on one line, in the same key
  // order.
  EXPECT_EQ(RenderJsonText(doc, true, all), j.dump(-1));
}

TEST(Site, DirectoryNamesAreSafeUniqueAndValidUtf8) {
  // Carries the names handed out so far from case to case, so the order of the table matters: the
  // second deck.sdd becomes deck.sdd~2 only because the first is already in the set.
  std::unordered_set<std::string> taken;
  // An underscore goes before names that the site needs itself: assets and data at the top, and a
  // page, numbered slide pictures or a PDF inside a document's directory. slide-x.svg and
  // slide-3.gif match none of these and stay. Uniqueness is judged on the cleaned name, so two
  // different bad bytes can collide.
  const std::vector<Case> cases = {
      {"deck.sdd", "deck.sdd"},
      {"deck.sdd", "deck.sdd~2"},
      {"deck.sdd", "deck.sdd~3"},
      {"sub/deck.sdd", "sub/deck.sdd"},
      {"../up.sdd", "up.sdd"},
      {"/abs/x.sdd", "abs/x.sdd"},
      {"assets", "_assets"},
      {"data/x.sdd", "_data/x.sdd"},
      {"deck.sdd/index.html", "deck.sdd/_index.html"},
      {"deck.sdd/slide-2.svg", "deck.sdd/_slide-2.svg"},
      {"deck.sdd/slide-x.svg", "deck.sdd/slide-x.svg"},
      {"deck.sdd/slide-3.png", "deck.sdd/_slide-3.png"},
      {"deck.sdd/document.pdf", "deck.sdd/_document.pdf"},
      {"deck.sdd/slide-3.gif", "deck.sdd/slide-3.gif"},
      {"caf\xE9.sdd", "caf" + kFffd + ".sdd"},
      {"caf\xE8.sdd", "caf" + kFffd + ".sdd~2"},  // the same once made valid
      {"a\x01"
       "b\x7F.sdd",
       "a_b_.sdd"},
      {"", "document"},
  };
  for (const Case &c : cases) EXPECT_EQ(SiteDirectoryName(c.in, taken), c.out) << c.in;
  // 255 Latin-1 bytes would be 765 once valid: cut between code points
  const std::string longName = SiteDirectoryName(std::string(255, '\xE9'), taken);
  // Each byte becomes a three-byte U+FFFD, so at most 85 of them fit into 255 bytes.
  EXPECT_LE(longName.size(), 255u);
  EXPECT_TRUE(IsValidUtf8(longName));
}

TEST(Html, InlineSvgGivesIdsAndReferencesItsPrefix) {
  // Holds two decoys that must survive unchanged: an attribute whose name merely ends in id, and
  // text that looks like an id attribute.
  const std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\">"
      "<clipPath id=\"f1\"><rect/></clipPath><text clip-path=\"url(#f1)\" data-id=\"keep\">"
      "id=\"text\"</text><use href=\"#f1\"/></svg>\n";
  // Ids have to be unique within an HTML page, and several slides may each bring an f1. The prefix
  // must reach the id and both forms of reference, url(#f1) and href, or the clip path would no
  // longer be found.
  const std::string out = InlineSvg(svg, "s2-", kHostile);
  EXPECT_EQ(out.find("<?xml"), std::string::npos);
  EXPECT_NE(out.find("id=\"s2-f1\""), std::string::npos);
  EXPECT_NE(out.find("url(#s2-f1)"), std::string::npos);
  EXPECT_NE(out.find("href=\"#s2-f1\""), std::string::npos);
  EXPECT_NE(out.find("data-id=\"keep\""), std::string::npos);
  EXPECT_NE(out.find(">id=\"text\"<"), std::string::npos);  // text is not a tag
  EXPECT_NE(out.find("aria-label=\"&lt;img src=x onerror=alert(1)&gt;\""), std::string::npos);
  EXPECT_EQ(out.find(kHostile), std::string::npos);
}

// Puts markup into each kind of text a document page shows: title, author, path, version entries
// and the slides themselves. Three slides let the tests count the repeated parts.
Document HostileDocument() {
  Document doc;
  doc.path = "in/" + kHostile + ".sdd";
  doc.typeName = "StarOffice Impress";
  doc.properties = {{SDD_PROP_TITLE, kHostile},
                    {SDD_PROP_CREATED_BY, "<script>alert(2)</script>"},
                    {SDD_PROP_CREATED_DATE, "03/14/99"}};
  doc.versions = {{"<b>v1</b>", "\"quoted\"", "03/14/99"}};
  doc.sections.resize(3);
  for (size_t i = 0; i < doc.sections.size(); ++i) {
    doc.sections[i].page = {0, 0, 28000, 21000};
    doc.sections[i].frames = {{{1000, 1000, 20000, 5000}, 0, {"<i>slide</i> & " + kHostile}}};
  }
  return doc;
}

TEST(Html, DocumentPageHasEverySlideAndEscapesEveryText) {
  const Document doc = HostileDocument();
  PageContext context{kHostile + ".sdd", doc.path, "../"};
  const std::string page = RenderHtml(doc, RenderSvg(doc), context);
  EXPECT_EQ(page.find(kHostile), std::string::npos);
  // Looks for the tag together with its content, as the page has script tags of its own.
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  // Holds only as long as the page's own markup uses neither b nor i tags without attributes.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_NE(page.find("<h1>&lt;img src=x onerror=alert(1)&gt;</h1>"), std::string::npos);
  EXPECT_NE(page.find(std::string("Content-Security-Policy\" content=\"") + kHtmlPolicy),
            std::string::npos);
  EXPECT_NE(page.find("<script src=\"../assets/app.js\" defer></script>"), std::string::npos);
  size_t slides = 0, svgs = 0;
  // Moving one past each hit lets find go on to the next; without that step it would return the
  // same place again and the loop would not end.
  for (size_t at = 0; (at = page.find("<section class=\"slide\"", at)) != std::string::npos; ++at)
    ++slides;
  for (size_t at = 0; (at = page.find("<svg ", at)) != std::string::npos; ++at) ++svgs;
  EXPECT_EQ(slides, 3u);
  EXPECT_EQ(svgs, 3u);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NE(page.find("id=\"slide-" + std::to_string(k) + "\""), std::string::npos);
    // Besides the drawing inlined in the page, each slide is also referred to as a separate SVG
    // file.
    EXPECT_NE(page.find("src=\"slide-" + std::to_string(k) + ".svg\""), std::string::npos);
  }
  EXPECT_NE(page.find("<td>&lt;b&gt;v1&lt;/b&gt;</td><td>&quot;quoted&quot;</td>"),
            std::string::npos);
  EXPECT_TRUE(IsValidUtf8(page));
}

TEST(Site, IndexPageListsFailedInputsWithTheirReasons) {
  // The second entry leaves ok at its default, which has to mean failed for the counts below to
  // hold.
  CatalogEntry ok, bad;
  ok.ok = true;
  ok.file = "good.sdd";
  bad.file = kHostile + ".sdd";
  bad.error = "damaged <compound> file";
  const std::string page = IndexPage({ok, bad});
  // The first number counts all inputs, the failed one included.
  EXPECT_NE(page.find("2 documents, 1 failed"), std::string::npos);
  EXPECT_NE(page.find("<td>&lt;img src=x onerror=alert(1)&gt;.sdd</td>"
                      "<td>damaged &lt;compound&gt; file</td>"),
            std::string::npos);
  EXPECT_EQ(page.find(kHostile), std::string::npos);
  // The path has no ../ in front, unlike on a document page, because the index lies at the top of
  // the site.
  EXPECT_NE(page.find("<script src=\"data/catalog.js\" defer></script>"), std::string::npos);
}

}  // namespace
