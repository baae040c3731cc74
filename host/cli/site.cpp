// SPDX-License-Identifier: Apache-2.0
#include "site.h"

#include <sddconv/fold.h>
#include <sddconv/html.h>
#include <sddconv/render_parts.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unordered_map>

namespace sddhost {

// Generated at build time from host/cli/site/ (see host/cli/CMakeLists.txt).
extern const char kSiteAppJs[];
extern const size_t kSiteAppJsSize;
extern const char kSiteStyleCss[];
extern const size_t kSiteStyleCssSize;

namespace {

// Decides what SplitWords keeps together. From 0xC0 up a code point counts as part of a word
// unless it is excluded here, so accented letters, Greek, Cyrillic and CJK ideographs need no
// table of their own.
bool IsWordCodePoint(uint32_t cp) {
  if (cp < 0x80)
    return (cp >= '0' && cp <= '9') || (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
  // Of this block only the ordinal signs and the micro sign count as letters.
  if (cp < 0xC0) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
  // The multiplication and division signs stand in the middle of the accented Latin letters.
  if (cp == 0xD7 || cp == 0xF7) return false;
  struct Range {
    uint32_t first, last;
  };
  // punctuation, currency, arrows to dingbats, CJK punctuation, private use
  // (symbol-font bullets), forms, full-width punctuation, specials
  static constexpr Range kNotWords[] = {{0x2000, 0x206F}, {0x20A0, 0x20CF}, {0x2190, 0x2BFF},
                                        {0x3000, 0x303F}, {0xE000, 0xF8FF}, {0xFE30, 0xFE4F},
                                        {0xFF00, 0xFF0F}, {0xFFF0, 0xFFFF}};
  for (const Range &r : kNotWords)
    if (cp >= r.first && cp <= r.last) return false;
  return true;
}

// Digits come out lowest first and are read back in reverse: 71 is 1 * 36 + 35 and gives "1z". The
// do loop makes 0 come out as "0", and a 64-bit value needs at most 13 digits, within the buffer's
// 16.
std::string Base36(uint64_t v) {
  char buf[16];
  size_t n = 0;
  do {
    const unsigned d = static_cast<unsigned>(v % 36);
    buf[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    v /= 36;
  } while (v != 0);
  return std::string(std::reverse_iterator(buf + n), std::reverse_iterator(buf));
}

// Code-point order, which is byte order for valid UTF-8; app.js compares
// the same way when it looks a word up.
bool ByCodePoint(const std::string &a, const std::string &b) {
  // Bytes are compared as unsigned: where char is signed, those of non-ASCII letters would
  // otherwise sort before "a".
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// The pointer leads into `doc` and is good only as long as its properties are unchanged. An empty
// value is passed over, so a later property with the same id can still be found.
const std::string *Find(const Document &doc, uint32_t id) {
  for (const sddhost::Property &p : doc.properties)
    if (p.id == id && !p.value.empty()) return &p.value;
  return nullptr;
}

std::string DateText(const Document &doc, uint32_t id) {
  const std::string *v = Find(doc, id);
  if (v == nullptr) return {};
  if (auto iso = IsoDate(*v)) return *iso;
  // A date that IsoDate does not recognise is shown as the document has it, not dropped.
  return *v;
}

// Longest name of one directory of the site, in bytes (file systems allow
// 255; room for a "~N" suffix).
constexpr size_t kMaxNamePartBytes = 200;

// The longest start of valid UTF-8 `text` of at most `bytes` bytes.
std::string CutAtCodePoint(std::string text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // text[cut] is the first byte to be dropped. If it is a continuation byte the cut would split a
  // character, so it moves back to the lead byte: "aé" cut at 2 of its 3 bytes becomes "a".
  size_t cut = bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

}  // namespace

bool IsPageFileName(std::string_view p) {
  if (p == "index.html" || p == "entry.json" || p == kPagePdf) return true;
  // The shortest such name, "slide-1.svg", has 11 bytes. The check also keeps the subtractions
  // below from wrapping around.
  if (p.size() < 11 || p.substr(0, 6) != "slide-") return false;
  const std::string_view suffix = p.substr(p.size() - 4);
  if (suffix != ".svg" && suffix != ".png") return false;
  // Ten bytes are prefix and suffix, so "slide-12.svg" leaves 12 - 10 = 2 characters, "12", which
  // must all be digits.
  return p.substr(6, p.size() - 10).find_first_not_of("0123456789") == std::string_view::npos;
}

// Builds a quoted JavaScript string from any bytes. Escaping <, > and & keeps text such as
// "</script>" from being taken for markup, and U+2028 and U+2029 are escaped because older
// JavaScript ends a line at them.
std::string ScriptString(std::string_view text) {
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    // A bad sequence is given the replacement code point so that it matches none of the escapes
    // and reaches the branch that writes U+FFFD.
    const uint32_t cp = d.ok ? d.cp : kReplacementCodePoint;
    char buf[16];
    if (cp == '"') {
      out += "\\\"";
    } else if (cp == '\\') {
      out += "\\\\";
    } else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 || cp == 0x2029 ||
               cp == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else if (!d.ok) {
      out += kReplacementUtf8;
    } else {
      out.append(text.substr(i, d.size));
    }
    i += d.size;
  }
  out += '"';
  return out;
}

// Words come out folded, in text order and with repeats. Whatever is not a word character ends a
// word, and so does a byte sequence that does not decode.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool tooLong = false;
  auto end = [&] {
    // A moved-from string has no promised content; the clear() after it makes `word` empty again
    // for the next one.
    if (!word.empty() && !tooLong) words.push_back(std::move(word));
    word.clear();
    tooLong = false;
  };
  for (size_t i = 0; i < text.size();) {
    const Utf8Char d = DecodeUtf8(text, i);
    i += d.size;
    if (!d.ok || !IsWordCodePoint(d.cp)) {
      end();
      continue;
    }
    if (tooLong) continue;
    AppendFolded(d.cp, word);
    // The length is that of the folded bytes. A word over the limit is left out whole, not cut:
    // the flag skips its remaining characters until the next separator.
    if (word.size() > kMaxWordBytes) tooLong = true;
  }
  end();
  return words;
}

// Fills in what the document itself tells. The fields that depend on where it came from or where
// its page goes, such as file, href and sha256, are left to the caller.
CatalogEntry EntryForDocument(const Document &doc) {
  CatalogEntry e;
  e.ok = true;
  e.kind = ToValidUtf8(doc.typeName);
  if (const std::string *t = Find(doc, SDD_PROP_TITLE)) e.title = ToValidUtf8(*t);
  if (const std::string *a = Find(doc, SDD_PROP_CREATED_BY)) e.author = ToValidUtf8(*a);
  e.created = ToValidUtf8(DateText(doc, SDD_PROP_CREATED_DATE));
  e.modified = ToValidUtf8(DateText(doc, SDD_PROP_MODIFIED_DATE));
  e.slides = doc.sections.size();
  e.slideWords.reserve(doc.sections.size());
  e.slideTexts.reserve(doc.sections.size());
  for (const Section &s : doc.sections) {
    std::vector<std::string> distinct;
    std::unordered_set<std::string> seen;
    std::string text;
    auto take = [&](const std::vector<Frame> &frames) {
      for (const Frame &f : frames) {
        if (f.isPrompt()) continue;  // a layout's prompt is no word of the slide
        for (const std::string &p : f.paragraphs) {
          // The limit is tested before a paragraph is added, so the text may run over by one
          // paragraph; the cut after the loops brings it back.
          if (text.size() < kMaxSnippetTextBytes) text.append(text.empty() ? "" : "\n").append(p);
          for (std::string &w : SplitWords(p)) {
            ++e.words;
            // e.words counts every occurrence, while the list holds each word once. The size is
            // tested first, so `seen` stops growing at the limit too; insert() copies the word,
            // which leaves it whole for the move.
            if (distinct.size() < kMaxWordsPerSlide && seen.insert(w).second)
              distinct.push_back(std::move(w));
          }
        }
      }
    };
    // Frames go before notes, so when a limit is reached it is the notes that lose out.
    take(s.frames);
    take(s.notes);
    // Sorting comes after the collecting, so the limit keeps the words that appear first on the
    // slide and not the first in the alphabet.
    std::sort(distinct.begin(), distinct.end(), ByCodePoint);
    e.slideWords.push_back(std::move(distinct));
    // The text is made valid first because the cut relies on valid UTF-8, and because replacement
    // characters can make it longer.
    e.slideTexts.push_back(CutAtCodePoint(ToValidUtf8(text), kMaxSnippetTextBytes));
  }
  return e;
}

// Each row is an array whose positions carry the meaning. The data-col numbers in IndexPage refer
// to them (0 the file, 2 the kind, 9 the status), so a field that moves here has to move there as
// well.
std::string CatalogScript(const std::vector<CatalogEntry> &entries) {
  std::string out = "window.SDD_CATALOG = {\"rows\": [\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    const CatalogEntry &e = entries[i];
    out += "[" + ScriptString(e.file) + "," + ScriptString(e.href) + "," + ScriptString(e.kind) +
           "," + ScriptString(e.title) + "," + ScriptString(e.author) + "," +
           ScriptString(e.created) + "," + ScriptString(e.modified) + "," +
           std::to_string(e.slides) + "," + std::to_string(e.words) + "," +
           (e.ok ? "\"ok\"" : "\"failed\"") + "," + ScriptString(e.error) + "," +
           ScriptString(e.pdf) + "]";
    out += i + 1 < entries.size() ? ",\n" : "\n";
  }
  out += "]};\n";
  return out;
}

// Writes four parts that refer to each other by position: postings[i] belongs to words[i], texts
// has one element per row, and copies maps a row to the later rows with the same content. Row
// numbers are indexes into `entries`, so the catalogue must be written from the same list in the
// same order.
std::string SearchScript(const std::vector<CatalogEntry> &entries) {
  // word -> (row, slide) in row order, then slide order: the postings come
  // out already sorted because the entries are walked in that order.
  struct Posting {
    uint32_t row, slide;
  };
  std::unordered_map<std::string, std::vector<Posting>> where;
  // identical inputs are one document to the search: the first row stands
  // for the others
  std::unordered_map<std::string, size_t> firstOf;
  std::vector<std::vector<size_t>> copies(entries.size());
  std::vector<bool> indexed(entries.size(), true);
  for (size_t row = 0; row < entries.size(); ++row) {
    const CatalogEntry &e = entries[row];
    // Failed entries and those without a hash are not grouped; otherwise all inputs with an empty
    // hash would pass for copies of one another.
    if (!e.ok || e.sha256.empty()) continue;
    const auto [it, first] = firstOf.emplace(e.sha256, row);
    // The hash was there already: it->second is the earliest row that has it, and this row is
    // listed under that one and left out of the index.
    if (!first) {
      copies[it->second].push_back(row);
      indexed[row] = false;
    }
  }
  for (size_t row = 0; row < entries.size(); ++row) {
    const CatalogEntry &e = entries[row];
    if (!indexed[row]) continue;
    // Slides are counted from 1 in the postings, while `texts` is an array from 0.
    for (size_t s = 0; s < e.slideWords.size(); ++s)
      for (const std::string &w : e.slideWords[s])
        where[w].push_back({static_cast<uint32_t>(row), static_cast<uint32_t>(s + 1)});
  }
  std::vector<const std::string *> words;
  words.reserve(where.size());
  // Pointers to the keys avoid copying every word. They stay good because the lookups below find
  // only keys that exist and add none to the map.
  for (const auto &[w, _] : where) words.push_back(&w);
  std::sort(words.begin(), words.end(),
            [](const std::string *a, const std::string *b) { return ByCodePoint(*a, *b); });

  std::string out = "window.SDD_SEARCH = {\"words\": [";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ',';
    out += ScriptString(*words[i]);
  }
  out += "],\n\"postings\": [";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) out += ",\n";
    std::string p;
    uint32_t lastRow = 0;
    bool open = false;
    // Rows are written as the difference to the row before, in base 36, each followed by its
    // slides. Row 3 with slides 1 and 2, then row 40 with slide 5, gives "3:1,2;11:5", as 40 - 3 =
    // 37 is "11".
    for (const Posting &ps : where[*words[i]]) {
      // `open` marks that a row has been started: lastRow begins at 0, so row 0 could not be told
      // from no row by the number alone.
      if (!open || ps.row != lastRow) {
        if (open) p += ';';
        p += Base36(ps.row - lastRow) + ":" + Base36(ps.slide);
        lastRow = ps.row;
        open = true;
      } else {
        p += "," + Base36(ps.slide);
      }
    }
    out += "\"" + p + "\"";
  }
  out += "],\n\"texts\": [";
  for (size_t row = 0; row < entries.size(); ++row) {
    out += row ? ",\n[" : "[";
    // A copy still gets its empty array, since leaving it out would shift the texts of all rows
    // after it.
    if (indexed[row])
      for (size_t s = 0; s < entries[row].slideTexts.size(); ++s)
        out += (s ? "," : "") + ScriptString(entries[row].slideTexts[s]);
    out += "]";
  }
  out += "],\n\"copies\": {";
  bool firstCopy = true;
  for (size_t row = 0; row < entries.size(); ++row) {
    if (copies[row].empty()) continue;
    // Rows are in decimal here, unlike in the postings: if rows 4 and 7 repeat row 0, this gives
    // "0":[4,7].
    out += (firstCopy ? "\"" : ",\"") + std::to_string(row) + "\":[";
    firstCopy = false;
    for (size_t k = 0; k < copies[row].size(); ++k)
      out += (k ? "," : "") + std::to_string(copies[row][k]);
    out += "]";
  }
  out += "}};\n";
  return out;
}

// The table of documents is written empty, for scripts to fill from data/catalog.js. The failed
// inputs are put into the page itself, so that list can be read without JavaScript.
std::string IndexPage(const std::vector<CatalogEntry> &entries) {
  size_t failed = 0;
  for (const CatalogEntry &e : entries) failed += e.ok ? 0 : 1;
  std::string out = HtmlHead("Catalogue \xE2\x80\x94 sddconv", "", "index", {"data/catalog.js"});
  out += "<header class=\"top\">\n<h1>Catalogue</h1>\n<p class=\"sub\" id=\"summary\">" +
         std::to_string(entries.size()) + (entries.size() == 1 ? " document" : " documents") +
         ", " + std::to_string(failed) + " failed</p>\n</header>\n<main>\n";
  out += R"(<section class="search" aria-labelledby="search-h">
<h2 id="search-h">Search the text</h2>
<form id="search-form" role="search">
<label for="q">Words</label>
<input id="q" type="search" autocomplete="off" spellcheck="false">
<button type="submit">Search</button>
</form>
<p id="search-status" aria-live="polite"></p>
<ol id="hits"></ol>
</section>
<section class="docs" aria-labelledby="docs-h">
<h2 id="docs-h">Documents</h2>
<p class="filter"><label for="filter">Filter</label>
<input id="filter" type="search" autocomplete="off" spellcheck="false"></p>
<p id="count" aria-live="polite"></p>
<div class="table-wrap" role="region" aria-labelledby="docs-h" tabindex="0">
<table id="docs">
<caption>Documents; each column heading sorts</caption>
<thead><tr>
<th scope="col" aria-sort="none"><button type="button" data-col="0">File</button></th>
<th scope="col" aria-sort="none"><button type="button" data-col="2">Kind</button></th>
<th scope="col" aria-sort="none"><button type="button" data-col="3">Title</button></th>
<th scope="col" aria-sort="none"><button type="button" data-col="4">Author</button></th>
<th scope="col" aria-sort="none"><button type="button" data-col="5">Created</button></th>
<th scope="col" aria-sort="none"><button type="button" data-col="6">Modified</button></th>
<th scope="col" aria-sort="none" class="num"><button type="button" data-col="7">Slides</button></th>
<th scope="col" aria-sort="none" class="num"><button type="button" data-col="8">Words</button></th>
<th scope="col" aria-sort="none"><button type="button" data-col="9">Status</button></th>
</tr></thead>
<tbody></tbody>
</table>
</div>
<nav class="pager" aria-label="Pages of the table">
<button type="button" id="prev">Previous</button> <span id="page"></span> <button type="button" id="next">Next</button>
</nav>
<noscript><p>The table and the search need JavaScript; each document's page works without it.</p></noscript>
</section>
)";
  out +=
      "<section class=\"failed\" aria-labelledby=\"failed-h\">\n<h2 id=\"failed-h\">Failed "
      "inputs</h2>\n";
  if (failed == 0) {
    out += "<p>None: every input was converted.</p>\n";
  } else {
    out +=
        "<table id=\"failed\">\n<caption>Inputs that could not be converted</caption>\n"
        "<thead><tr><th scope=\"col\">File</th><th scope=\"col\">Reason</th></tr></thead>\n"
        "<tbody>\n";
    for (const CatalogEntry &e : entries)
      if (!e.ok)
        out += "<tr><td>" + HtmlEscape(e.file) + "</td><td>" + HtmlEscape(e.error) + "</td></tr>\n";
    out += "</tbody>\n</table>\n";
  }
  out += "</section>\n</main>\n</body>\n</html>\n";
  return out;
}

// Cleans the path part by part, then makes the result unique. `taken` is both read and added to,
// so one set has to serve all documents of a site.
std::string SiteDirectoryName(const std::string &relative, std::unordered_set<std::string> &taken) {
  std::string name;
  for (const std::filesystem::path &part : std::filesystem::path(relative)) {
    std::string p = ToValidUtf8(part.string());
    // Dropping ".." and the root keeps the directory inside the site: "../a/deck.sdd" becomes
    // "a/deck.sdd".
    if (p.empty() || p == "." || p == ".." || p == "/") continue;
    for (char &c : p)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    // U+FFFD takes three bytes for each bad one: keep within a file
    // system's name length, cutting between code points
    if (p.size() > kMaxNamePartBytes) {
      size_t cut = 0;
      for (size_t i = 0; i < p.size();) {
        const size_t n = DecodeUtf8(p, i).size;
        // After 199 bytes of ASCII, a character of three bytes would reach 202, so the name ends
        // at 199.
        if (i + n > kMaxNamePartBytes) break;
        i += n;
        cut = i;
      }
      p.resize(cut);
    }
    // a page's own files sit in its directory; a document below it must
    // not take one of their names
    if (IsPageFileName(p)) p = "_" + p;
    if (!name.empty()) name += '/';
    name += p;
  }
  // A path such as "." or "/" has no part left.
  if (name.empty()) name = "document";
  const std::string first = name.substr(0, name.find('/'));
  // The site's own files are in these two directories at the top, so only the first part can
  // collide with them; "x/data" stays as it is.
  if (first == "assets" || first == "data") name = "_" + name;
  std::string unique = name;
  // insert() tests and reserves the name in one step. A second "deck.sdd" becomes "deck.sdd~2", a
  // third "deck.sdd~3".
  for (size_t k = 2; !taken.insert(unique).second; ++k) unique = name + "~" + std::to_string(k);
  return unique;
}

// The views point at arrays that last as long as the program, so nothing is copied. The length
// comes from the size constants, not from a closing NUL.
std::vector<SiteFile> SiteAssets() {
  return {{"assets/app.js", std::string_view(kSiteAppJs, kSiteAppJsSize)},
          {"assets/style.css", std::string_view(kSiteStyleCss, kSiteStyleCssSize)}};
}

}  // namespace sddhost
