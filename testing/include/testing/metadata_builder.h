// SPDX-License-Identifier: Apache-2.0
// Builders for the metadata streams ("SfxDocumentInfo", "VersionList"), the
// style-sheet header the open walks, a bare drawing stream, and a storage
// holding a whole document, so tests drive documents through the exported
// entry points as a host does.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/test_host.h"

namespace sddtest {

/// A packed date (year * 10000 + month * 100 + day) and time
/// (hour * 1000000 + minute * 10000 + second * 100).
constexpr uint32_t PackDate(uint32_t year, uint32_t month, uint32_t day) {
  return year * 10000 + month * 100 + day;
}
constexpr uint32_t PackTime(uint32_t hour, uint32_t minute, uint32_t second) {
  return hour * 1000000 + minute * 10000 + second * 100;
}

struct Stamp {
  std::string name;
  uint32_t date = 0;
  uint32_t time = 0;
};

struct UserField {
  std::string name, value;
};

/// Content of "SfxDocumentInfo". Strings longer than their slot are cut to
/// the slot, but their full length is stored as the count.
struct DocumentInfo {
  std::string headerName = "SfxDocumentInfo";
  uint16_t headerWord = 11;  // the stream's version: 11 as the 5.x suite writes it
  // versions up to 6 (the 3.x and 4.x suites'): the u16 they hold in front
  // of the editing time
  std::optional<uint16_t> beforeEditing;
  uint8_t protection = 0;
  uint32_t afterFlag = 0;
  Stamp created, modified, printed;
  std::string title, subject, comment, keywords;
  std::array<UserField, 4> userFields;
  std::string templateName, templateFile;  // the two counted strings
  uint32_t templateDate = 0, templateTime = 0;
  uint32_t editingTime = 0;
  uint16_t revision = 0;
};

/// Body offsets of the fields (from the body start, 9 + header name length).
struct InfoLayout {
  static constexpr size_t kCreated = 0, kModified = 41, kPrinted = 82;
  static constexpr size_t kStampDate = 33, kStampTime = 37;
  static constexpr size_t kTitle = 123, kSubject = 188, kComment = 253, kKeywords = 510;
  static constexpr size_t kUserFields = 639, kUserFieldStride = 42;
  static constexpr size_t kTrailing = 807;
};

/// Offset of the body in the stream BuildDocumentInfo makes for `info`.
size_t InfoBodyStart(const DocumentInfo &info);
Bytes BuildDocumentInfo(const DocumentInfo &info);

struct VersionEntry {
  std::string first, second;
  Stamp stamp;
};

/// "VersionList" with the entries; `count` overrides the stored entry count.
Bytes BuildVersionList(const std::vector<VersionEntry> &entries,
                       std::optional<uint16_t> count = std::nullopt, uint16_t lead = 0);

/// The style-sheet header as the open walks it: 10 bytes, H (low 8 bits
/// `hLow`, block length `blockLength`), the block, 10 bytes, n, n + 8 bytes,
/// c, d; then `tail` bytes of zeros.
struct StyleHeader {
  uint32_t blockLength = 0;
  uint8_t hLow = 0;
  uint16_t n = 0;
  uint16_t c = 0;
  uint32_t d = 0;
  size_t tail = 64;
};
Bytes BuildStyleHeader(const StyleHeader &h);
/// Where the item pool starts for that header: d + 4c + 14.
uint32_t StylePoolStart(const StyleHeader &h);

/// A drawing stream with nothing but its header: model end `modelEnd` at
/// offset 6 and a block of length `block` at 18 (first record at 18 + block),
/// followed by `records`.
Bytes BuildBareDrawing(uint32_t modelEnd, uint32_t block = 4, const Bytes &records = {});

/// The four streams of a document; an absent one is not put in the storage.
struct DocumentStreams {
  std::optional<Bytes> draw, style, info, versions;
};
void PutDocument(MemStorage &storage, const DocumentStreams &streams);

/// A small well-formed document: bare drawing stream (model end 26), a style
/// header, the given document info and, when given, a version list.
DocumentStreams SimpleDocument(const DocumentInfo &info = {},
                               std::optional<std::vector<VersionEntry>> versions = std::nullopt);

/// One property block as the host saw it: OutBeginTag(0xA0010004, id,
/// data) .. OutEndTag(0xA0010004, -1) with the characters in between.
/// `wellFormed` is false when the data record's id differed from the tag id,
/// the block was closed with another id, another call came in between, or
/// it was never closed.
struct PropertyBlock {
  uint32_t id = 0;
  std::string text;
  bool wellFormed = true;
  bool operator==(const PropertyBlock &) const = default;
};
/// The property blocks among the recorded calls, in order.
std::vector<PropertyBlock> PropertyBlocks(const std::vector<Call> &calls);

/// The calls that define the three date and time formats, as Recorder lines:
/// the date base setting, then date, time, and date with time.
const std::vector<std::string> &DateTimeFormatLines();

}  // namespace sddtest
