// SPDX-License-Identifier: Apache-2.0
// Renderers of a collected Document: text, JSON, SVG, info and trace.
// All take text that Document::convertText has made UTF-8.
#pragma once

#include <sddconv/document.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// How a property is shown: its metadata key and label, and how its value
/// reads.
struct PropertyKey {
  enum class Kind { kText, kDate, kDuration, kNumber };
  uint32_t id;
  const char *key;    // "dc:title"
  const char *label;  // "Title"
  Kind kind;
};

/// The key of a property id, or null for an id the host does not know.
const PropertyKey *KeyForProperty(uint32_t id);

/// "MM/DD/YY" to "YYYY-MM-DD": two-digit years 69 to 99 are 1969 to 1999,
/// 00 to 68 are 2000 to 2068. nullopt when the text is not such a date.
std::optional<std::string> IsoDate(std::string_view mmddyy);
/// "HH:MM:SS" to an ISO 8601 duration ("PT3H0M5S"), or nullopt.
std::optional<std::string> IsoDuration(std::string_view hhmmss);

struct TextOptions {
  bool notes = true;  // a slide's notes after it, under kNotesMarker
};
/// The line above a slide's notes in the text.
inline constexpr const char *kNotesMarker = "--- notes ---";

/// Text: sections apart by a form feed on a line of its own, frames by an
/// empty line, one line per paragraph and per line break inside one, no line
/// ending in whitespace; a slide's notes after it under kNotesMarker.
std::string RenderText(const Document &doc, const TextOptions &options = {});
/// One section's part of RenderText (without the separator before it).
void AppendSectionText(const Section &section, std::string &out, const TextOptions &options = {});
/// What stands between two sections' text.
void AppendSectionSeparator(std::string &out);

/// "YYYY-MM-DDThh:mm:ss" as a person reads it: "YYYY-MM-DD hh:mm:ss".
std::string TimestampText(std::string_view stamp);

struct JsonOptions {
  /// List empty presentation placeholders too (their frames marked
  /// "placeholder": true); by default those that show a prompt are left out.
  bool placeholders = false;
};

/// The JSON object of docs/json.md.
nlohmann::ordered_json RenderJson(const Document &doc, const JsonOptions &options = {});
/// RenderJson(doc).dump() as written (indent 2, or one line for JSON Lines,
/// invalid UTF-8 replaced), built one section at a time so that the whole
/// tree never exists at once.
std::string RenderJsonText(const Document &doc, bool lines, const JsonOptions &options = {});
/// RenderJsonText in pieces, for output that leaves while the document is
/// read: JsonTextBegin (everything before the first section; `doc`'s own
/// sections are not written), AppendJsonSection for each section in order
/// (`index` counts from 0), then JsonTextEnd with the number of sections.
std::string JsonTextBegin(const Document &doc, bool lines);
void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out,
                       const JsonOptions &options = {});
/// The tree of one section as RenderJson holds it (`index` counts from 0).
nlohmann::ordered_json SectionJsonTree(const Section &section, size_t index,
                                       const JsonOptions &options = {});
std::string JsonTextEnd(size_t sections, bool lines, const std::vector<std::string> &warnings = {});

/// The document in the content-extraction server's recursive metadata list
/// (`--keys=tika`, docs/json.md): one object of string values for the
/// document, its text under "X-TIKA:content".
nlohmann::ordered_json RenderTika(const Document &doc);
/// RenderTika(doc) as written: indented, or one line for JSON Lines.
std::string RenderTikaText(const Document &doc, bool lines);
/// "application/vnd.stardivision.draw" for a drawing, else
/// "application/vnd.stardivision.impress".
const char *TikaContentType(const Document &doc);

/// The version of the JSON form (docs/json.md), the top level's "format".
inline constexpr int kJsonFormatVersion = 3;

/// The name of an object kind as stored ("rectangle"), or null for a kind
/// whose meaning the documents seen do not show.
const char *ObjectKindName(uint32_t kind);
/// The name of a placeholder kind ("notes").
const char *PlaceholderKindName(PlaceholderKind kind);

struct SvgOptions {
  bool outlines = false;      // a grey box around every frame
  bool placeholders = false;  // empty placeholders' prompts, in grey (else left out)
};

/// The SVG picture of one section (`number` counts from 1): the page at its
/// stored size, master-page objects behind the page's own, shapes whose
/// geometry is known, and every paragraph wrapped at word boundaries, set as
/// stored where known and otherwise fitted to its frame, never off the page.
std::string RenderSvgPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &options = {});
/// One SVG document per section.
std::vector<std::string> RenderSvg(const Document &doc, const SvgOptions &options = {});

/// The faces whose advance widths the pictures' line breaking knows: every
/// font a picture names falls back to one of them (DejaVu Sans when the
/// document names none).
enum class FontFace : uint8_t { kDejaVuSans, kLiberationSans, kLiberationSerif, kLiberationMono };

/// Width of UTF-8 text in em, with the advance widths of `face` (DejaVu Sans
/// by default); characters the face's tables lack count as an average
/// letter, or a full em from U+2E80 on.
double TextAdvance(std::string_view text, bool bold, FontFace face = FontFace::kDejaVuSans,
                   bool italic = false);
/// The face whose widths stand for a font-family list as the pictures write
/// it ("'Times New Roman', 'Liberation Serif', serif": Liberation Serif).
FontFace FaceOfFamilyList(std::string_view fontFamily);

/// A piece of a line that starts at `x` (em from the line's start).
struct TextRun {
  double x = 0;
  std::string text;
  uint32_t look = 0;  // which of the paragraph's looks it has (0 for BreakLines)
};
struct TextLine {
  std::vector<TextRun> runs;  // more than one after a tab or a change of look
  double width = 0;           // em
  bool tabbed = false;        // a tab moved a run: each run stands where its x says
};
/// Breaks a paragraph into lines at most `width` em wide: at '\n' always, at
/// spaces when the next word does not fit; a word is split only when it alone
/// is wider than a line. Spaces at the paragraph's start stay, spaces where a
/// line was broken go; a tab moves to the next multiple of `tabStop` em.
/// Gives at most `maxLines` lines, and one empty line for empty text.
std::vector<TextLine> BreakLines(std::string_view text, double width, bool bold, double tabStop,
                                 size_t maxLines);

/// The metadata for a person to read.
std::string RenderInfo(const Document &doc);

/// Every output-routine call, one line each.
std::string RenderTrace(const Document &doc);
/// One trace line (without the newline).
std::string TraceLine(const TraceCall &call);

/// Escapes text for XML character data and attribute values; characters
/// XML 1.0 does not allow become U+FFFD.
std::string XmlEscape(std::string_view text);

/// Splits `text` into lines of at most `width` characters (UTF-8 code
/// points), breaking at spaces where it can. Tabs count as one space.
std::vector<std::string> WrapText(std::string_view text, size_t width);

}  // namespace sddhost
