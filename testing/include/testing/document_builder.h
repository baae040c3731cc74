// SPDX-License-Identifier: Apache-2.0
// Builders of the two streams the drawing reader walks: "StarDrawDocument3"
// (records, master pages, pages, objects, texts) and "SfxStyleSheets" (the
// header and the item pool with its field array). Every length, size and
// absolute position is computed here, so a caller says what a document
// holds, not where its bytes go. Plain C++ (no test framework), for tests,
// benchmarks, fuzz seeds and tools alike.
//
//   DrawingBuilder d;
//   d.layer(1, "LAYER_BACKGRNDOBJ");
//   d.masterPage(800, 600).object({0, 0, 800, 100}).on(1).text({"Title"}).end();
//   d.page(1).object({10, 10, 300, 60}).text({"Hello", Paragraph("Day ").field(0)}).end();
//   Bytes draw = d.finish();
//
//   StyleSheetBuilder s;
//   s.array(4000).fieldArray({Field::PageNumber()});
//   Bytes style = s.finish();        // stylePoolStart is s.poolStart()
//
// Call order follows the stream: layers and other top-level records, master
// pages, pages; inside an open master page or page: objects and records,
// closed by end() (or by the next page, or finish()).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/style_pool_builder.h"
#include "testing/test_host.h"

namespace sddtest {

inline constexpr uint16_t kFieldItem = 4022;
inline constexpr uint32_t kTextMarker = 0x42345678u;

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

/// A stored text field (FieldEntry): a kind byte and its field data.
struct Field {
  uint8_t kindByte = 0;
  Bytes data;
  std::optional<uint32_t> length;  // stored length word; default: data.size()

  static Field Date(uint32_t packedDate, uint16_t s = 0);                 // kind 2
  static Field Time(uint32_t packedTime, uint16_t s = 0);                 // kind 105
  static Field PageNumber();                                              // kind 100
  static Field SecondString(const std::string &a, const std::string &b);  // kind 3, shows b
  static Field String(const std::string &a);                              // kind 106
  static Field StringPair(const std::string &a, const std::string &b);    // kind 107, "b a"
  static Field Raw(uint8_t kindByte, Bytes data);
};

/// An attribute run of a paragraph (8 bytes).
struct Run {
  uint16_t itemId = 0;
  uint16_t value = 0;         // for item 4022: index into the style sheets' field array
  uint16_t from = 0, to = 0;  // the characters it covers
  static Run FieldRef(uint16_t index) { return {kFieldItem, index}; }
  static Run Other(uint16_t itemId = 3999) { return {itemId, 0}; }
  /// A field run over the placeholder at character `at`.
  static Run FieldAt(uint16_t index, uint16_t at) {
    return {kFieldItem, index, at, static_cast<uint16_t>(at + 1)};
  }
  /// A tab run (item 4019) over the placeholder at character `at`.
  static Run TabAt(uint16_t at) { return {4019, 0, at, static_cast<uint16_t>(at + 1)}; }
};

/// One paragraph: its text, the three parts the reader passes over, its
/// runs and the optional 4007 tail.
struct Paragraph {
  std::string text;
  std::vector<Run> runs;
  bool tail = false;
  uint16_t skipA = 0;  // a: the first skipped part holds a + 2 bytes
  uint16_t skipB = 0;  // b: the second holds 6 * b bytes
  /// With attributes: the paragraph's style sheet and own items, written
  /// in place of the two skipped parts.
  std::optional<std::string> style;
  uint16_t family = 2;
  std::vector<PoolEntry> items;

  Paragraph() = default;
  Paragraph(const char *t) : text(t) {}             // NOLINT: paragraphs read like strings
  Paragraph(std::string t) : text(std::move(t)) {}  // NOLINT
  /// Appends a field run referring to style-sheet field `index`.
  Paragraph &field(uint16_t index) {
    runs.push_back(Run::FieldRef(index));
    return *this;
  }
  Paragraph &run(Run r) {
    runs.push_back(r);
    return *this;
  }
  Paragraph &styled(const std::string &name, uint16_t styleFamily = 2,
                    std::vector<PoolEntry> own = {}) {
    style = name;
    family = styleFamily;
    items = std::move(own);
    return *this;
  }
  Paragraph &withTail() {
    tail = true;
    return *this;
  }
};

/// An item array that is not the field array: `entries` is stored as its
/// entry count, `body` behind its 22-byte head.
struct ItemArray {
  uint16_t itemId = 0;
  uint16_t entries = 0;
  Bytes body;
  /// The next array's place as an offset from this array's first byte
  /// (negative: behind it); default: right after this array.
  std::optional<int32_t> nextAt;
};

/// A text's own item pool: arrays ahead of the field array, then (when
/// hasFieldArray) the field array holding `fields`.
struct OwnPool {
  std::vector<ItemArray> arrays;
  std::vector<Field> fields;
  bool hasFieldArray = true;
};

/// An object's attribute record (in place of its second block): the
/// surrogates of its six set items (line, fill, text, shadow, outliner,
/// misc) and its style sheet.
struct ObjectAttributes {
  uint16_t sets[6] = {0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0};
  std::string style;
  uint16_t family = 2;
};

struct Text {
  uint32_t marker = kTextMarker;
  std::vector<Paragraph> paragraphs;
  std::optional<OwnPool> pool;
};

/// A drawing object ("DrOb" record with its "SVDr" object). Not an
/// aggregate, so a braced rectangle picks DrawingBuilder::object(Rect).
struct Object {
  Object() = default;
  uint16_t kind = 16;
  Rect rect;
  uint16_t layer = 0;
  uint8_t suppress = 0;
  uint8_t emptyPlaceholder = 0;  // the byte in front of suppress: 1 on an empty placeholder
  uint32_t optionalBlock = 0;    // length of the optional block (>= 4), 0: none
  uint32_t secondBlock = 4;      // length of the second block, counting its length word
  std::optional<ObjectAttributes> attributes;  // written as the second block
  uint16_t recordVersion = 16;                 // the "DrOb" header's version
  std::optional<Text> text;
  std::vector<Object> members;  // kind 1: the group's members
  uint32_t groupSize = 10;      // kind 1: header size; members begin at S + size + 21
  /// kind 1: the layout a later suite writes, with the group's name in a
  /// block from S + 44 and the members behind it (header size 38, so that
  /// S + size + 21 falls inside the name block).
  std::optional<std::string> groupName;
  /// kind 1: neither layout holds the members (garbage where both look).
  bool groupMembersLost = false;
  /// kind 2 without text: the end points stored behind the text flag.
  std::optional<Rect> linePoints;
  /// Geometry behind the text record (whose length word the builder sets):
  /// rotation and shear in hundredths of a degree; kinds 4 to 7 always get
  /// their rectangle and angle records (kind 4 without angles); path kinds
  /// (8 to 13, 26, 27), connectors (24) and captions (25) the polygons given,
  /// each point {x, y, flag} (flags as `recordVersion` has them: not for
  /// polygons and polylines up to version 6, never for captions).
  int32_t rotation = 0, shear = 0;
  std::optional<Rect> ownRect;  // the text record's rectangle; none: all 0
  int32_t arcStart = 0, arcEnd = 18000;
  struct PathPoint {
    int32_t x = 0, y = 0;
    uint8_t flag = 0;
  };
  std::vector<std::vector<PathPoint>> polygons;
  /// Kinds 3, 16, 17, 20, 21: a record behind the text record holding this
  /// corner radius (as records up to version 5 keep it).
  std::optional<int32_t> cornerRadius;
  /// Kind 29: the measure record behind the text record (end points, and
  /// whether the text is the object's own).
  struct Measure {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool ownText = false;
  };
  std::optional<Measure> measure;
  bool geometryRecords = true;  // false: nothing behind the text record
  /// Kinds 22 and 23: their records behind the text record (picture_builder.h).
  Bytes kindRecords;
  Bytes trailer;                       // bytes behind the content, inside the record
  std::optional<uint32_t> recordSize;  // overrides the record's size field

  static Object Box(Rect r, uint16_t kind = 2);
  static Object TextBox(Rect r, std::vector<Paragraph> paragraphs, uint16_t kind = 16);
  static Object Group(std::vector<Object> members);
};

/// The tail a page record keeps behind its closing "DrXX": its kind and,
/// as records of version 16 store it, its orientation word.
struct PageTail {
  uint16_t kind = 0;                    // 0 standard, 1 notes, 2 handout
  std::optional<uint32_t> orientation;  // the record's last u32; none: not stored
  std::vector<uint32_t> objectNumbers;  // the u32 list in front of the kind

  /// The tail real files store: this kind and the orientation the size
  /// gives (1 landscape when wider than high).
  static PageTail Stored(uint16_t kind, int32_t width, int32_t height);
};

/// A page's leading blocks, layer sub-records and descriptor.
struct PageLayout {
  uint16_t pageValue = 1;
  bool hasValue = true;  // descriptor flag; false: no value is stored
  int32_t width = 28000, height = 21000;
  int32_t borders[4] = {0, 0, 0, 0};
  /// None: the tail real files store, with the orientation the size gives
  /// and the kind the page value gives (2 notes, else standard; a master
  /// page's is standard).
  std::optional<PageTail> tail;
  bool bare = false;  // true: a bare "DrXX" closes the page, no tail at all
  /// More master pages the descriptor list names behind `pageValue`'s, and
  /// a layer every descriptor hides (all layers show by default).
  std::vector<uint16_t> moreMasters;
  std::optional<uint8_t> hiddenMasterLayer;
  /// The size word of each "DrMD" record (44 as stored), to damage it.
  uint32_t masterUseSize = 44;
  /// The page's own background object, stored behind its objects as
  /// records of version 16 keep it (with the tail only).
  std::optional<Object> background;
  uint32_t blockA = 6;  // first leading block, counting its length word
  std::vector<std::pair<uint8_t, std::string>> layers;  // "DrLy" sub-records
};

/// First and one-past-last byte of a record in the stream.
struct Span {
  uint32_t start = 0, end = 0;
};

class DrawingBuilder {
 public:
  DrawingBuilder();

  /// A "DrLy" layer record (top level, or inside the open page).
  DrawingBuilder &layer(uint8_t id, const std::string &name);
  /// Opens a master page (closing any open page); its frame is width x height.
  DrawingBuilder &masterPage(int32_t width, int32_t height, uint32_t blockA = 6);
  /// A master page with its borders and tail.
  DrawingBuilder &masterPage(const PageLayout &layout);
  /// Opens a page with this page value (closing any open page).
  DrawingBuilder &page(uint16_t pageValue);
  DrawingBuilder &page(const PageLayout &layout);
  /// Adds an object to the open page (or at top level).
  DrawingBuilder &object(const Object &o);
  /// Adds a text box of kind 16; on() and text() then refine it.
  DrawingBuilder &object(Rect r, uint16_t kind = 16);
  DrawingBuilder &on(uint16_t layerId);
  DrawingBuilder &text(std::vector<Paragraph> paragraphs);
  /// Any record: tag, body, and a size field (default: 10 + body size).
  DrawingBuilder &record(const char (&tag)[5], const Bytes &body,
                         std::optional<uint32_t> size = std::nullopt);
  /// Bytes as they are, at the current place.
  DrawingBuilder &raw(const Bytes &bytes);
  /// Closes the open master page or page with its "DrXX" marker.
  DrawingBuilder &end();
  /// A bare 4-byte "DrXX" outside any page.
  DrawingBuilder &bareEnd();
  /// Stores this model end instead of the computed one.
  DrawingBuilder &modelEnd(uint32_t value);

  /// Closes what is open, writes the closing top-level "DrXX" and the model
  /// end, and returns the stream. The builder is then empty.
  Bytes finish();

  /// Records written so far, in stream order (positions are absolute).
  const std::vector<Span> &masterPages() const { return masterPages_; }
  const std::vector<Span> &pages() const { return pages_; }
  /// Top-level and page-level object records (not group members).
  const std::vector<Span> &objects() const { return objects_; }
  uint32_t position() const { return static_cast<uint32_t>(w_.pos()); }

 private:
  void flush();
  void closeOpen();
  void writeLeadingBlocks(uint32_t blockA, int32_t width, int32_t height,
                          const int32_t (&borders)[4]);
  std::optional<PageTail> openTail_;
  std::optional<Object> openBackground_;

  ByteWriter w_;
  std::optional<Object> pending_;
  bool open_ = false;
  size_t openStart_ = 0;
  bool openIsPage_ = false;
  std::optional<uint32_t> modelEnd_;
  std::vector<Span> masterPages_, pages_, objects_;
};

/// Appends one "DrOb" record holding `o` at the writer's end (positions in
/// it are absolute within the writer). Returns its span.
Span WriteObjectRecord(ByteWriter &w, const Object &o);

/// Appends one FieldEntry.
void WriteFieldEntry(ByteWriter &w, const Field &f);

class StyleSheetBuilder {
 public:
  /// Position of the first item array, as the stream header states it.
  static constexpr uint32_t kPoolStart = 40;

  StyleSheetBuilder();
  /// An item array that is not the field array.
  StyleSheetBuilder &array(uint16_t itemId, uint16_t entries = 0, const Bytes &body = {});
  StyleSheetBuilder &array(const ItemArray &a);
  /// The field array (item id 4022) holding these entries.
  StyleSheetBuilder &fieldArray(const std::vector<Field> &fields);
  /// An array whose item id is 0xFFFF, as the end of the data reads; it
  /// points on to whatever follows.
  StyleSheetBuilder &endMarker();
  Bytes finish();
  uint32_t poolStart() const { return kPoolStart; }
  /// Position of the first FieldEntry of the field array, once written.
  uint32_t fieldPosition() const { return fieldPosition_; }

 private:
  ByteWriter w_;
  uint32_t fieldPosition_ = 0;
};

/// A whole slide deck for benchmarks and end-to-end runs: one master page
/// with a background object and a title, and per slide a page (value 1)
/// with `objectsPerSlide` text boxes of `paragraphs` paragraphs, one of
/// them with a page-number field run when `fieldPerSlide`, and a notes page
/// (value 2) when `notes`.
struct DeckLayout {
  int slides = 1;
  int objectsPerSlide = 20;
  int paragraphs = 3;
  bool notes = true;
  bool fieldPerSlide = true;
  /// Off: a bare "DrXX" closes each page instead of the tail that names
  /// its kind.
  bool pageTails = true;
  /// Every object and paragraph with attributes: the style stream holds
  /// the pools and style sheets (and no field array: set fieldPerSlide
  /// off), each object its line, fill and text sets and a style sheet, each
  /// paragraph its style and runs of colour and weight; the master page's
  /// rectangle is its background.
  bool attributes = false;
  /// A graphic object holding a PNG on every slide.
  bool pictures = false;
};
struct Document {
  Bytes draw;
  Bytes style;
  uint32_t stylePoolStart = StyleSheetBuilder::kPoolStart;
};
Document BuildDeck(const DeckLayout &deck);

}  // namespace sddtest
