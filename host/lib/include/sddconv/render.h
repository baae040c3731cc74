// Renderers of a collected Document: text, JSON, SVG, info and trace.
// All take text that Document::convertText has made UTF-8.
#pragma once

#include <sddconv/document.h>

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

/// Text: sections apart by a form feed, frames by an empty line, one line
/// per paragraph.
std::string RenderText(const Document &doc);
/// One section's part of RenderText (without the form feed before it).
void AppendSectionText(const Section &section, std::string &out);

/// The JSON object of docs/json.md.
nlohmann::ordered_json RenderJson(const Document &doc);
/// RenderJson(doc).dump() as written (indent 2, or one line for JSON Lines,
/// invalid UTF-8 replaced), built one section at a time so that the whole
/// tree never exists at once.
std::string RenderJsonText(const Document &doc, bool lines);
/// RenderJsonText in pieces, for output that leaves while the document is
/// read: JsonTextBegin (everything before the first section; `doc`'s own
/// sections are not written), AppendJsonSection for each section in order
/// (`index` counts from 0), then JsonTextEnd with the number of sections.
std::string JsonTextBegin(const Document &doc, bool lines);
void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out);
std::string JsonTextEnd(size_t sections, bool lines);

/// One SVG document per section.
std::vector<std::string> RenderSvg(const Document &doc);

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
