// SPDX-License-Identifier: Apache-2.0
// Record headers and the drawing stream's own header.
#include "format/records.h"

#include "io/stream_reader.h"

namespace sdd {

RecordHeader ReadRecordHeader(StreamReader &reader) {
  RecordHeader h;
  h.start = Tell(reader);
  h.tag = ReadU32(reader);
  h.version = ReadU16(reader);
  h.size = ReadU32(reader);
  // The stored size counts the header too, so only the remainder is added to the place just behind
  // it.
  h.end = Tell(reader) + (h.size - kRecordHeaderSize);
  return h;
}

uint32_t ReadDrawingHeader(StreamReader &reader) {
  SeekTo(reader, kModelEndAt);
  const uint32_t modelEnd = ReadU32(reader);
  Skip(reader, kModelEndToLeadBlock);
  const uint32_t n = ReadU32(reader);
  // The block's length counts its own word, already read, so the reader ends up just behind the
  // block.
  Skip(reader, static_cast<int32_t>(n - kBlockLengthBytes));
  return modelEnd;
}

}  // namespace sdd
