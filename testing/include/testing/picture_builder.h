// SPDX-License-Identifier: Apache-2.0
// Builders of graphic objects' and embedded objects' records as a drawing
// stream holds them behind the object's text record (DrawingBuilder's
// Object::kindRecords), and small pictures of each format to put in them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "testing/test_host.h"

namespace sddtest {

/// Native link types a picture record stores for these formats (a real
/// document shows 4 beside a PNG; the others are the words the fixtures
/// store, which the filter passes on without reading a format from them).
inline constexpr uint16_t kLinkGif = 2, kLinkJpeg = 3, kLinkPng = 4, kLinkWmf = 6;

/// Small pictures made once by an image library: a 3 x 2 PNG, an 8 x 4
/// JPEG, a 4 x 2 GIF and a 3 x 2 bitmap (24 bits, with its file header).
const Bytes &SamplePng();
const Bytes &SampleJpeg();
const Bytes &SampleGif();
const Bytes &SampleBitmap();
/// SampleBitmap with its pixels zlib-coded as the suite stores such
/// bitmaps: compression word 0x01004453 in its information header, then
/// u32 coded size, u32 plain size, u32 compression 0 and the coded pixels.
const Bytes &SampleZlibBitmap();

/// A Windows metafile built record by record: its placeable header (a box of
/// 2000 x 1000 units at 1000 to the inch), its header, a window of the same
/// box, a red pen 40 units wide and a solid blue brush, a rectangle from
/// (20, 20) to (900, 980) and a line from (1000, 20) to (1980, 980), then
/// the end record: with the pen's width they reach the box's edges. Offsets for tests that break
/// it: the header at 22 (its size in words at 28, its largest record at 34), the first record
/// at 40.
Bytes SampleWmf();

/// The same drawing as an enhanced metafile: a header of 108 bytes (bounds
/// (0, 0)-(2000, 1000), its frame in hundredths of a millimetre, the size in
/// bytes at 48, no description), then records of a u32 type and a u32 size:
/// a geometric red pen 40 wide, a solid blue brush, each selected, the
/// rectangle, a move and a line, and the end record. The first record after
/// the header at 108.
Bytes SampleEmf();

/// A picture as a native link: "NAT5", a header of version 1 and length 0,
/// one of version 1 and length 10 holding the link type, the size (the
/// bytes' own unless `statedSize`) and a user word 0, then the bytes.
Bytes NativeLink(uint16_t type, const Bytes &data, std::optional<uint32_t> statedSize = {});

/// A graphic object's records: the rectangle's (4 bytes), then its own: the
/// picture flag, the picture in a record of its own, an empty rectangle, the
/// mirror byte, name, file name and filter name, the link byte and, when
/// given, the u16 surrogate of its graphic item set.
struct GraphicRecord {
  std::optional<Bytes> picture;  // none: the flag is 0
  bool mirrored = false;
  std::string name, fileName, filterName;
  bool linked = false;
  std::optional<uint16_t> graphicSet;
  std::optional<uint32_t> pictureRecordLength;  // overrides the picture record's length word
};
Bytes GraphicRecords(const GraphicRecord &g);

/// An embedded object's records: the rectangle's, then its own: its
/// storage's and its program's names, the valid byte, the flag of a
/// replacement picture and that picture (behind a u32 that counts itself,
/// as records of version 12 keep it, unless `wrapped` is off).
struct EmbeddedRecord {
  std::string persistName, programName;
  bool valid = false;
  std::optional<Bytes> replacement;
  bool wrapped = true;
};
Bytes EmbeddedRecords(const EmbeddedRecord &e);

}  // namespace sddtest
