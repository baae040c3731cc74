// SPDX-License-Identifier: Apache-2.0
// The renderers' parts that the library's own front ends (the command line,
// the catalogue, the Python module) and its tests use beside <sddconv/render.h>:
// the JSON trees, the metadata keys, the streamed JSON's pieces, the
// pictures' line breaking and the escaping. Not installed: an outside host
// renders with <sddconv/render.h>.
#pragma once

#include <sddconv/render.h>

#include <cstdint>
#include <memory>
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

/// One section's part of RenderText (without the separator before it).
void AppendSectionText(const Section &section, std::string &out, const TextOptions &options = {});
/// One paragraph of it: a line break inside it starts a new line, and no
/// line ends in whitespace (each line ends in '\n').
void AppendTextParagraph(std::string_view paragraph, std::string &out);
/// One line of it (no line break inside): without the whitespace that ends
/// it, and '\n'.
void AppendTextLine(std::string_view line, std::string &out);
/// What stands between two sections' text.
void AppendSectionSeparator(std::string &out);

/// "YYYY-MM-DDThh:mm:ss" as a person reads it: "YYYY-MM-DD hh:mm:ss".
std::string TimestampText(std::string_view stamp);

/// The JSON object of docs/json.md.
nlohmann::ordered_json RenderJson(const Document &doc, const JsonOptions &options = {});
/// RenderJsonText in pieces, for output that leaves while the document is
/// read: JsonTextBegin (everything before the first section; `doc`'s own
/// sections are not written), AppendJsonSection for each section in order
/// (`index` counts from 0), then JsonTextEnd with the number of sections.
std::string JsonTextBegin(const Document &doc, bool lines);
void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out,
                       const JsonOptions &options = {});
/// AppendJsonSection for the sections of one document in turn, into a
/// buffer of its own that it keeps with what it learnt of the document's
/// frames from one section to the next: each section's text is a view into
/// the buffer, good until the next call.
class JsonSectionWriter {
 public:
  explicit JsonSectionWriter(bool lines, const JsonOptions &options = {});
  ~JsonSectionWriter();
  JsonSectionWriter(const JsonSectionWriter &) = delete;
  JsonSectionWriter &operator=(const JsonSectionWriter &) = delete;
  std::string_view write(const Section &section, size_t index);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
/// The tree of one section as RenderJson holds it (`index` counts from 0).
nlohmann::ordered_json SectionJsonTree(const Section &section, size_t index,
                                       const JsonOptions &options = {});
std::string JsonTextEnd(size_t sections, bool lines, const std::vector<std::string> &warnings = {});
/// The same with the document's pictures (written when it has any) in
/// front of its warnings, their uses numbered as `options` lists frames.
std::string JsonTextEnd(size_t sections, bool lines, const Document &doc,
                        const JsonOptions &options = {});

/// The document in the content-extraction server's recursive metadata list
/// (`--keys=tika`, docs/json.md): one object of string values for the
/// document, its text under "X-TIKA:content".
nlohmann::ordered_json RenderTika(const Document &doc);
/// "application/vnd.stardivision.draw" for a drawing, else
/// "application/vnd.stardivision.impress".
const char *TikaContentType(const Document &doc);

/// The name of an object kind as stored ("rectangle"), or null for a kind
/// whose meaning the documents seen do not show.
const char *ObjectKindName(uint32_t kind);
/// The name of a placeholder kind ("notes").
const char *PlaceholderKindName(PlaceholderKind kind);

/// The faces whose advance widths the pictures' line breaking knows: every
/// font a picture names falls back to one of them (DejaVu Sans when the
/// document names none).
enum class FontFace : uint8_t {
  kDejaVuSans,
  kLiberationSans,
  kLiberationSerif,
  kLiberationMono,
  kDejaVuSerif,
  kLiberationSansNarrow
};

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

/// The pictures one document's pages show, each made ready once for all of
/// them: a bitmap converted to PNG, a metafile drawn at its frame's
/// resolution, and the data URI's text of either or of a picture shown as
/// stored, kept by the picture's SHA-256 (and the pixels a metafile is drawn
/// in) for the pages after, so that a logo on the master page is converted
/// once, not once a slide. Holds at most kMaxKeptPictures of them and
/// kMaxKeptPictureBytes of their text (the oldest go first; a larger one is
/// made for each use). Remembers the pictures their library could not draw,
/// for PicturesDrawnAsFrames to tell. One per document: it names pictures by
/// their place in the document's list too.
class PagePictures {
 public:
  PagePictures();
  ~PagePictures();
  PagePictures(const PagePictures &) = delete;
  PagePictures &operator=(const PagePictures &) = delete;
  /// How many pictures were converted (or their conversion tried), kept or
  /// not.
  size_t conversions() const;
  /// Why picture `index` of the document could not be drawn by its library,
  /// or nullptr when it was drawn or never tried.
  const char *failure(size_t index) const;
  /// The pages are to be drawn into pixels (PNG, PDF): a PNG, JPEG or GIF
  /// picture whose header states more than kMaxDrawnPixels, or no size, is
  /// left out of them, its frame drawn, and failure() tells why. Pages for
  /// an SVG carry every picture as stored, as nothing there decodes it.
  void drawIntoPixels();

  struct Impl;
  Impl &impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};
/// Data URIs' text kept by PagePictures at most, and pictures.
inline constexpr size_t kMaxKeptPictureBytes = size_t{48} << 20;
inline constexpr size_t kMaxKeptPictures = 256;

/// RenderSvgPage with the pictures made ready for the document's other
/// pages: a document's pages drawn with one PagePictures convert each
/// picture once.
std::string RenderSvgPage(const Document &doc, const Section &section, size_t number,
                          const SvgOptions &options, PagePictures &pictures);

/// What the pictures cannot show of the document's pictures, one line each
/// ("slide 3: picture in EMF format drawn as its frame (no reader for it
/// here)"): the vector metafiles no maintained library here reads, and the
/// Windows metafiles whose records do not hold together ("... (it cannot be
/// read: its records run past its end)"). Pictures cut short or of no known
/// format are the filter's warnings.
std::vector<std::string> PicturesDrawnAsFrames(const Document &doc);
/// The same, with the pictures that passed those checks but that their
/// library could not draw when `drawn`'s pages tried them ("... drawn as its
/// frame (libwmf could not draw it)").
std::vector<std::string> PicturesDrawnAsFrames(const Document &doc, const PagePictures &drawn);

/// The document without its sections, named `path`, its metadata UTF-8: what
/// a renderer of a streamed document needs before its first page (complete
/// once the first section is, where the filter reports the metadata).
Document DocumentHead(const Document &doc, std::string path);
/// Gives `head` the pictures `doc` has gathered since it last caught up (a
/// document's pictures only grow; the frames' indices name them), so that
/// its pages show the pictures their frames hold.
void CatchUpPictures(Document &head, const Document &doc);

/// One trace line (without the newline).
std::string TraceLine(const TraceCall &call);

/// Escapes text for XML character data and attribute values; characters
/// XML 1.0 does not allow become U+FFFD.
std::string XmlEscape(std::string_view text);
/// XmlEscape, appended to `out`.
void AppendXmlEscaped(std::string &out, std::string_view text);
/// A number of drawing units as the SVG pictures write it: to a tenth,
/// rounded as printf's "%.1f" rounds, without a ".0", "-0" as "0"; six
/// significant digits from 10^15 up ("%.6g"); 0 for what is not finite.
void AppendSvgNumber(std::string &out, double v);
/// How many bytes at the start of `text` are printable ASCII that escaping
/// leaves as they are (what AppendXmlEscaped copies before it looks closer).
size_t PlainXmlPrefix(std::string_view text);

}  // namespace sddhost
