// SPDX-License-Identifier: Apache-2.0
#include "testing/metadata_builder.h"

namespace sddtest {
namespace {

// Writes each metadata stream front to back with one ByteWriter, and turns recorded host calls
// back into property blocks. SimpleDocument chains the stream builders, and PutDocument stores
// their results under the filter's stream names. The document info and the version list share one
// 41-byte stamp: a 33-byte name slot, then date and time. Fields have no padding or index, so
// adding or moving one shifts all that follow it.
void WriteStamp(ByteWriter &w, const Stamp &s) { w.slot(s.name, 31).u32(s.date).u32(s.time); }

}  // namespace

// The 9 is the name's count word, the header word, the protection byte and the u32 flag (2 + 2 + 1
// + 4); the default 15-letter name puts the body at 24.
size_t InfoBodyStart(const DocumentInfo &info) { return 9 + info.headerName.size(); }

Bytes BuildDocumentInfo(const DocumentInfo &info) {
  ByteWriter w;
  w.counted(info.headerName).u16(info.headerWord).u8(info.protection).u32(info.afterFlag);
  WriteStamp(w, info.created);
  WriteStamp(w, info.modified);
  WriteStamp(w, info.printed);
  // Slots have a fixed width whatever the text, which keeps InfoLayout true: 123 + 65 = 188, + 65
  // = 253, + 257 = 510, + 129 = 639.
  w.slot(info.title, 63).slot(info.subject, 63).slot(info.comment, 255).slot(info.keywords, 127);
  for (const UserField &f : info.userFields) w.slot(f.name, 19).slot(f.value, 19);
  w.counted(info.templateName).counted(info.templateFile);
  w.u32(info.templateDate).u32(info.templateTime);
  // The header word is not consulted, so a caller building version 6 or older must set this field
  // as well.
  if (info.beforeEditing) w.u16(*info.beforeEditing);
  w.u32(info.editingTime).u16(info.revision);
  return w.take();
}

Bytes BuildVersionList(const std::vector<VersionEntry> &entries, std::optional<uint16_t> count,
                       uint16_t lead) {
  ByteWriter w;
  // An override changes only this word; every entry is still written, so the two can disagree.
  w.u16(lead).u16(count ? *count : static_cast<uint32_t>(entries.size()));
  for (const VersionEntry &e : entries) {
    w.counted(e.first).counted(e.second);
    WriteStamp(w, e.stamp);
  }
  return w.take();
}

Bytes BuildStyleHeader(const StyleHeader &h) {
  ByteWriter w;
  // The length fills the upper 24 bits. With an empty block and n = 0, c lands at offset 34 and d
  // at 36.
  w.zeros(10).u32(h.blockLength << 8 | h.hLow).zeros(h.blockLength).zeros(10);
  w.u16(h.n).zeros(h.n + 8u).u16(h.c).u32(h.d).zeros(h.tail);
  return w.take();
}

uint32_t StylePoolStart(const StyleHeader &h) { return h.d + 4u * h.c + 14u; }

Bytes BuildBareDrawing(uint32_t modelEnd, uint32_t block, const Bytes &records) {
  ByteWriter w;
  w.zeros(6).u32(modelEnd).zeros(8).u32(block);
  // The block length counts its own four bytes, so only the rest is filled.
  if (block > 4) w.zeros(block - 4);
  w.bytes(records);
  return w.take();
}

void PutDocument(MemStorage &storage, const DocumentStreams &streams) {
  // An absent stream leaves one already stored under that name in place.
  if (streams.draw) storage.put(SDD_STREAM_DRAWING, *streams.draw);
  if (streams.style) storage.put(SDD_STREAM_STYLES, *streams.style);
  if (streams.info) storage.put(SDD_STREAM_INFO, *streams.info);
  if (streams.versions) storage.put(SDD_STREAM_VERSIONS, *streams.versions);
}

DocumentStreams SimpleDocument(const DocumentInfo &info,
                               std::optional<std::vector<VersionEntry>> versions) {
  DocumentStreams d;
  // A block of 8 at offset 18 puts the tag at 26, the model end given.
  d.draw = BuildBareDrawing(26, 8, ByteWriter().tag("DrXX").take());
  d.style = BuildStyleHeader({});
  d.info = BuildDocumentInfo(info);
  if (versions) d.versions = BuildVersionList(*versions);
  return d;
}

std::vector<PropertyBlock> PropertyBlocks(const std::vector<Call> &calls) {
  std::vector<PropertyBlock> blocks;
  bool open = false;
  for (const Call &c : calls) {
    const bool begin = c.id == SDD_OUT_BEGIN_TAG && c.a[0] == SDD_TAG_PROPERTY;
    const bool end = c.id == SDD_OUT_END_TAG && c.a[0] == SDD_TAG_PROPERTY;
    if (begin) {
      if (open) blocks.back().wellFormed = false;
      PropertyBlock b;
      b.id = c.a[1];
      // A record shorter than four bytes keeps this value, so it fails to match an ordinary tag
      // id.
      uint32_t dataId = ~0u;
      if (c.data.size() >= 4)
        dataId = c.data[0] | c.data[1] << 8 | c.data[2] << 16 | c.data[3] << 24;
      b.wellFormed = c.hasData && dataId == b.id;
      blocks.push_back(b);
      open = true;
    } else if (end) {
      // A stray end also marks the last block, even one already closed properly; before the first
      // block it is ignored.
      if (!open || c.a[1] != SDD_TAG_CLOSE_PROPERTY) {
        if (!blocks.empty()) blocks.back().wellFormed = false;
      }
      open = false;
    } else if (open) {
      if (c.id == SDD_OUT_CHAR && c.a[0] <= 0xFF)
        blocks.back().text.push_back(static_cast<char>(c.a[0]));
      else
        blocks.back().wellFormed = false;
    }
  }
  if (open) blocks.back().wellFormed = false;
  return blocks;
}

const std::vector<std::string> &DateTimeFormatLines() {
  static const std::vector<std::string> lines = {
      "DocSetting 84 2415019",
      "Begin A0100000 1 null",
      "Special 291",
      "Char 47",
      "Special 289",
      "Char 47",
      "Special 296",
      "End A0100000 1",
      "Begin A0100000 2 null",
      "Special 297",
      "Char 58",
      "Special 299",
      "Char 58",
      "Special 301",
      "Char 32",
      "Special 303",
      "End A0100000 2",
      "Begin A0100000 3 null",
      "Special 291",
      "Char 47",
      "Special 289",
      "Char 47",
      "Special 296",
      "Char 32",
      "Special 297",
      "Char 58",
      "Special 299",
      "Char 58",
      "Special 301",
      "Char 32",
      "Special 303",
      "End A0100000 3",
  };
  return lines;
}

}  // namespace sddtest
