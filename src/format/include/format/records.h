// SPDX-License-Identifier: Apache-2.0
// The record structure shared by every walk over the drawing stream.
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

/// A tag as the little-endian u32 of its four characters in stream order.
constexpr uint32_t Tag(const char (&s)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24;
}

inline constexpr uint32_t kTagMasterPage = Tag("DrMP");
inline constexpr uint32_t kTagPage = Tag("DrPg");
inline constexpr uint32_t kTagObject = Tag("DrOb");
inline constexpr uint32_t kTagEnd = Tag("DrXX");
inline constexpr uint32_t kTagLayer = Tag("DrLy");
inline constexpr uint32_t kTagObjectHeader = Tag("SVDr");
/// What ReadU32 yields for a tag past the end of the stream.
inline constexpr uint32_t kTagEndOfData = 0xFFFFFFFFu;

static_assert(kTagPage == 0x67507244u && kTagObjectHeader == 0x72445653u);

/// Bytes of a record header: tag, version, size.
inline constexpr uint32_t kTagBytes = 4;
inline constexpr uint32_t kVersionBytes = 2;
inline constexpr uint32_t kSizeBytes = 4;
inline constexpr uint32_t kRecordHeaderSize = kTagBytes + kVersionBytes + kSizeBytes;
/// What follows the tag in a header: walks that read the tag alone pass
/// over these bytes, or step back over them.
inline constexpr int32_t kHeaderAfterTag = kVersionBytes + kSizeBytes;
static_assert(kRecordHeaderSize == 10 && kHeaderAfterTag == 6);

/// The drawing stream's own header: the model end is the size word of the
/// model's record header; behind 8 unused bytes a block that counts its own
/// length word leads to the first top-level record.
inline constexpr uint32_t kModelEndAt = kTagBytes + kVersionBytes;
inline constexpr int32_t kModelEndToLeadBlock = 8;
inline constexpr uint32_t kLeadBlockAt = 18;
static_assert(kModelEndAt + kSizeBytes + kModelEndToLeadBlock == kLeadBlockAt);

/// Master pages and pages open with two leading blocks, each counting its
/// own 4-byte length word, with 8 unused bytes between them.
inline constexpr uint32_t kBlockLengthBytes = 4;
inline constexpr int32_t kBetweenBlocks = 8;

struct RecordHeader {
  uint32_t tag;
  uint16_t version;  // the object kind in an "SVDr" header
  uint32_t size;     // the whole record, header included
  uint32_t start;    // stream position of the header's first byte
  uint32_t end;      // position behind the header + (size - 10), 32-bit

  /// A record too short to hold its own header: a walk that honoured its
  /// size would step backwards, so walks treat it as the end of the data.
  bool undersized() const { return size < kRecordHeaderSize; }
};

/// Reads a header at the reader's position (version read with ReadU16).
RecordHeader ReadRecordHeader(StreamReader &reader);

/// Reads the stream header and returns the model end (the u32 at offset 6).
/// Leaves the reader at the first top-level record, 18 + n, where n is the
/// u32 at offset 18.
uint32_t ReadDrawingHeader(StreamReader &reader);

}  // namespace sdd
