// SPDX-License-Identifier: Apache-2.0
// A builder of "SfxStyleSheets" as the suite writes it: the graphic and
// the text item pools (their arrays, defaults and set items) and the style
// sheets, so that a made document's objects and paragraphs can name items
// by surrogate and styles by name. Every length, offset table and position
// is computed here.
//
//   StylePoolBuilder p;
//   const uint16_t blue = p.item(4005, item::Colour(0x0000FF));
//   const uint16_t noLine = p.item(1000, item::U16(0));
//   const uint16_t lineSet = p.set(1017, {{1000, noLine}});
//   p.style("Standard", "", 2, {{4007, p.item(4007, item::FontHeight(494))}});
//   Bytes style = p.finish();
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_host.h"

namespace sddtest {

/// Values of stored items, as the bytes behind their reference count.
namespace item {
Bytes U8(uint32_t v);
Bytes U16(uint32_t v);
Bytes I32(int32_t v);
/// A colour with its own red, green and blue.
Bytes Colour(uint32_t rgb);
/// A colour of the palette (0 black, 1 blue, ... 9 light blue, ...).
Bytes PaletteColour(uint16_t index);
/// A named colour (line, fill, shadow) with its values (index -1).
Bytes NamedColour(const std::string &name, uint32_t rgb);
/// A named item that refers to a table entry instead (index >= 0).
Bytes NamedIndex(const std::string &name, int32_t index);
Bytes Font(uint8_t family, uint8_t pitch, uint8_t charset, const std::string &name);
/// Version 1 and later: u16 height, u16 percent.
Bytes FontHeight(uint16_t height, uint16_t percent = 100);
/// Version 2: left, right, first line (each with its u16 percent), text left.
Bytes Indents(uint16_t left, uint16_t right, int16_t firstLine, int16_t textLeft);
/// Version 1: above and below, each with its u16 percent.
Bytes Spacing(uint16_t above, uint16_t below);
Bytes LineSpacing(uint8_t percent, int16_t gap, uint16_t height, uint8_t rule, uint8_t inter);
Bytes Dash(const std::string &name, uint32_t style, uint16_t dots, uint32_t dotLength,
           uint16_t dashes, uint32_t dashLength, uint32_t distance);
/// An arrowhead polygon of these points (x, y pairs).
Bytes Arrow(const std::string &name, const std::vector<std::pair<int32_t, int32_t>> &points);
/// Version 1: kind, two colours, angle, border, centre x and y, intensities, steps.
Bytes Gradient(const std::string &name, uint16_t kind, uint32_t from, uint32_t to, uint32_t angle,
               uint16_t border, uint16_t cx, uint16_t cy, uint16_t fromIntensity,
               uint16_t toIntensity, uint16_t steps);
/// A bullet item: kind (6 a symbol), the font's colour, family, character
/// set and name, the room it takes, the first number, the symbol, its scale.
Bytes Bullet(uint16_t kind, uint32_t rgb, uint16_t family, uint16_t charset,
             const std::string &font, int32_t width, uint16_t start, uint8_t symbol,
             uint16_t scale);
Bytes Hatch(const std::string &name, uint16_t kind, uint32_t rgb, int32_t distance, int32_t angle);
}  // namespace item

/// An entry of an item set: an item of the pools by which id and surrogate
/// (0xFFFE the default, 0xFFF0 none), or, with `direct`, the item in place.
struct PoolEntry {
  uint16_t which = 0;
  uint16_t surrogate = 0;
  std::optional<Bytes> direct = {};
  uint16_t directVersion = 0;
};

class StylePoolBuilder {
 public:
  /// An item of the graphic pool (which below 3989) or the text pool;
  /// returns its surrogate (0, 1, ... per which id).
  uint16_t item(uint16_t which, const Bytes &value, uint16_t version = 0);
  /// A set item (1017, 1047, 1066, 1079, 1096, 1126) holding these entries.
  uint16_t set(uint16_t which, const std::vector<PoolEntry> &entries);
  /// The pool's default for `which`.
  void defaultItem(uint16_t which, const Bytes &value, uint16_t version = 0);
  /// A style sheet (family 2 graphic, 0xAFFE presentation).
  void style(const std::string &name, const std::string &parent, uint16_t family,
             const std::vector<PoolEntry> &items);

  /// The pools' loading versions (ids are written as given: the caller
  /// numbers them as that version does); the graphic pool's header tag.
  uint16_t graphicVersion = 4, textVersion = 4;
  uint16_t headerTag = 0xBBBB;

  Bytes finish() const;

 private:
  struct Stored {
    uint16_t version = 0;
    std::vector<Bytes> values;  // by surrogate
  };
  std::map<uint16_t, Stored> arrays_;
  std::map<uint16_t, std::pair<uint16_t, Bytes>> defaults_;
  struct Sheet {
    std::string name, parent;
    uint16_t family;
    std::vector<PoolEntry> items;
  };
  std::vector<Sheet> styles_;
};

/// An item set as stored: u16 count, then the entries.
Bytes ItemSetBytes(const std::vector<PoolEntry> &entries);

}  // namespace sddtest
