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
