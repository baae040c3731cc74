// SPDX-License-Identifier: Apache-2.0
// The catalogue of a collection (`sddconv html`): its rows, the search
// index over every slide's words, the index page, and the site's own
// script and style sheet, built into the program. The catalogue and the
// index are scripts, not JSON: a page opened from the file system may not
// fetch files.
#pragma once

#include <sddconv/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace sddhost {

/// Bumped when the pages or the entry files beside them change shape, so
/// that --skip-existing rebuilds pages written by an older sddconv.
inline constexpr int kSiteFormat = 3;

/// Words of one slide kept in the search index at most; a slide of
/// endless distinct words must not make the index page unusable.
inline constexpr size_t kMaxWordsPerSlide = 4000;
/// Bytes of one word at most; longer runs are not words a person searches.
inline constexpr size_t kMaxWordBytes = 64;
/// Bytes of a slide's text the index keeps for the snippets around hits.
inline constexpr size_t kMaxSnippetTextBytes = 2000;

/// A JSON string literal (quotes included) that is also safe inside a
/// script: < > & and U+2028/U+2029 as \u escapes, invalid UTF-8 as U+FFFD.
std::string ScriptString(std::string_view text);

/// The words of `text` in order, folded as `grep --fold` folds
/// (sddconv/fold.h; app.js folds a query the same way): runs of letters and
/// digits (ASCII letters and digits, and every code point from U+00AA up
/// that is not punctuation, a space, a symbol of Latin-1 or U+FFFD). Words
/// longer than kMaxWordBytes once folded are skipped.
std::vector<std::string> SplitWords(std::string_view text);

/// One row of the catalogue, and the words of each of its slides.
struct CatalogEntry {
  std::string file;  // shown name: the input's path below its directory, valid UTF-8
  std::string href;  // the document's page from the site root; empty when it failed
  std::string pdf;   // the document's PDF from the site root; empty when none was made
  std::string kind, title, author, created, modified;
  uint64_t slides = 0, words = 0;
  bool ok = false;
  std::string error;
  /// Distinct folded words of each slide, sorted, at most kMaxWordsPerSlide.
  std::vector<std::vector<std::string>> slideWords;
  /// Each slide's text (notes after it), paragraphs apart by a newline, cut
  /// to kMaxSnippetTextBytes: what the search shows around a hit.
  std::vector<std::string> slideTexts;
  /// SHA-256 of the input; documents with the same one are one hit.
  std::string sha256;
};

/// The catalogue row of a converted document (`file` and `href` are left to
/// the caller), with its words.
CatalogEntry EntryForDocument(const Document &doc);

/// data/catalog.js: `window.SDD_CATALOG = {"rows": [[file, href, kind,
/// title, author, created, modified, slides, words, status, error, pdf],
/// ...]}`, rows in the order given.
std::string CatalogScript(const std::vector<CatalogEntry> &entries);

/// data/search.js: `window.SDD_SEARCH = {"words": [...], "postings": [...],
/// "texts": [...], "copies": {...}}`.
/// `words` are sorted by code point; postings[i] lists where words[i] is:
/// groups "D:S,S,..." apart by ';', D the row number (base 36) minus the
/// previous group's row (the first group's from 0), S the slide numbers
/// (from 1, base 36), ascending. A row whose SHA-256 an earlier row has is
/// not indexed: `copies` maps the first row of such a group (decimal) to
/// the others. `texts[row]` are the row's slides' texts (empty for a copy).
std::string SearchScript(const std::vector<CatalogEntry> &entries);

/// index.html: the shell the catalogue is drawn into, with the failed
/// inputs listed in the page itself.
std::string IndexPage(const std::vector<CatalogEntry> &entries);

/// The site-relative directory of a document's page for an input's name
/// below its directory: valid UTF-8, no empty, "." or ".." parts, controls
/// as '_', never the site's own assets/, data/ or index.html, nor a page's
/// own files (IsPageFileName). `taken` holds
/// the names given so far; a name already given gets "~2", "~3", ...
std::string SiteDirectoryName(const std::string &relative, std::unordered_set<std::string> &taken);

/// The files of a document's page, which no directory below it may be
/// named: index.html, entry.json, document.pdf, slide-N.svg, slide-N.png.
bool IsPageFileName(std::string_view name);
/// The page's own PDF beside its index.html (with --pdf).
inline constexpr const char *kPagePdf = "document.pdf";

/// The site's fixed files: assets/app.js and assets/style.css.
struct SiteFile {
  const char *path;
  std::string_view content;
};
std::vector<SiteFile> SiteAssets();

}  // namespace sddhost
