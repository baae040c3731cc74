// SPDX-License-Identifier: Apache-2.0
// One document as the host collects it from the filter's output routines:
// sections -> frames -> paragraphs, properties, versions, and optionally a
// trace of every call. ConvertFile and ConvertMemory drive the filter
// through one document and collect it.
#pragma once

#include <sddconv/document_class.h>
#include <sddconv/encoding.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sddfilter.h"

namespace sddhost {

struct FilterTable;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Point {
  int32_t x = 0, y = 0;
};

/// The look of a run of text, as the filter's extended output resolved it
/// through the style sheets (SDD_XITEM_TEXT_STYLE). A member the document
/// does not give is absent, never guessed.
struct TextStyle {
  std::optional<std::string> font;      ///< the font family's name as stored (UTF-8)
  std::optional<uint32_t> fontFamily;   ///< SDD_XFONT_*: 1 decorative, 2 modern, 3 roman, 4 script,
                                        ///< 5 swiss, 6 system, 0 unknown
  std::optional<uint32_t> fontPitch;    ///< 0 unknown, 1 fixed, 2 variable
  std::optional<uint32_t> size;         ///< font height, drawing units (1/100 mm)
  std::optional<uint32_t> sizePercent;  ///< relative size as stored, 100 unless scaled
  std::optional<uint32_t> weight;       ///< 1 thin .. 5 normal .. 8 bold .. 10 black; 0 unknown
  std::optional<uint32_t> posture;      ///< 0 upright, 1 oblique, 2 italic
  std::optional<uint32_t>
      underline;  ///< 0 none, 1 single, 2 double, 3 dotted, 5 dash, ... as stored
  std::optional<uint32_t> strikeout;  ///< 0 none, 1 single, 2 double, 4 bold, 5 slash, 6 X
  std::optional<uint32_t> color;      ///< 0xRRGGBB
  std::optional<bool> shadow;         ///< shadowed letters
  std::optional<bool> outline;        ///< outlined (contour) letters
  bool operator==(const TextStyle &) const = default;
};

/// A stretch of a paragraph's text with one look; the runs of a paragraph
/// put together are its text.
struct StyledRun {
  std::string text;  ///< UTF-8 once the document is converted, as the paragraph's
  TextStyle style;
};

/// How a paragraph is set, as far as the filter said. `align`, `fontSize`
/// and `bold` are what the SVG page lays text out by (the collector leaves
/// them unknown); the members behind them are the extended output's
/// attributes, each absent when not given, and `runs` the text by look.
struct ParagraphStyle {
  enum class Align : uint8_t { kUnknown, kLeft, kCenter, kRight, kJustify };
  Align align = Align::kUnknown;
  uint32_t fontSize = 0;  // drawing units (1/100 mm); 0 when not known
  bool bold = false;
  std::optional<uint32_t> alignment = {};  ///< SDD_XALIGN_* as stored (0 left, 1 right, 2 justify,
                                           ///< 3 centre, 4 justify all lines, 5 end)
  std::optional<int32_t> leftIndent = {}, rightIndent = {},
                         firstLineIndent = {};              ///< drawing units
  std::optional<int32_t> spaceAbove = {}, spaceBelow = {};  ///< drawing units
  /// Line spacing as stored: rule 0 as the font gives, 1 exactly `height`,
  /// 2 at least `height`; inter 0 none, 1 `percent` of the line, 2 `gap`
  /// added.
  struct LineSpacing {
    uint32_t rule = 0, inter = 0;
    int32_t height = 0;
    uint32_t percent = 100;
    int32_t gap = 0;
    bool operator==(const LineSpacing &) const = default;
  };
  std::optional<LineSpacing> lineSpacing = {};
  std::optional<uint32_t> outlineLevel = {};  ///< as stored: titles 0, an outline's first level 1
  std::optional<bool> bullet = {};            ///< bullet or numbering shown
  /// The bullet item as stored (SDD_XITEM_BULLET), whether shown or not.
  struct Bullet {
    uint32_t kind =
        0;  ///< SDD_XBULLET_*: 0 A, 1 a, 2 I, 3 i, 4 1 (numbers), 5 none, 6 symbol, 128 bitmap
    uint32_t symbol = 0;  ///< kind 6: the symbol's byte in the bullet font's character set
    uint32_t start = 0;   ///< numbers: the first one
    uint32_t scale = 0;   ///< percent of the text's height
    int32_t width = 0;
    uint32_t color = 0;  ///< 0xRRGGBB
    std::string font;    ///< UTF-8
    uint32_t fontFamily = 0, fontCharset = 0;
  };
  std::optional<Bullet> bulletFormat = {};
  std::string styleName = {};  ///< the paragraph's style sheet (UTF-8), "" when none
  std::optional<uint32_t> styleFamily =
      {};                            ///< SDD_XSTYLE_FAMILY_*: 2 graphic, 0xAFFE presentation
  std::vector<StyledRun> runs = {};  ///< the text by look; empty without attributes
};

/// An object's line (SDD_XITEM_LINE_STYLE); members absent when not given.
struct LineStyle {
  std::optional<uint32_t> style;         ///< SDD_XLINE_*: 0 none, 1 solid, 2 dashed
  std::optional<int32_t> width;          ///< drawing units; 0 the thinnest line
  std::optional<uint32_t> color;         ///< 0xRRGGBB
  std::optional<uint32_t> transparency;  ///< percent
  /// The dash pattern: `dots` dots of `dotLength`, `dashes` dashes of
  /// `dashLength`, `distance` apart; style 0 rect, 1 round, 2/3 the same
  /// with lengths relative to the line width.
  struct Dash {
    uint32_t style = 0, dots = 0, dotLength = 0, dashes = 0, dashLength = 0, distance = 0;
  };
  std::optional<Dash> dash;
  /// An arrowhead: a polygon of `points` points (0: none) whose extent is
  /// boxWidth x boxHeight as stored, drawn `width` wide.
  struct Arrow {
    uint32_t points = 0;
    int32_t boxWidth = 0, boxHeight = 0;
    std::optional<int32_t> width;
    std::optional<bool> centered;
    std::vector<Point> polygon =
        {};  ///< the polygon's points as stored (SDD_XITEM_ARROW), at most 64
  };
  std::optional<Arrow> start, end;
};

/// An object's fill (SDD_XITEM_FILL_STYLE); members absent when not given.
struct FillStyle {
  std::optional<uint32_t> style;  ///< SDD_XFILL_*: 0 none, 1 solid, 2 gradient, 3 hatch, 4 bitmap
  std::optional<uint32_t> color;  ///< 0xRRGGBB
  std::optional<uint32_t> transparency;  ///< percent
  struct Gradient {
    uint32_t kind = 0;  ///< 0 linear, 1 axial, 2 radial, 3 elliptical, 4 square, 5 rectangular
    uint32_t from = 0, to = 0;                      ///< 0xRRGGBB
    uint32_t angle = 0;                             ///< tenths of a degree
    uint32_t border = 0, centerX = 0, centerY = 0;  ///< percent
    uint32_t fromIntensity = 100, toIntensity = 100, steps = 0;
  };
  std::optional<Gradient> gradient;
  struct Hatch {
    uint32_t kind = 0;  ///< 0 single, 1 double (crossed), 2 triple
    uint32_t color = 0;
    int32_t distance = 0;
    uint32_t angle = 0;  ///< tenths of a degree
  };
  std::optional<Hatch> hatch;
  bool bitmap = false;  ///< a bitmap is stored for the fill (its pixels are not read)
};

/// An object's shadow (SDD_XITEM_SHADOW).
struct ShadowStyle {
  std::optional<bool> on;
  std::optional<uint32_t> color;  ///< 0xRRGGBB
  std::optional<Point> offset;    ///< drawing units
  std::optional<uint32_t> transparency;
};

/// How an object sets its text (SDD_XITEM_TEXT_FRAME).
struct TextFrameStyle {
  std::optional<uint32_t> verticalAnchor;    ///< 0 top, 1 centre, 2 bottom, 3 the whole height
  std::optional<uint32_t> horizontalAnchor;  ///< 0 left, 1 centre, 2 right, 3 the whole width
  std::optional<int32_t> insetLeft, insetRight, insetTop, insetBottom;  ///< drawing units
  std::optional<bool> autoGrowHeight, autoGrowWidth;
  std::optional<uint32_t> fitToSize;  ///< 0 no, 1 scaled to the frame, 2 per line, 3 autofit
  std::optional<int32_t> minHeight;
};

/// An object's look, resolved through its style sheet (extended output with
/// attributes); absent parts were not sent.
struct ObjectStyle {
  std::string styleName;  ///< UTF-8, "" when the object names none
  std::optional<uint32_t> styleFamily;
  bool styleFound = false;  ///< the named style sheet is in the document
  std::optional<LineStyle> line;
  std::optional<FillStyle> fill;
  std::optional<ShadowStyle> shadow;
  std::optional<TextFrameStyle> textFrame;
};

/// What an empty presentation placeholder stands in for (extended output):
/// the prompt a page layout puts on a slide, a notes page or a master page
/// ("Click to add notes", "Doubleclick to add a title") until the user
/// fills it. The values are the filter's SDD_XPLACEHOLDER_* numbers.
enum class PlaceholderKind : uint8_t {
  kTitle = 1,
  kOutline = 2,
  kNotes = 3,
  kText = 4,
  kGraphic = 5,
  kObject = 6,
  kPage = 7,        // a slide's picture on a notes or handout page
  kBackground = 8,  // a master page's background rectangle: no prompt
  kOther = 9,
};

/// A point of a path as stored; `flags` is SDD_XPOINT_* (2: a Bezier
/// control point), 0 where the document stores none.
struct PathPoint {
  int32_t x = 0, y = 0;
  uint32_t flags = 0;
};

/// One polygon of an object's path (extended output).
struct PathPolygon {
  std::vector<PathPoint> points;
  bool closed = false;       // a closed (fillable) kind
  bool flagsStored = false;  // the points' flags were stored
};

/// The part of an ellipse an object of kind 4 to 7 shows: the ellipse fills
/// the frame's rectangle; the arc runs from `start` to `end`, hundredths of
/// a degree counter-clockwise from three o'clock (absent for kind 4).
struct Arc {
  uint32_t kind = 0;  // SDD_XARC_*: 4 ellipse, 5 sector, 6 arc, 7 segment
  std::optional<int32_t> start = {}, end = {};
};

/// An object's geometry beyond its rectangle, as the filter's extended
/// output tells it. Absent parts were not stored or not read.
struct Geometry {
  int32_t rotation = 0, shear = 0;  // hundredths of a degree as stored; 0 when not sent
  /// The object's own rectangle when it is not the frame's: unrotated (the
  /// angles turn it about its top left corner), an arc's whole ellipse.
  std::optional<Rect> own = {};
  std::optional<Arc> arc = {};
  std::vector<PathPolygon> polygons = {};  // polygons, curves, connectors, captions' tails
  /// A rectangle's corner radius where its record stores it (versions up
  /// to 5), drawing units.
  std::optional<int32_t> cornerRadius = {};
  /// A measure line's end points; `ownText` when the text it shows is its
  /// own (the paragraphs), else the length the suite measures.
  struct Measure {
    Point start, end;
    bool ownText = false;
  };
  std::optional<Measure> measure = {};
};

/// What a graphic object (kind 22) or an embedded-object frame (kind 23)
/// says of its picture (extended output).
struct FramePicture {
  /// Index into Document::pictures; absent when none is stored or it could
  /// not be read.
  std::optional<size_t> index = {};
  /// What is cut off each side of the picture (left, top, right, bottom),
  /// drawing units; absent when not given.
  std::optional<Rect> crop = {};
  bool mirrored = false;
  bool linked = false;  ///< a graphic linked from `fileName`
  /// A graphic object's link: the file and the import filter's name (UTF-8).
  std::string fileName = {}, filterName = {};
  /// An embedded object: its storage in the compound file and the program it
  /// belongs to (UTF-8); `replacement` when a replacement picture is stored.
  std::string persistName = {}, programName = {};
  bool replacement = false;
};

struct Frame {
  Rect rect;
  uint32_t flags = 0;
  std::vector<std::string> paragraphs;  // a line break inside one is '\n'
  // What the filter's extended output adds; left as they are without it.
  // (Each with an initializer, so that {rect, flags, paragraphs} stays a
  // complete initializer.)
  std::vector<ParagraphStyle> styles = {};  // empty, or one per paragraph
  std::optional<uint32_t> kind = {};        // the object's kind as stored
  std::optional<uint32_t> layer = {};
  bool master = false;  // from a master page
  /// From a master page: its number among the master pages (SddXPage.number).
  std::optional<uint32_t> masterPage = {};
  uint32_t groupDepth = 0;
  std::optional<uint32_t> fillColor = {}, lineColor = {};  // 0xRRGGBB
  std::vector<Point> points = {};  // end points of a line, points of a polyline
  /// Set when the object is an empty presentation placeholder (its
  /// paragraphs are then the layout's prompt, not content).
  std::optional<PlaceholderKind> placeholder = {};
  Geometry geometry = {};  // extended output
  /// Graphic objects and embedded-object frames: their picture (extended
  /// output).
  std::optional<FramePicture> picture = {};

  /// An empty placeholder that shows a prompt: every kind but the master
  /// page's background. Text, HTML, the search index and SVG leave these
  /// out, and JSON unless asked for them.
  bool isPrompt() const { return placeholder && *placeholder != PlaceholderKind::kBackground; }
  /// The object's line, fill, shadow and text frame, from the extended
  /// output's attributes; absent without them.
  std::optional<ObjectStyle> style = {};
};

/// A page's size as its own record stores it, in drawing units.
struct PageSize {
  int32_t width = 0, height = 0;
  bool landscape = false;  // as stored, or wider than high when not stored
};

/// What fills a page behind its objects (extended output): the page's own
/// background object, or its master page's background rectangle.
struct PageBackground {
  enum class Source : uint8_t { kPage = 1, kMaster = 2 };  // SDD_XBACKGROUND_*
  Source source = Source::kMaster;
  std::optional<uint32_t> masterPage = {};  // kMaster: that master page's number
  std::optional<FillStyle> fill = {};       // absent when the fill is not known
};

/// A master page a page is drawn on (extended output), with the layers of
/// it that show there.
struct MasterUse {
  uint32_t masterPage = 0;  // SddXPage.number of the master page
  bool met = false;         // the document holds that master page (it came before the page)
  /// Bit (i % 32) of word i / 32: the master page's layer i shows.
  std::array<uint32_t, 8> layers = {};
  /// Layer ids outside the set (above 255) are taken as shown.
  bool shows(uint32_t layer) const {
    return layer >= 256 || ((layers[layer / 32] >> (layer % 32)) & 1u) != 0;
  }
  std::vector<uint32_t> hiddenLayers() const;  // ascending
};

struct Section {
  Rect page;  // the frame of the section's vector header
  std::vector<Frame> frames;
  // extended output
  std::optional<PageSize> pageSize = {};  // the page the section's objects are drawn on
  uint32_t slide = 0;                     // the slide's number; 0 when not known
  std::vector<Frame> notes = {};          // objects of the slide's notes page
  std::vector<Frame> handout = {};        // objects of a handout page
  /// The master page the section's page is drawn on: its number among the
  /// master pages, from 0 in stream order (SddXPage.number of a master page;
  /// its frames are those with `master` set).
  std::optional<uint32_t> masterPage = {};
  std::optional<PageBackground> background = {};  // the section's page's
  /// The master pages the section's page is drawn on, as its descriptor
  /// list stores them (the first is `masterPage`), at most
  /// SDD_XPAGE_MASTERS_MAX; `mastersStored` says how many the list holds.
  std::vector<MasterUse> masters = {};
  uint32_t mastersStored = 0;

  /// The page to draw on: the stored page, else the vector header's frame.
  PageSize shownPage() const;
  /// Whether frame `f` shows on the section's page: every object of the
  /// page's own; a master page's object when the page is drawn on that
  /// master page with the object's layer shown, or when the page names no
  /// master page the document holds (or the section's masters, or the
  /// frame's master page or layer, are not known).
  bool shows(const Frame &f) const;
};

/// Which of a section's lists a frame is in.
enum class FrameList : uint8_t { kFrames, kNotes, kHandout };

/// A picture of the document (extended output): a graphic object's or an
/// embedded object's replacement, once per document however many frames
/// show it (pictures are told apart by their SHA-256).
struct Picture {
  uint32_t format = SDD_XPICTURE_UNKNOWN;  ///< SDD_XPICTURE_*
  /// SDD_XCODING_*: how `bytes` are coded. A bitmap the document stores
  /// with zlib-coded pixels is inflated by the host into a plain bitmap
  /// file (coding raw); `storedCoding` and `storedSize` say how it was stored.
  uint32_t coding = SDD_XCODING_RAW;
  std::vector<uint8_t> bytes;  ///< raw: a file of its format; else as stored
  uint32_t storedCoding = SDD_XCODING_RAW;
  uint64_t storedSize = 0;
  std::string sha256;  ///< of `bytes`, lowercase hex
  /// Pixels, when the picture's header says them.
  std::optional<uint32_t> width = {}, height = {};
  /// False when the stored picture was cut short: `bytes` is what there was.
  bool complete = true;
  /// Where it is shown: the section (from 1, in document order), the slide
  /// of the page the frame stands on (a master page's object: the section's
  /// slide; 0 when not known), the list and the frame's index in it.
  struct Use {
    uint32_t section = 0;
    uint32_t slide = 0;
    FrameList list = FrameList::kFrames;
    size_t frame = 0;
    /// The frame's index among those of its list that show no prompt
    /// (Frame::isPrompt), as JSON lists them without placeholders; `prompt`
    /// when the frame itself is one.
    size_t shownFrame = 0;
    bool prompt = false;
    bool operator==(const Use &) const = default;
  };
  std::vector<Use> uses = {};

  /// "png", "jpeg", "gif", "bmp", "wmf", "emf", "svm", "tiff", "met", "pict",
  /// "eps", or "unknown".
  const char *formatName() const;
  /// The media type ("image/png"), "application/octet-stream" when unknown.
  const char *mediaType() const;
};

/// Picture bytes kept per document; past it pictures are left out with a
/// warning.
inline constexpr size_t kMaxPictureBytes = size_t{256} << 20;

struct Property {
  uint32_t id = 0;
  std::string value;
  // extended output: the date and time as stored ("2001-06-02T14:05:09", or
  // "hh:mm:ss" for the editing time), a user-defined field's name
  std::string stamp = {}, name = {};
};

/// One saved version: its two strings and its date, each empty when the
/// filter sent no block for it.
struct Version {
  std::string first, second, date;
  std::string stamp = {};  // extended output: "YYYY-MM-DDThh:mm:ss"
};

/// One output-routine call as the filter made it, or (routine 0) a note of
/// the host's own call of an entry point with its status.
struct TraceCall {
  int routine = 0;
  uint32_t args[4] = {};
  int32_t answer = 0;       // what the host answered (OutBreak)
  uint8_t dataSize = 0;     // bytes of `data` copied from the record passed
  bool hasData = false;     // the call carried a non-null address
  bool userWordsOk = true;  // the last two words were the ones the host set
  std::array<uint8_t, sizeof(FrameRecord)> data{};
  const char *note = nullptr;  // routine 0: the entry point's name
};

struct Document {
  std::string path;
  std::string typeName;
  DocumentClass documentClass;  // from the compound file itself, not the filter
  EncodingChoice encoding;
  std::vector<Property> properties;  // in the order the filter sent them
  std::vector<Version> versions;
  std::vector<Section> sections;
  uint32_t baseDate = 0;  // document setting 0x54, 0 when not sent
  int formatBlocks = 0;
  uint64_t calls = 0;
  int protocolErrors = 0;  // calls with wrong user words
  bool ended = false;      // the filter reported the end of the model
  /// The filter sent extended output (SDD_OPTION_EXTENDED): dates it did not
  /// send are then dates the document never set.
  bool extended = false;
  /// What could not be read, in plain words (a group whose members were not
  /// found, text cut at a record's end, a field not found).
  std::vector<std::string> warnings;
  /// Pictures of graphic objects and embedded objects' replacements
  /// (extended output); frames refer to them by FramePicture::index.
  std::vector<Picture> pictures;
  std::vector<TraceCall> trace;

  /// Converts every string from the document's encoding to UTF-8.
  void convertText();
  /// Converts the metadata's strings only (the sections' are converted as
  /// each is handed out).
  void convertHeadText();
};

/// What an empty file-name field shows: the last part of the document's
/// path, when it is printable ASCII (the text is converted from the
/// document's character set after it is collected); else, and for standard
/// input ("-"), nothing.
std::string FieldFileName(std::string_view path);

/// Path points kept per document; the rest are left out with a warning.
inline constexpr size_t kMaxPathPoints = size_t{1} << 22;

/// Warnings kept per document; past it one more says how many were left out.
inline constexpr size_t kMaxWarnings = 1000;

/// Limits on what one document may produce.
struct Limits {
  /// Output calls per document; past it the host stops the read (a filter
  /// fault or a hostile file must not fill the memory).
  uint64_t maxCalls = 64u << 20;
  /// Trace entries kept per document (about 100 bytes each); the trace says
  /// how many calls it left out.
  uint64_t maxTrace = 2u << 20;
};

struct ConvertOptions {
  std::string encoding;  // --encoding; empty: from the document
  bool trace = false;
  uint32_t serial = 0;  // second user word, one per document of a run
  Limits limits;
  /// Asks the filter for its extended output (pages, object kinds, fields in
  /// place, notes, dates as stored). Off, every call is the plain one.
  bool extended = true;
  /// When set, every section goes here (its text already UTF-8) once its
  /// reads are over, and the result keeps none: output can be written while
  /// the document is read, in memory that does not grow with it. The
  /// document is the result so far; its text is not UTF-8 yet.
  std::function<void(const Document &, Section &&)> onSection;
};

/// Why a conversion failed, for callers that sort failures; `error` says
/// the same in words.
enum class ErrorKind {
  kNone,             // converted
  kNotCompound,      // "not a compound file"
  kDamaged,          // the compound-file signature, but the file cannot be read
  kNotPresentation,  // a compound file without a drawing stream
  kProtected,        // password-protected
  kFilter,           // the filter refused the document or the host stopped it
  kIo,               // the onSection callback threw (its output could not be written)
  kMissing,          // "no such file"
  kUnreadable,       // "cannot be read: ..."
  kIsDirectory,      // a directory, not a file
};

struct ConvertResult {
  bool ok = false;
  ErrorKind kind = ErrorKind::kNone;
  /// Plain words, one line, for "sddconv: FILE: error"; never the path.
  std::string error;
  Document doc;
};

/// Fewest bytes of the drawing stream one section can take: every section
/// after the first starts at a page record, whose header alone is 10 bytes.
inline constexpr uint64_t kMinBytesPerSection = 10;

/// Sections a drawing stream of `size` bytes can hold at most.
uint64_t MaxSections(uint64_t drawStreamSize);

/// Drives the filter, through its routine table, over the document at `path`
/// and collects it; text is converted to UTF-8 before it returns. A filter
/// that stops making progress, reports more sections than the drawing
/// stream can hold or floods the host ends the conversion with an error.
/// The filter's stream is closed and its state freed on every path, an
/// exception from `options.onSection` included (the conversion then fails
/// with that exception's words, kind kIo). Never throws.
ConvertResult ConvertFile(const FilterTable &table, const std::string &path,
                          const ConvertOptions &options);

/// ConvertFile over a document of `size` bytes at `data` (read in place, no
/// temporary file). `name` is what `doc.path` holds. Never throws.
ConvertResult ConvertMemory(const FilterTable &table, const void *data, size_t size,
                            const std::string &name, const ConvertOptions &options);

/// The version of the libgsf the library runs with ("1.14.50").
std::string LibgsfVersion();

/// Plain words for a status of VwStreamOpen or VwStreamSection.
std::string DescribeStatus(int32_t status);

}  // namespace sddhost
