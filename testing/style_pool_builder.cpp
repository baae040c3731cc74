// SPDX-License-Identifier: Apache-2.0
#include "testing/style_pool_builder.h"

#include <functional>

namespace sddtest {
namespace {

// Serialises item pools and style sheets into one stream of nested, length-prefixed records. Calls
// to item, set, defaultItem and style only collect values in maps and a list; finish then writes
// the graphic pool, the text pool and the sheets, in that order. Lengths and table positions are
// unknown until the contents are written, so each record starts with a zero word that is patched
// afterwards. Surrogates come from the order of item calls, so an item must be added before a set
// or style can name it. This id divides the pools: lower ids go to the graphic one.
constexpr uint16_t kFirstTextId = 3989;
constexpr uint8_t kRelocated = 8;
constexpr uint32_t kContentBias = 14;

// Doubles an 8-bit channel into 16 bits, so 0x12 gives 0x1212 and 0xFF gives 0xFFFF. The mask lets
// callers pass a shifted colour without clearing the higher channels.
uint32_t Byte16(uint32_t c) { return (c & 0xFF) << 8 | (c & 0xFF); }

/// A multi record: u32 (type 0, length), u8 layout, u8 0, u16 tag, u16
/// count, u32 table position; the contents (relocated: each behind its u16
/// id), then the table of offsets. `content(i)` writes content i in place
/// (positions are absolute: nested records point into the whole stream).
void WriteMulti(ByteWriter &w, uint16_t tag, size_t count,
                const std::function<void(size_t)> &content) {
  // The header takes 14 bytes: length word 4, layout to count 6, table position 4. With no
  // contents the table is empty and the length word holds 10 << 8.
  const size_t at = w.pos();
  w.u32(0);
  w.u8(kRelocated).u8(0).u16(tag).u16(static_cast<uint32_t>(count));
  const size_t tableAt = w.pos();
  w.u32(0);
  const size_t start = w.pos();
  std::vector<uint32_t> offsets;
  for (size_t i = 0; i < count; ++i) {
    // Adding the bias to the distance from the header's end makes the offset count from the
    // record's first byte. It points at the id, not the content behind it, and sits in the upper
    // 24 bits: the first is 14 << 8 = 0x0E00.
    offsets.push_back(static_cast<uint32_t>(w.pos() - start + kContentBias) << 8);
    w.u16(static_cast<uint32_t>(i));
    content(i);
  }
  // Unlike the offsets, this position counts from the start of the stream, so a multi record must
  // be written straight into the final writer and cannot be built apart and copied in.
  w.patch32(tableAt, static_cast<uint32_t>(w.pos()));
  for (const uint32_t o : offsets) w.u32(o);
  // The length leaves out its own four bytes but includes the offset table. It has 24 bits, so a
  // record must stay below 16 MiB.
  w.patch32(at, static_cast<uint32_t>(w.pos() - at - 4) << 8);
}

void WriteString(ByteWriter &w, const std::string &s) { w.counted(s); }

}  // namespace

namespace item {
Bytes U8(uint32_t v) { return ByteWriter().u8(v).take(); }
Bytes U16(uint32_t v) { return ByteWriter().u16(v).take(); }
Bytes I32(int32_t v) { return ByteWriter().u32(static_cast<uint32_t>(v)).take(); }
Bytes Colour(uint32_t rgb) {
  // The leading word 0x8000 sets this form apart from PaletteColour, which writes its index alone
  // in the same place.
  return ByteWriter()
      .u16(0x8000)
      .u16(Byte16(rgb >> 16))
      .u16(Byte16(rgb >> 8))
      .u16(Byte16(rgb))
      .take();
}
Bytes PaletteColour(uint16_t index) { return ByteWriter().u16(index).take(); }
Bytes NamedColour(const std::string &name, uint32_t rgb) {
  ByteWriter w;
  // The index -1 announces that the values follow in place; NamedIndex stops after the index.
  w.counted(name).u32(0xFFFFFFFFu).bytes(Colour(rgb));
  return w.take();
}
Bytes NamedIndex(const std::string &name, int32_t index) {
  ByteWriter w;
  w.counted(name).u32(static_cast<uint32_t>(index));
  return w.take();
}
Bytes Font(uint8_t family, uint8_t pitch, uint8_t charset, const std::string &name) {
  ByteWriter w;
  w.u8(family).u8(pitch).u8(charset).counted(name).counted("");
  return w.take();
}
Bytes FontHeight(uint16_t height, uint16_t percent) {
  return ByteWriter().u16(height).u16(percent).take();
}
Bytes Indents(uint16_t left, uint16_t right, int16_t firstLine, int16_t textLeft) {
  // Signed values keep their two's complement bits, so a first line of -500 is stored as 0xFE0C.
  // The last word has no percent behind it.
  return ByteWriter()
      .u16(left)
      .u16(100)
      .u16(right)
      .u16(100)
      .u16(static_cast<uint16_t>(firstLine))
      .u16(100)
      .u16(static_cast<uint16_t>(textLeft))
      .take();
}
Bytes Spacing(uint16_t above, uint16_t below) {
  return ByteWriter().u16(above).u16(100).u16(below).u16(100).take();
}
Bytes LineSpacing(uint8_t percent, int16_t gap, uint16_t height, uint8_t rule, uint8_t inter) {
  return ByteWriter()
      .u8(percent)
      .u16(static_cast<uint16_t>(gap))
      .u16(height)
      .u8(rule)
      .u8(inter)
      .take();
}
Bytes Dash(const std::string &name, uint32_t style, uint16_t dots, uint32_t dotLength,
           uint16_t dashes, uint32_t dashLength, uint32_t distance) {
  ByteWriter w;
  w.counted(name).u32(0xFFFFFFFFu).u32(style).u16(dots).u32(dotLength).u16(dashes);
  w.u32(dashLength).u32(distance);
  return w.take();
}
Bytes Arrow(const std::string &name, const std::vector<std::pair<int32_t, int32_t>> &points) {
  ByteWriter w;
  w.counted(name).u32(0xFFFFFFFFu).u32(static_cast<uint32_t>(points.size()));
  // Each point takes 12 bytes, as a zero word follows its x and y; three points add 36 bytes after
  // the count.
  for (const auto &[x, y] : points)
    w.u32(static_cast<uint32_t>(x)).u32(static_cast<uint32_t>(y)).u32(0);
  return w.take();
}
Bytes Gradient(const std::string &name, uint16_t kind, uint32_t from, uint32_t to, uint32_t angle,
               uint16_t border, uint16_t cx, uint16_t cy, uint16_t fromIntensity,
               uint16_t toIntensity, uint16_t steps) {
  ByteWriter w;
  w.counted(name).u32(0xFFFFFFFFu).u16(kind);
  // The colours here are three bare channel words without the 0x8000 lead that Colour writes, so
  // Colour cannot be used in their place. Hatch does the same.
  w.u16(Byte16(from >> 16)).u16(Byte16(from >> 8)).u16(Byte16(from));
  w.u16(Byte16(to >> 16)).u16(Byte16(to >> 8)).u16(Byte16(to));
  w.u32(angle).u16(border).u16(cx).u16(cy).u16(fromIntensity).u16(toIntensity).u16(steps);
  return w.take();
}
Bytes Bullet(uint16_t kind, uint32_t rgb, uint16_t family, uint16_t charset,
             const std::string &font, int32_t width, uint16_t start, uint8_t symbol,
             uint16_t scale) {
  ByteWriter w;
  // The colour does carry its lead word here, 8 bytes in all, which puts the font name's count at
  // offset 26.
  w.u16(kind).bytes(Colour(rgb)).u16(family).u16(charset).zeros(12).counted(font);
  w.u8(0).u8(0).u8(1).u32(static_cast<uint32_t>(width)).u16(start).u8(0x21).u8(symbol);
  w.u16(scale);
  return w.take();
}
Bytes Hatch(const std::string &name, uint16_t kind, uint32_t rgb, int32_t distance, int32_t angle) {
  ByteWriter w;
  w.counted(name).u32(0xFFFFFFFFu).u16(kind);
  w.u16(Byte16(rgb >> 16)).u16(Byte16(rgb >> 8)).u16(Byte16(rgb));
  w.u32(static_cast<uint32_t>(distance)).u32(static_cast<uint32_t>(angle));
  return w.take();
}
}  // namespace item

Bytes ItemSetBytes(const std::vector<PoolEntry> &entries) {
  ByteWriter w;
  w.u16(static_cast<uint32_t>(entries.size()));
  for (const PoolEntry &e : entries) {
    w.u16(e.which).u16(0);
    if (e.direct) {
      // 0xFFFF in the surrogate's place marks an item stored inline, so it cannot serve as a
      // surrogate. An inline entry takes 12 bytes plus its value, a reference 6; the entry's own
      // surrogate is ignored when `direct` is set.
      w.u16(0xFFFF).u16(e.directVersion).u32(static_cast<uint32_t>(e.direct->size()));
      w.bytes(*e.direct);
    } else {
      w.u16(e.surrogate);
    }
  }
  return w.take();
}

uint16_t StylePoolBuilder::item(uint16_t which, const Bytes &value, uint16_t version) {
  Stored &s = arrays_[which];
  // The version belongs to the whole array: the last call for an id decides it for the values
  // added earlier too. Equal values are not merged, so each call yields a new surrogate.
  s.version = version;
  s.values.push_back(value);
  return static_cast<uint16_t>(s.values.size() - 1);
}

uint16_t StylePoolBuilder::set(uint16_t which, const std::vector<PoolEntry> &entries) {
  // The entries become bytes now, which works because a set holds no stream positions; its version
  // is 0.
  return item(which, ItemSetBytes(entries));
}

void StylePoolBuilder::defaultItem(uint16_t which, const Bytes &value, uint16_t version) {
  // A second default for the same id replaces the first.
  defaults_[which] = {version, value};
}

void StylePoolBuilder::style(const std::string &name, const std::string &parent, uint16_t family,
                             const std::vector<PoolEntry> &items) {
  styles_.push_back({name, parent, family, items});
}

Bytes StylePoolBuilder::finish() const {
  ByteWriter w;
  // These ten bytes put the first pool record at offset 10. Both pools are written even when they
  // hold nothing.
  w.u16(headerTag).u8(2).u8(0).u16(0xFFFF).u32(0);
  for (int pool = 0; pool < 2; ++pool) {
    const bool text = pool == 1;
    const size_t at = w.pos();
    w.u32(0);
    // name record: type 0x10, loading version, name
    const std::string name = text ? "EditEngineItemPool" : "XOutdevItemPool";
    const size_t nameAt = w.pos();
    w.u32(0).u16(text ? textVersion : graphicVersion);
    WriteString(w, name);
    // The record type goes in the low byte and the length above it: the text pool's name has 18
    // letters, so 2 + 2 + 18 = 22 bytes give 0x1610.
    w.patch32(nameAt, 0x10 | static_cast<uint32_t>(w.pos() - nameAt - 4) << 8);
    WriteMulti(w, 0x20, 0, [](size_t) {});  // version maps: none needed by the reader
    std::vector<const std::pair<const uint16_t, Stored> *> arrays;
    for (const auto &a : arrays_)
      if ((a.first >= kFirstTextId) == text) arrays.push_back(&a);
    // Arrays follow in ascending id order, as the map keeps them. The inner record numbers its
    // values from 0, and that number is the surrogate item() returned.
    WriteMulti(w, 0x30, arrays.size(), [&](size_t k) {
      // (no structured binding: clang 14 cannot capture one in the lambda below)
      const uint16_t which = arrays[k]->first;
      const Stored &stored = arrays[k]->second;
      w.u16(which).u16(stored.version).u16(static_cast<uint32_t>(stored.values.size()));
      WriteMulti(w, 0x30, stored.values.size(),
                 [&](size_t i) { w.u16(1).bytes(stored.values[i]); });  // reference count, value
    });
    std::vector<const std::pair<const uint16_t, std::pair<uint16_t, Bytes>> *> defaults;
    for (const auto &d : defaults_)
      if ((d.first >= kFirstTextId) == text) defaults.push_back(&d);
    WriteMulti(w, 0x50, defaults.size(), [&](size_t k) {
      const auto &[which, d] = *defaults[k];
      w.u16(which).u16(d.first).bytes(d.second);
    });
    w.patch32(at, 1 | static_cast<uint32_t>(w.pos() - at - 4) << 8);
  }
  // the style sheets: a record of type 3, its header record, the sheets
  const size_t at = w.pos();
  w.u32(0);
  // The length 6 covers the two bytes and two words behind it.
  w.u32(6u << 8).u8(1).u8(0x32).u16(0x10).u16(1);
  WriteMulti(w, 0x20, styles_.size(), [&](size_t i) {
    const Sheet &s = styles_[i];
    // The name is written twice, around the parent's. A parent is stored by name and not looked
    // up, so sheets may come in any order here.
    w.counted(s.name).counted(s.parent).counted(s.name).u16(s.family).u16(0xFFFF);
    w.counted("").u32(0).bytes(ItemSetBytes(s.items)).u16(0).u32(0);
  });
  w.patch32(at, 3 | static_cast<uint32_t>(w.pos() - at - 4) << 8);
  return w.take();
}

}  // namespace sddtest
