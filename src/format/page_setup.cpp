// SPDX-License-Identifier: Apache-2.0
// Page frame and background layer from the records before the first master
// page.
#include "format/page_setup.h"

#include "format/records.h"
#include "io/stream_reader.h"

namespace sdd {
namespace {

constexpr uint32_t kNameLength = sizeof kBackgroundLayerName - 1;
// From behind the first block to the page width: the unused bytes and the
// second block's length word.
constexpr int32_t kToPageSize = kBetweenBlocks + kBlockLengthBytes;
// A layer record as the scan reads it ends two bytes behind the name; the
// next header follows there, whatever the record's size says.
constexpr int32_t kLayerAfterName = 2;

/// Reads a layer's id and name; true when the name matches.
bool LayerMatches(StreamReader &r, uint16_t n) {
  const EndWatch watch(r);
  bool matched = true;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t b = ReadU8(r);
    if (watch.hit()) return false;
    // A longer name never matches; the constant is not read past its end.
    if (i >= kNameLength || b != static_cast<uint8_t>(kBackgroundLayerName[i])) matched = false;
  }
  return matched;
}

}  // namespace

void ReadPageSetup(StreamReader &reader, int32_t &left, int32_t &top, int32_t &right,
                   int32_t &bottom, uint32_t &firstMasterPagePosition, uint8_t &backgroundLayerId) {
  left = top = right = bottom = 0;
  const uint32_t entry = Tell(reader);
  SeekTo(reader, 0);
  ReadDrawingHeader(reader);
  bool matched = false;
  bool first = true;
  uint32_t previous = 0;
  for (;;) {
    const uint32_t start = Tell(reader);
    // Each record lies strictly behind the one before; a size that points
    // back ends the scan as the end of the data would.
    if (!first && start <= previous) break;
    first = false;
    previous = start;
    const RecordHeader h = ReadRecordHeader(reader);
    if (h.tag == kTagEndOfData) break;
    if (h.tag == kTagMasterPage) {
      const uint32_t blockA = ReadU32(reader);
      if (blockA < kBlockLengthBytes) break;
      if (firstMasterPagePosition == 0) firstMasterPagePosition = h.start;
      Skip(reader, static_cast<int32_t>(blockA - kBlockLengthBytes));
      Skip(reader, kToPageSize);
      right = static_cast<int32_t>(ReadU32(reader));
      bottom = static_cast<int32_t>(ReadU32(reader));
      break;
    }
    if (h.tag == kTagLayer && !matched) {
      const uint8_t id = static_cast<uint8_t>(ReadU8(reader));
      const uint16_t n = ReadU16(reader);
      matched = LayerMatches(reader, n);
      if (matched) backgroundLayerId = id;
      Skip(reader, kLayerAfterName);
      continue;
    }
    if (h.undersized()) break;
    SeekTo(reader, h.end);
  }
  SeekTo(reader, entry);
}

}  // namespace sdd
