// SPDX-License-Identifier: Apache-2.0
#include "svg_metafile.h"

namespace sddhost {
namespace {

// Layout of a Windows metafile: an optional placeable header (key, handle,
// bounding box of four i16, units per inch, reserved u32, checksum), then
// the header (type, header size in words, version, file size in words, the
// number of objects, the largest record in words, a reserved word), then
// records of a u32 size in words and a u16 function, then their words.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableBytes = 22;
constexpr size_t kHeaderBytes = 18;
constexpr uint32_t kHeaderWords = 9;
constexpr uint32_t kRecordHeadWords = 3;
constexpr uint16_t kEndRecord = 0x0000;
constexpr uint16_t kPolygon = 0x0324, kPolyline = 0x0325, kPolyPolygon = 0x0538;

uint32_t Le16(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Le32(std::string_view b, size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }
int32_t Signed16(uint32_t v) { return v >= 0x8000 ? static_cast<int32_t>(v) - 0x10000 : v; }

// Whether the points a polygon, polyline or set of polygons says it has lie
// within its record of `words` words starting at `at`.
bool PointsWithin(std::string_view b, size_t at, uint32_t function, uint32_t words) {
  const uint32_t params = words - kRecordHeadWords;
  const size_t p = at + 2 * kRecordHeadWords;
  if (params < 1) return false;
  const uint32_t count = Le16(b, p);
  if (function != kPolyPolygon) return 2 * uint64_t{count} <= params - 1;
  if (count > params - 1) return false;
  uint64_t points = 0;
  for (uint32_t i = 0; i < count; ++i) points += Le16(b, p + 2 + 2 * size_t{i});
  return 2 * points <= params - 1 - count;
}

// An enhanced metafile: records of a u32 type and a u32 size in bytes, the
// first the header: its bounds and frame (four i32 each), the signature
// " EMF", the version, the file's size in bytes, the number of records, of
// handles (u16) and a reserved u16, the description's length in characters
// and offset, the palette's entries, the device's size in pixels and in
// millimetres.
constexpr size_t kEmfHeaderBytes = 88;
constexpr size_t kEmfRecordHeadBytes = 8;
constexpr uint32_t kEmfHeader = 1, kEmfEnd = 14;
constexpr uint32_t kEmfSignature = 0x464D4520;

int32_t Signed32(uint32_t v) { return static_cast<int32_t>(v); }

}  // namespace

const char *EmfFault(std::string_view b) {
  if (b.size() > kMaxMetafileBytes) return "larger than a metafile is read";
  if (b.size() < kEmfHeaderBytes) return "cut short in its header";
  const uint32_t headerBytes = Le32(b, 4);
  if (Le32(b, 0) != kEmfHeader || Le32(b, 40) != kEmfSignature) return "no metafile header";
  if (headerBytes < kEmfHeaderBytes || headerBytes % 4 != 0 || headerBytes > b.size())
    return "its header's size lies";
  const int32_t left = Signed32(Le32(b, 24)), top = Signed32(Le32(b, 28));
  const int32_t right = Signed32(Le32(b, 32)), bottom = Signed32(Le32(b, 36));
  if (right <= left || bottom <= top) return "its frame is empty";
  const uint32_t fileBytes = Le32(b, 48);
  if (fileBytes > b.size()) return "its header states more bytes than it has";
  if (fileBytes < headerBytes) return "its records run past its end";
  const uint64_t descriptionChars = Le32(b, 60), descriptionAt = Le32(b, 64);
  if (descriptionChars > 0 &&
      (descriptionAt < kEmfHeaderBytes || descriptionAt + 2 * descriptionChars > headerBytes))
    return "its description lies outside its header";
  size_t at = headerBytes;
  for (uint32_t records = 0; records < kMaxMetafileRecords; ++records) {
    if (fileBytes - at < kEmfRecordHeadBytes) return "its records run past its end";
    const uint32_t type = Le32(b, at), bytes = Le32(b, at + 4);
    if (bytes < kEmfRecordHeadBytes) return "a record is shorter than its head";
    if (bytes % 4 != 0) return "a record's size is no multiple of four";
    if (bytes > fileBytes - at) return "its records run past its end";
    if (type == kEmfEnd) return nullptr;
    at += bytes;
  }
  return "more records than a metafile is read with";
}

const char *WmfFault(std::string_view b) {
  if (b.size() > kMaxMetafileBytes) return "larger than a metafile is read";
  size_t at = 0;
  if (b.size() >= 4 && Le32(b, 0) == kPlaceableKey) {
    if (b.size() < kPlaceableBytes) return "cut short in its placeable header";
    const int32_t left = Signed16(Le16(b, 6)), top = Signed16(Le16(b, 8));
    const int32_t right = Signed16(Le16(b, 10)), bottom = Signed16(Le16(b, 12));
    if (right <= left || bottom <= top || Le16(b, 14) == 0) return "its bounding box is empty";
    at = kPlaceableBytes;
  }
  if (b.size() - at < kHeaderBytes) return "cut short in its header";
  const uint32_t type = Le16(b, at), headerWords = Le16(b, at + 2);
  const uint32_t fileWords = Le32(b, at + 6), maxRecord = Le32(b, at + 12);
  if ((type != 1 && type != 2) || headerWords != kHeaderWords) return "no metafile header";
  if (fileWords < kHeaderWords || fileWords > (b.size() - at) / 2)
    return "its header states more bytes than it has";
  if (maxRecord < kRecordHeadWords) return "its header's largest record is too small";
  const size_t end = at + 2 * size_t{fileWords};
  at += kHeaderBytes;
  for (uint32_t records = 0; records < kMaxMetafileRecords; ++records) {
    if (end - at < 2 * kRecordHeadWords) return "its records run past its end";
    const uint32_t words = Le32(b, at), function = Le16(b, at + 4);
    if (words < kRecordHeadWords) return "a record is shorter than its head";
    if (words > maxRecord) return "a record is longer than its header's largest";
    if (words > (end - at) / 2) return "its records run past its end";
    if ((function == kPolygon || function == kPolyline || function == kPolyPolygon) &&
        !PointsWithin(b, at, function, words))
      return "a polygon has more points than its record";
    if (function == kEndRecord) return nullptr;
    at += 2 * size_t{words};
  }
  return "more records than a metafile is read with";
}

}  // namespace sddhost
