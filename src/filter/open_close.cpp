// SPDX-License-Identifier: Apache-2.0
// VwStreamOpen and VwStreamClose: the long-lived readers, the style pool
// start, the protection check and the host's file information.
#include "filter/open_close.h"

#include <cstddef>
#include <cstring>

#include "format/attributes.h"
#include "format/properties.h"
#include "format/records.h"
#include "format/style_sheets.h"
#include "io/stream_reader.h"
#include "sddutil.h"

namespace sdd {
namespace {

// Values written into the host's FileInfo.
constexpr uint32_t kFileInfoKind = 7;
constexpr uint32_t kFileInfoFlags = 0x30100;
constexpr size_t kFileInfoKindAt = 0;
constexpr size_t kFileInfoFlagsAt = 4;
constexpr size_t kFileInfoNameAt = 16;
static_assert(offsetof(FileInfo, typeName) == kFileInfoNameAt);
static_assert(sizeof SDD_FILE_TYPE_NAME == sizeof(FileInfo::typeName));

/// Whether the host asked for extended output (SDD_OPTION_EXTENDED set to a
/// non-zero word).
bool ExtendedOutputWanted() {
  uint32_t value[4] = {0, 0, 0, 0};
  uint32_t size = sizeof value;
  if (UTGetGlobalOption(SDD_OPTION_EXTENDED, value, &size) != 0) return false;
  return value[0] != 0;
}

void FillFileInfo(void *info) {
  auto *out = static_cast<uint8_t *>(info);
  std::memcpy(out + kFileInfoKindAt, &kFileInfoKind, sizeof kFileInfoKind);
  std::memcpy(out + kFileInfoFlagsAt, &kFileInfoFlags, sizeof kFileInfoFlags);
  std::memcpy(out + kFileInfoNameAt, SDD_FILE_TYPE_NAME, sizeof SDD_FILE_TYPE_NAME);
}

}  // namespace

HostIo *OpenNamedStream(HostIo *storage, const char *name) {
  StreamDescriptor desc{};
  desc.parent = storage;
  const size_t length = strnlen(name, sizeof desc.name - 1);
  std::memcpy(desc.name, name, length);
  HostIo *stream = nullptr;
  if (storage->open(&stream, SDD_IO_OPEN_KIND_STREAM, &desc, SDD_IO_OPEN_FLAGS) != 0)
    return nullptr;
  return stream;
}

StreamReader *OpenNamedReader(HostIo *storage, const char *name) {
  HostIo *stream = OpenNamedStream(storage, name);
  if (stream == nullptr) return nullptr;
  StreamReader *reader = CreateReader(stream);
  if (reader == nullptr) stream->close(stream);
  return reader;
}

}  // namespace sdd

extern "C" {

/// Opens the document in `storage`. Returns 0 with both readers kept, 9 when
/// the storage is unusable or a stream or reader is missing, 11 for a
/// protected document; on 9 and 11 nothing stays open and `fileInfo` is left
/// as it was. A document still open on `proc` is closed first.
int32_t VwStreamOpen(HostIo *storage, uint32_t, uint32_t, void *fileInfo, FilterProc *proc) {
  using namespace sdd;
  VwStreamClose(storage, proc);
  ResetDocument(*proc);
  proc->doc.ext.on = ExtendedOutputWanted();
  if (storage->getInfo(storage, SDD_IO_QUERY_STORAGE, nullptr) != 0) return SDD_STATUS_NO_STREAM;

  DocumentState &doc = proc->doc;
  doc.drawReader = OpenNamedReader(storage, SDD_STREAM_DRAWING);
  if (doc.drawReader != nullptr) doc.styleReader = OpenNamedReader(storage, SDD_STREAM_STYLES);
  if (doc.styleReader == nullptr) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_NO_STREAM;
  }
  doc.styleFields.poolStart = FindStylePoolStart(*doc.styleReader);

  // Only the protection flag is wanted now; the properties go out with the
  // first section.
  StreamReader *const info = OpenNamedReader(storage, SDD_STREAM_INFO);
  if (info == nullptr) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_NO_STREAM;
  }
  const uint8_t flag = ReadDocumentInfo(*info, kInfoModeCheck, proc->sink);
  CloseReader(info);
  if (flag != 0) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_PROTECTED;
  }

  // Extended output resolves attributes through the style sheets' pools:
  // read them once, into tables the objects look things up in.
  if (doc.ext.on) ReadAttributeTables(*doc.styleReader, doc.attributes, proc->attributeTables);

  FillFileInfo(fileInfo);
  doc.save.modelEnd = ReadDrawingHeader(*doc.drawReader);
  return SDD_STATUS_OK;
}

/// Releases the drawing and style-sheet readers with their streams. Safe to
/// call again: released readers are cleared.
void VwStreamClose(HostIo *, FilterProc *proc) {
  sdd::DocumentState &doc = proc->doc;
  if (doc.drawReader != nullptr) {
    CloseReader(doc.drawReader);
    doc.drawReader = nullptr;
  }
  if (doc.styleReader != nullptr) {
    CloseReader(doc.styleReader);
    doc.styleReader = nullptr;
  }
}

}  // extern "C"
