// SPDX-License-Identifier: Apache-2.0
// Writers of the drawing and style-sheet streams; see document_builder.h.
#include "testing/document_builder.h"

#include <stdexcept>

#include "testing/picture_builder.h"

namespace sddtest {
namespace {

// Bytes of a record header: tag, version, size.
constexpr uint32_t kHeader = 10;
// Version stored in record headers (the readers pass over it).
constexpr uint16_t kVersion = 16;
// Stream header: model header (10 bytes), 8 bytes, then a block of this
// length counting its own length word.
constexpr uint32_t kStreamBlock = 4;

// The check comes before the first byte goes out, so a string over 65535 bytes leaves the writer
// unchanged and never gets a count that is cut off.
void WriteCounted(ByteWriter &w, const std::string &s) {
  if (s.size() > 0xFFFF) throw std::length_error("counted string too long");
  w.counted(s);
}

/// Item array head: u16, item id, 12 bytes, entry count, Pe. Returns the
/// offset of Pe for patching once the next array's place is known.
size_t WriteArrayHead(ByteWriter &w, uint16_t itemId, uint16_t entries) {
  w.u16(0).u16(itemId).zeros(12).u16(entries);
  // 2 + 2 + 12 + 2 bytes put Pe at offset 18 of the array and the first entry at offset 22, which
  // is the 22 that StyleSheetBuilder::fieldArray adds.
  const size_t pe = w.pos();
  w.u32(0);
  return pe;
}

/// Pe such that Pe + 4 * e (32-bit) is the next array's position.
void PatchNextArray(ByteWriter &w, size_t pe, uint16_t entries) {
  // An array of 3 entries that ends at position 200 stores 188, since 188 + 12 = 200. Where the
  // position is smaller than 4 * entries the difference wraps, and the 32-bit sum wraps back. Call
  // this right after the last entry, before anything else is written.
  w.patch32(pe, static_cast<uint32_t>(w.pos()) - 4u * entries);
}

void WriteArrays(ByteWriter &w, const std::vector<ItemArray> &arrays) {
  for (const ItemArray &a : arrays) {
    const auto start = static_cast<uint32_t>(w.pos());
    const size_t pe = WriteArrayHead(w, a.itemId, a.entries);
    w.bytes(a.body);
    // `nextAt` counts from the start of this array and replaces the position behind the body. With
    // start 100, nextAt 60 and 2 entries, Pe is 152, and 152 + 8 = 160.
    if (a.nextAt)
      w.patch32(pe, start + static_cast<uint32_t>(*a.nextAt) - 4u * a.entries);
    else
      PatchNextArray(w, pe, a.entries);
  }
}

void WriteFieldArray(ByteWriter &w, const std::vector<Field> &fields) {
  const auto e = static_cast<uint16_t>(fields.size());
  const size_t pe = WriteArrayHead(w, kFieldItem, e);
  for (const Field &f : fields) WriteFieldEntry(w, f);
  PatchNextArray(w, pe, e);
}

void WriteOwnPool(ByteWriter &w, const OwnPool &pool) {
  const size_t o = w.pos();
  w.zeros(10);
  const size_t h = w.pos();
  w.u32(0);  // H, patched: pool end = O + 10 + (H >> 8)
  w.zeros(6);
  w.u16(0);    // n
  w.zeros(8);  // n + 8 bytes
  w.u16(0);    // c
  // The 4 steps over P itself, so the list begins directly behind it. As c is 0, P + 8 is that
  // place: for a list at 60, P is 52.
  const size_t listAt = w.pos() + 4;
  w.u32(static_cast<uint32_t>(listAt) - 8u);  // P: the list begins at P + 4c + 8
  // The field array counts as one more array even when it has no fields, and it is written behind
  // the others.
  const size_t count = pool.arrays.size() + (pool.hasFieldArray ? 1 : 0);
  w.u16(static_cast<uint32_t>(count)).u32(0);
  WriteArrays(w, pool.arrays);
  if (pool.hasFieldArray) WriteFieldArray(w, pool.fields);
  // The length sits in the upper 24 bits of H, so it has to stay below 2^24. A pool that ends 50
  // bytes behind O + 10 stores 50 << 8 = 12800.
  w.patch32(h, static_cast<uint32_t>(w.pos() - o - 10) << 8);
}

void WriteParagraph(ByteWriter &w, const Paragraph &p) {
  WriteCounted(w, p.text);
  if (p.style) {
    WriteCounted(w, *p.style);
    w.u16(p.family).bytes(ItemSetBytes(p.items));
  } else {
    // Without a style the same place holds two blocks to be stepped over. skipA counts bytes and
    // has 2 more behind it, skipB counts entries of 6 bytes: 3 and 2 give 5 and 12 zero bytes
    // after their counts.
    w.u16(p.skipA).zeros(p.skipA + 2u);
    w.u16(p.skipB).zeros(6u * p.skipB);
  }
  w.u16(static_cast<uint32_t>(p.runs.size()));
  for (const Run &r : p.runs) w.u16(r.itemId).u16(r.value).u16(r.from).u16(r.to);
  // These 8 bytes have the shape of a run of item 4007 with value, from and to all 0, but the run
  // count written above does not include them.
  if (p.tail) w.u16(4007).zeros(6);
}

void WriteText(ByteWriter &w, const Text &t) {
  // The last byte tells whether an own pool follows. The paragraph count stands behind the pool,
  // so a reader can find it only after getting past the pool.
  w.zeros(8).u32(t.marker).zeros(8).u8(t.pool ? 1 : 0);
  if (t.pool) WriteOwnPool(w, *t.pool);
  w.u16(0).u16(static_cast<uint32_t>(t.paragraphs.size()));
  for (const Paragraph &p : t.paragraphs) WriteParagraph(w, p);
}

// Writes one of three shapes: a group with a name or lost members, a plain group, or any other
// kind. Both group shapes return early, and their size word is a number that places the members,
// not a length. Only the last shape ends by patching in the bytes counted from S. Members go back
// through WriteObjectRecord, so groups can nest.
void WriteObjectBody(ByteWriter &w, const Object &o) {
  const size_t s = w.pos();
  w.tag("SVDr").u16(o.kind);
  const size_t sizeAt = w.pos();
  w.u32(0);
  if (o.kind == 1 && (o.groupName || o.groupMembersLost)) {
    // The header's size is 38, so S + size + 21 is S + 59: inside the name
    // block for any name of one byte or more.
    w.patch32(sizeAt, 38);
    w.zeros(34);  // to S + 44: rectangle, layer, flags, the optional block's flag 0
    const size_t block = w.pos();
    w.u32(0);  // the block's length, patched: it reaches the record's end
    // A group that lost its members gets a name block even when no name was given; 40 filler
    // characters keep S + 59 inside it.
    const std::string name = o.groupName ? *o.groupName : std::string(40, 'x');
    WriteCounted(w, name);
    // The block starts at S + 44. Its length word, the count, a name of n bytes and these 9 bytes
    // put the members at S + 59 + n, so an empty name would move them to S + 59 exactly.
    w.zeros(9);
    if (o.groupMembersLost) {
      // Where the members would stand, bytes that begin no record.
      w.tag("QQQQ").zeros(6);
    } else {
      for (const Object &m : o.members) WriteObjectRecord(w, m);
      w.tag("DrXX").u16(0).u32(kHeader);
    }
    // The length counts its own word, because `block` was taken in front of it.
    w.patch32(block, static_cast<uint32_t>(w.pos() - block));
    return;
  }
  if (o.kind == 1) {
    // The size word is given by the caller and decides where the members stand. The header already
    // takes 10 bytes, so groupSize 38 needs 49 zeros more to reach S + 59.
    w.patch32(sizeAt, o.groupSize);
    w.zeros(o.groupSize + 11u);  // members begin at S + size + 21
    for (const Object &m : o.members) WriteObjectRecord(w, m);
    w.tag("DrXX").u16(0).u32(kHeader);
    return;
  }
  const Rect &r = o.rect;
  w.u32(static_cast<uint32_t>(r.left)).u32(static_cast<uint32_t>(r.top));
  w.u32(static_cast<uint32_t>(r.right)).u32(static_cast<uint32_t>(r.bottom));
  w.u16(o.layer).zeros(12).u8(o.emptyPlaceholder).u8(o.suppress).u8(0);
  w.u8(o.optionalBlock != 0 ? 1 : 0);
  // The length counts its own 4 bytes: 10 gives the word and 6 zeros. A value from 1 to 3 is
  // stored as it is with nothing behind it, since the subtraction would wrap to a huge count.
  if (o.optionalBlock != 0)
    w.u32(o.optionalBlock).zeros(o.optionalBlock >= 4 ? o.optionalBlock - 4 : 0);
  if (o.attributes) {
    const size_t block = w.pos();
    w.u32(0);
    for (const uint16_t set : o.attributes->sets) {
      // Records older than version 11 carry an extra u16 in front of each set number, so a
      // reference takes 4 bytes there and 2 from version 11 on.
      if (o.recordVersion < 11) w.u16(0);
      w.u16(set);
    }
    WriteCounted(w, o.attributes->style);
    // The family word exists only behind a style name that is not empty; a reader has to make the
    // same choice to stay in step.
    if (!o.attributes->style.empty()) w.u16(o.attributes->family);
    w.patch32(block, static_cast<uint32_t>(w.pos() - block));
  } else {
    w.u32(o.secondBlock).zeros(o.secondBlock >= 4 ? o.secondBlock - 4 : 0);
  }
  // Start of the block with the own rectangle, the angles and the text. Its length word is patched
  // only where geometry follows; otherwise it stays 0.
  const size_t textAt = w.pos();
  const Rect own = o.ownRect.value_or(Rect{});
  w.u32(0).u8(0).u32(static_cast<uint32_t>(own.left)).u32(static_cast<uint32_t>(own.top));
  w.u32(static_cast<uint32_t>(own.right)).u32(static_cast<uint32_t>(own.bottom));
  w.u32(static_cast<uint32_t>(o.rotation)).u32(static_cast<uint32_t>(o.shear));
  w.u8(o.text ? 1 : 0);
  if (o.text) WriteText(w, *o.text);
  if (!o.text && o.linePoints) {
    const Rect &p = *o.linePoints;
    w.u8(0);
    // Patched after the zero byte, so the length includes it and the line's geometry starts right
    // behind the block.
    w.patch32(textAt, static_cast<uint32_t>(w.pos() - textAt));
    w.u32(30).u32(26).u16(1).u16(2);
    w.u32(static_cast<uint32_t>(p.left)).u32(static_cast<uint32_t>(p.top));
    w.u32(static_cast<uint32_t>(p.right)).u32(static_cast<uint32_t>(p.bottom));
  } else if (o.geometryRecords) {
    w.patch32(textAt, static_cast<uint32_t>(w.pos() - textAt));
    const bool path = (o.kind >= 8 && o.kind <= 13) || o.kind == 26 || o.kind == 27;
    // Points have flag bytes except in kinds 8 and 9 up to record version 6. Kind 8 has none in
    // version 6 but has them in version 7; kind 10 has them in both.
    const bool flags = o.recordVersion > 6 || (o.kind != 8 && o.kind != 9);
    // The order of these tests matters: kinds 22 and 23 write kindRecords even if a corner radius
    // or measure is set, and those two in turn win over the tests by kind below.
    if (o.kind == 22 || o.kind == 23) {
      w.bytes(o.kindRecords);
    } else if (o.cornerRadius) {
      w.u32(8).u32(static_cast<uint32_t>(*o.cornerRadius));
    } else if (o.measure) {
      const Object::Measure &m = *o.measure;
      w.u32(4 + 16 + 1 + 2).u32(static_cast<uint32_t>(m.x1)).u32(static_cast<uint32_t>(m.y1));
      w.u32(static_cast<uint32_t>(m.x2)).u32(static_cast<uint32_t>(m.y2));
      w.u8(m.ownText ? 1 : 0).u16(0xFFF0);  // the measure set's surrogate: none
    } else if (o.kind >= 4 && o.kind <= 7) {
      // A length of 4 is a block with nothing but its own length word. Kind 4 gets a second one of
      // these, while kinds 5 to 7 get 12 bytes: the word and two angles.
      w.u32(4);
      if (o.kind == 4)
        w.u32(4);
      else
        w.u32(12).u32(static_cast<uint32_t>(o.arcStart)).u32(static_cast<uint32_t>(o.arcEnd));
    } else if (o.kind == 25) {
      w.u32(4);
      const size_t at = w.pos();
      // Kind 25 stores the first polygon only, without flags; with no polygon it writes a point
      // count of 0.
      w.u32(0).u16(o.polygons.empty() ? 0 : static_cast<uint32_t>(o.polygons[0].size()));
      if (!o.polygons.empty())
        for (const auto &p : o.polygons[0])
          w.u32(static_cast<uint32_t>(p.x)).u32(static_cast<uint32_t>(p.y));
      w.patch32(at, static_cast<uint32_t>(w.pos() - at));
    } else if (path || o.kind == 24) {
      const size_t at = w.pos();
      w.u32(0);
      if (flags && o.recordVersion >= 11) w.u32(0);  // the inner record's length, not read
      // Kind 24, and kind 8 without flags, hold a single polygon, so no count stands in front and
      // the loop below stops after the first. Kind 9 without flags does have the count: two
      // polygons write 2 and then both lists.
      if ((flags && o.kind != 24) || (!flags && o.kind == 9))
        w.u16(static_cast<uint32_t>(o.polygons.size()));
      for (const auto &poly : o.polygons) {
        w.u16(static_cast<uint32_t>(poly.size()));
        for (const auto &p : poly)
          w.u32(static_cast<uint32_t>(p.x)).u32(static_cast<uint32_t>(p.y));
        // The flags follow as one run behind all points of the polygon, not one behind each point.
        if (flags)
          for (const auto &p : poly) w.u8(p.flag);
        if (o.kind == 24 || (!flags && o.kind == 8)) break;  // one polygon
      }
      w.patch32(at, static_cast<uint32_t>(w.pos() - at));
    }
  }
  w.patch32(sizeAt, static_cast<uint32_t>(w.pos() - s));
}

}  // namespace

// --- fields and objects -----------------------------------------------------

Field Field::Date(uint32_t packedDate, uint16_t s) {
  ByteWriter w;
  // EmitDateTimeField reads the value and then S. In plain output any s other than 0 keeps the
  // text from being sent; in place it is ignored.
  w.u32(packedDate).u16(s);
  return {2, w.take(), {}};
}
Field Field::Time(uint32_t packedTime, uint16_t s) {
  ByteWriter w;
  w.u32(packedTime).u16(s);
  return {105, w.take(), {}};
}
Field Field::PageNumber() { return {100, {}, {}}; }
Field Field::SecondString(const std::string &a, const std::string &b) {
  ByteWriter w;
  // EmitTextField passes over this word and over `a`, so `b` is the text that goes out.
  w.u16(0);
  WriteCounted(w, a);
  WriteCounted(w, b);
  return {3, w.take(), {}};
}
Field Field::String(const std::string &a) {
  ByteWriter w;
  WriteCounted(w, a);
  return {106, w.take(), {}};
}
Field Field::StringPair(const std::string &a, const std::string &b) {
  ByteWriter w;
  // The strings are stored in the reverse of the order they are sent in: a pair of "x" and "y"
  // goes out as "y x".
  WriteCounted(w, a);
  WriteCounted(w, b);
  return {107, w.take(), {}};
}
// The kind byte is stored unmasked. EmitTextField looks at the low 7 bits, so 0x82 is read as kind
// 2.
Field Field::Raw(uint8_t kindByte, Bytes data) { return {kindByte, std::move(data), {}}; }

void WriteFieldEntry(ByteWriter &w, const Field &f) {
  // 6 + 1 + 4 bytes make the 11-byte head that EmitTextField consumes. A set `length` changes only
  // the number in the head; the data is written whole.
  w.zeros(6).u8(f.kindByte).u32(f.length ? *f.length : static_cast<uint32_t>(f.data.size()));
  w.bytes(f.data);
}

Object Object::Box(Rect r, uint16_t kind) {
  Object o;
  o.kind = kind;
  o.rect = r;
  return o;
}
Object Object::TextBox(Rect r, std::vector<Paragraph> paragraphs, uint16_t kind) {
  Object o = Box(r, kind);
  o.text = Text{};
  o.text->paragraphs = std::move(paragraphs);
  return o;
}
Object Object::Group(std::vector<Object> members) {
  Object o;
  o.kind = 1;
  o.members = std::move(members);
  return o;
}

// The span is the real extent from the tag to behind the trailer, even when recordSize puts
// another number in the header. The size counts the 10 header bytes, so 90 bytes of body and
// trailer store 100.
Span WriteObjectRecord(ByteWriter &w, const Object &o) {
  Span span;
  span.start = static_cast<uint32_t>(w.pos());
  w.tag("DrOb").u16(o.recordVersion);
  const size_t sizeAt = w.pos();
  w.u32(0);
  WriteObjectBody(w, o);
  w.bytes(o.trailer);
  span.end = static_cast<uint32_t>(w.pos());
  w.patch32(sizeAt, o.recordSize ? *o.recordSize : span.end - span.start);
  return span;
}

// --- drawing stream -----------------------------------------------------------

PageTail PageTail::Stored(uint16_t kind, int32_t width, int32_t height) {
  // The orientation is 1 only when the page is wider than high: 28000 by 21000 gives 1, a square
  // page 0.
  return PageTail{kind, width > height ? 1u : 0u, {}};
}

namespace {

constexpr uint16_t kStandardKind = 0, kNotesKind = 1;

/// The tail a page (or master page) of this layout closes with.
std::optional<PageTail> TailOf(const PageLayout &layout, bool isPage) {
  // `bare` wins over a tail that is set, and a set tail wins over the derived one. BuildDeck
  // relies on this, as it fills in both.
  if (layout.bare) return std::nullopt;
  if (layout.tail) return layout.tail;
  // Value 2 is the notes pages' in every document seen; the builders'
  // documents show pages of values 0 and 1 alike, so both are standard.
  const bool notes = isPage && layout.hasValue && layout.pageValue == 2;
  return PageTail::Stored(notes ? kNotesKind : kStandardKind, layout.width, layout.height);
}

}  // namespace

// The size word at offset 6 stays 0 until finish() patches it.
DrawingBuilder::DrawingBuilder() { w_.tag("DrMd").u16(kVersion).u32(0).zeros(8).u32(kStreamBlock); }

// object() holds its object back so that on() and text() can still change it. Whatever writes to
// w_ next has to flush first, or the object would land behind bytes that should follow it.
void DrawingBuilder::flush() {
  if (!pending_) return;
  const Span s = WriteObjectRecord(w_, *pending_);
  objects_.push_back(s);
  pending_.reset();
}

void DrawingBuilder::closeOpen() {
  // The waiting object belongs to the open page, so it has to go out before the page's closing
  // marker.
  flush();
  if (!open_) return;
  if (openTail_) {
    // As records of version 16 have it: one byte, a first block (no
    // name), then the block that reaches the record's end.
    const PageTail &t = *openTail_;
    w_.tag("DrXX").u8(openBackground_ ? 1 : 0);
    // The background is written directly and not through object(), so objects_ gets no span for
    // it.
    if (openBackground_) WriteObjectRecord(w_, *openBackground_);
    w_.u32(6).u16(0);
    const size_t last = w_.pos();
    w_.u32(0).u16(7).zeros(20);
    WriteCounted(w_, "Standard~LT~Gliederung");
    w_.u32(static_cast<uint32_t>(t.objectNumbers.size()));
    for (uint32_t n : t.objectNumbers) w_.u32(n);
    w_.u16(t.kind).u32(0).u16(0xFF);
    if (t.orientation) w_.u32(*t.orientation);
    w_.patch32(last, static_cast<uint32_t>(w_.pos() - last));
    openTail_.reset();
    openBackground_.reset();
  } else {
    w_.tag("DrXX").u16(0).u32(kHeader);
  }
  const auto end = static_cast<uint32_t>(w_.pos());
  // The size word lies behind the 4-byte tag and the 2-byte version. A page from 300 to 900 stores
  // 600 at position 306.
  w_.patch32(openStart_ + 6, end - static_cast<uint32_t>(openStart_));
  (openIsPage_ ? pages_ : masterPages_).back().end = end;
  open_ = false;
}

void DrawingBuilder::writeLeadingBlocks(uint32_t blockA, int32_t width, int32_t height,
                                        const int32_t (&borders)[4]) {
  w_.u32(blockA).zeros(blockA >= 4 ? blockA - 4 : 0).zeros(8);
  // Second block: its length word, the page size, the borders, 2 bytes.
  w_.u32(30).u32(static_cast<uint32_t>(width)).u32(static_cast<uint32_t>(height));
  for (int32_t b : borders) w_.u32(static_cast<uint32_t>(b));
  // 4 + 8 + 16 + 2 make up the 30 stored as the block's length, so these bytes still belong to the
  // block.
  w_.zeros(2);
}

DrawingBuilder &DrawingBuilder::layer(uint8_t id, const std::string &name) {
  flush();
  // The body is built apart because record() needs its length before it writes the header.
  ByteWriter body;
  body.u8(id);
  WriteCounted(body, name);
  body.u16(0);
  return record("DrLy", body.data());
}

DrawingBuilder &DrawingBuilder::masterPage(int32_t width, int32_t height, uint32_t blockA) {
  PageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.blockA = blockA;
  return masterPage(layout);
}

DrawingBuilder &DrawingBuilder::masterPage(const PageLayout &layout) {
  // Closing the page before this one writes bytes, so it must happen before openStart_ is taken.
  closeOpen();
  openStart_ = w_.pos();
  w_.tag("DrMP").u16(kVersion).u32(0);
  writeLeadingBlocks(layout.blockA, layout.width, layout.height, layout.borders);
  openTail_ = TailOf(layout, false);
  masterPages_.push_back({static_cast<uint32_t>(openStart_), 0});
  open_ = true;
  openIsPage_ = false;
  // A master page's descriptor stores no value.
  return record("DrML", Bytes{0, 0});
}

DrawingBuilder &DrawingBuilder::page(uint16_t pageValue) {
  PageLayout layout;
  layout.pageValue = pageValue;
  return page(layout);
}

DrawingBuilder &DrawingBuilder::page(const PageLayout &layout) {
  closeOpen();
  openStart_ = w_.pos();
  w_.tag("DrPg").u16(kVersion).u32(0);
  writeLeadingBlocks(layout.blockA, layout.width, layout.height, layout.borders);
  openTail_ = TailOf(layout, true);
  openBackground_ = layout.background;
  // The end stays 0 until closeOpen() fills it in on the last element of the list.
  pages_.push_back({static_cast<uint32_t>(openStart_), 0});
  open_ = true;
  openIsPage_ = true;
  for (const auto &[id, name] : layout.layers) layer(id, name);
  // The descriptor list: a count, then per master page a "DrMD" record of
  // its index and 32 bytes, a bit per layer of it that shows.
  ByteWriter d;
  std::vector<uint16_t> masters{layout.pageValue};
  masters.insert(masters.end(), layout.moreMasters.begin(), layout.moreMasters.end());
  d.u16(layout.hasValue ? static_cast<uint16_t>(masters.size()) : 0);
  for (uint16_t m : masters) {
    // The record really takes 10 + 2 + 32 = 44 bytes, whatever size masterUseSize puts in its
    // header.
    d.tag("DrMD").u16(kVersion).u32(layout.masterUseSize).u16(m);
    for (uint32_t byte = 0; byte < 32; ++byte) {
      uint8_t bits = 0xFF;
      // Hidden layer 10 falls in byte 1 (10 / 8) as bit 2 (10 % 8), so that byte becomes 0xFB and
      // the other 31 stay 0xFF. The same layer is hidden for each master in the list.
      if (layout.hiddenMasterLayer && *layout.hiddenMasterLayer / 8 == byte)
        bits = static_cast<uint8_t>(~(1u << (*layout.hiddenMasterLayer % 8)));
      d.u8(bits);
    }
  }
  return record("DrML", d.data());
}

DrawingBuilder &DrawingBuilder::object(const Object &o) {
  flush();
  pending_ = o;
  return *this;
}

DrawingBuilder &DrawingBuilder::object(Rect r, uint16_t kind) {
  return object(Object::Box(r, kind));
}

DrawingBuilder &DrawingBuilder::on(uint16_t layerId) {
  // Once page(), record(), end() or another writing call has flushed the object it can no longer
  // be changed, so the call throws.
  if (!pending_) throw std::logic_error("on() needs an object");
  pending_->layer = layerId;
  return *this;
}

DrawingBuilder &DrawingBuilder::text(std::vector<Paragraph> paragraphs) {
  if (!pending_) throw std::logic_error("text() needs an object");
  // A fresh Text replaces the old one, so an own pool or marker set earlier on the object is lost.
  pending_->text = Text{};
  pending_->text->paragraphs = std::move(paragraphs);
  return *this;
}

DrawingBuilder &DrawingBuilder::record(const char (&tag)[5], const Bytes &body,
                                       std::optional<uint32_t> size) {
  flush();
  // A given `size` changes the header only; the body is written whole. Without it an empty body
  // stores 10.
  w_.tag(tag).u16(kVersion).u32(size ? *size : kHeader + static_cast<uint32_t>(body.size()));
  w_.bytes(body);
  return *this;
}

DrawingBuilder &DrawingBuilder::raw(const Bytes &bytes) {
  flush();
  w_.bytes(bytes);
  return *this;
}

DrawingBuilder &DrawingBuilder::end() {
  closeOpen();
  return *this;
}

DrawingBuilder &DrawingBuilder::bareEnd() {
  closeOpen();
  w_.tag("DrXX");
  return *this;
}

DrawingBuilder &DrawingBuilder::modelEnd(uint32_t value) {
  modelEnd_ = value;
  return *this;
}

Bytes DrawingBuilder::finish() {
  closeOpen();
  // The model's own closing marker; the model ends 9 bytes into it, so the
  // walker's header read there reaches the model end.
  w_.tag("DrXX").zeros(5);
  w_.patch32(6, modelEnd_ ? *modelEnd_ : static_cast<uint32_t>(w_.pos()));
  w_.zeros(16);  // what follows the model in the stream
  // The reset that follows also empties the span lists, so a caller who needs positions calls
  // end(), which writes the last object, and reads them before finish().
  Bytes out = w_.take();
  *this = DrawingBuilder();
  return out;
}

// --- style sheets -------------------------------------------------------------

StyleSheetBuilder::StyleSheetBuilder() {
  // Header: 10 bytes, H (no block), 10 bytes, n = 0, 8 bytes, c = 0, d;
  // the pool begins at d + 4c + 14.
  w_.zeros(10).u32(0).zeros(10).u16(0).zeros(8).u16(0).u32(kPoolStart - 14);
}

StyleSheetBuilder &StyleSheetBuilder::array(uint16_t itemId, uint16_t entries, const Bytes &body) {
  return array(ItemArray{itemId, entries, body, {}});
}

StyleSheetBuilder &StyleSheetBuilder::array(const ItemArray &a) {
  WriteArrays(w_, {a});
  return *this;
}

StyleSheetBuilder &StyleSheetBuilder::fieldArray(const std::vector<Field> &fields) {
  // Position of the first field entry, 22 bytes behind the array's start. It has to be taken
  // before the array is written, as w_.pos() moves on.
  fieldPosition_ = static_cast<uint32_t>(w_.pos()) + 22;
  WriteFieldArray(w_, fields);
  return *this;
}

StyleSheetBuilder &StyleSheetBuilder::endMarker() { return array(0xFFFF); }

Bytes StyleSheetBuilder::finish() {
  w_.zeros(16);
  Bytes out = w_.take();
  *this = StyleSheetBuilder();
  return out;
}

// --- decks ----------------------------------------------------------------------

Document BuildDeck(const DeckLayout &deck) {
  DrawingBuilder d;
  d.layer(0, "LAYER_LAYOUT").layer(1, "LAYER_BACKGRNDOBJ");
  const auto layout = [&](uint16_t value, uint16_t kind) {
    PageLayout p;
    p.pageValue = value;
    p.tail = PageTail::Stored(kind, p.width, p.height);
    p.bare = !deck.pageTails;
    return p;
  };
  // With attributes: the pools, two style sheets, and the sets and runs
  // every object and paragraph names.
  StylePoolBuilder pool;
  ObjectAttributes look, titleLook;
  uint16_t red = 0, bold = 0;
  if (deck.attributes) {
    // Items go into the pool first, because a set stores the numbers that pool.item() returns.
    const uint16_t noLine = pool.set(1017, {{1000, pool.item(1000, item::U16(0))}});
    const uint16_t solid =
        pool.set(1047, {{1018, pool.item(1018, item::U16(1))},
                        {1019, pool.item(1019, item::NamedColour("Light blue", 0x99CCFF))}});
    const uint16_t centred = pool.set(1096, {{4003, pool.item(4003, item::U8(3))}});
    pool.style("Standard", "", 2,
               {{4006, pool.item(4006, item::Font(5, 2, 0, "Helvetica"))},
                {4007, pool.item(4007, item::FontHeight(564), 1)},
                {4005, pool.item(4005, item::Colour(0x000000))}});
    pool.style("Title", "Standard", 2, {{4007, pool.item(4007, item::FontHeight(1128), 1)}});
    // Slots that name no set hold 0xFFF0, the number the measure geometry also writes for none.
    look = {{noLine, solid, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0}, "Standard", 2};
    titleLook = {{noLine, 0xFFF0, 0xFFF0, 0xFFF0, centred, 0xFFF0}, "Title", 2};
    red = pool.item(4005, item::Colour(0xFF0000));
    bold = pool.item(4009, item::U8(8));
  }
  // Works on a copy and returns it unchanged when the deck has no attributes, so callers can wrap
  // any object.
  auto styled = [&](Object o, const ObjectAttributes &a, const std::string &style) {
    if (!deck.attributes) return o;
    o.attributes = a;
    if (o.text)
      for (Paragraph &p : o.text->paragraphs) {
        p.styled(style);
        const auto n = static_cast<uint16_t>(p.text.size());
        // The test keeps the second run from being empty or reversed. "Title" has 5 characters and
        // gets the style alone; a text of 35 gets red from 0 to 4 and bold from 5 to 34.
        if (n >= 8) p.run({4005, red, 0, 4}).run({4009, bold, 5, static_cast<uint16_t>(n - 1)});
      }
    return o;
  };
  d.masterPage(layout(0, 0));
  Object background = Object::Box({0, 0, 28000, 21000}, 3);
  background.layer = 1;
  if (deck.attributes) background.emptyPlaceholder = 1;
  d.object(styled(background, look, "Standard"));
  d.object(styled(Object::TextBox({1000, 1000, 27000, 3000}, {"Title"}, 20), titleLook, "Title"));
  d.end();
  std::vector<Paragraph> paragraphs;
  for (int p = 0; p < deck.paragraphs; ++p)
    paragraphs.emplace_back("Paragraph text of a slide, number " + std::to_string(p + 1));
  Object box = styled(Object::TextBox({2000, 4000, 26000, 6000}, paragraphs), look, "Standard");
  Object fieldBox = box;
  // The field is added after styled(), so the runs were measured without it. An empty paragraph
  // list has no back(), and fieldBox then equals box.
  if (!fieldBox.text->paragraphs.empty()) fieldBox.text->paragraphs.back().field(0);
  Object picture = Object::Box({20000, 15000, 26000, 20000}, 22);
  if (deck.pictures) {
    GraphicRecord g;
    g.picture = NativeLink(kLinkPng, SamplePng());
    g.fileName = "logo.png";
    picture.kindRecords = GraphicRecords(g);
    picture = styled(picture, look, "Standard");
  }
  for (int s = 0; s < deck.slides; ++s) {
    d.page(layout(1, 0));
    for (int o = 0; o < deck.objectsPerSlide; ++o)
      d.object(o == 0 && deck.fieldPerSlide ? fieldBox : box);
    if (deck.pictures) d.object(picture);
    // A notes page comes directly behind its slide and is told apart by page value 2 and tail kind
    // 1.
    if (deck.notes) {
      d.page(layout(2, 1));
      d.object(styled(Object::TextBox({2000, 2000, 19000, 8000}, {"Notes"}), look, "Standard"));
    }
  }
  Document doc;
  doc.draw = d.finish();
  // The pool makes the whole style stream here; the field array built further down goes only into
  // decks without attributes.
  if (deck.attributes) {
    doc.style = pool.finish();
    return doc;
  }
  StyleSheetBuilder st;
  // The first array takes 22 + 8 = 30 bytes, so a reader reaches the field array through that
  // array's Pe.
  st.array(4000, 1, Bytes(8, 0)).fieldArray({Field::PageNumber()});
  doc.style = st.finish();
  return doc;
}

}  // namespace sddtest
