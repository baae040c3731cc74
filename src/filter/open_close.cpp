// VwStreamOpen and VwStreamClose: the long-lived readers, the style pool
// start, the protection check and the host's file information.
#include "filter/open_close.h"

#include <cstddef>
#include <cstring>

#include "format/properties.h"
#include "format/records.h"
#include "io/stream_reader.h"

namespace sdd {
namespace {

// Style-sheet stream header: the fixed spans passed over on the way to the
// item pool's position words.
constexpr int32_t kStyleLeadBytes = 10;
constexpr int32_t kStyleGapBytes = 10;
constexpr int32_t kStyleAfterNameBytes = 8;
// H's low 8 bits are not part of the block length.
constexpr uint32_t kStyleLengthShift = 8;
// The pool begins this far behind d + 4 * c.
constexpr uint32_t kStylePoolOffset = 14;

// Values written into the host's FileInfo.
constexpr uint32_t kFileInfoKind = 7;
constexpr uint32_t kFileInfoFlags = 0x30100;
constexpr size_t kFileInfoKindAt = 0;
constexpr size_t kFileInfoFlagsAt = 4;
constexpr size_t kFileInfoNameAt = 16;
static_assert(offsetof(FileInfo, typeName) == kFileInfoNameAt);
static_assert(sizeof SDD_FILE_TYPE_NAME == sizeof(FileInfo::typeName));

uint32_t FindStylePoolStart(StreamReader &style) {
  Skip(style, kStyleLeadBytes);
  const uint32_t h = ReadU32(style);
  Skip(style, static_cast<int32_t>(h >> kStyleLengthShift));
  Skip(style, kStyleGapBytes);
  const uint16_t n = ReadU16(style);
  Skip(style, static_cast<int32_t>(n) + kStyleAfterNameBytes);
  const uint16_t c = ReadU16(style);
  const uint32_t d = ReadU32(style);
  SeekTo(style, d + 4u * c + kStylePoolOffset);
  return Tell(style);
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
  ClearDocumentState(*proc);
  if (storage->getInfo(storage, SDD_IO_QUERY_STORAGE, nullptr) != 0) return SDD_STATUS_NO_STREAM;

  proc->drawReader = OpenNamedReader(storage, kDrawStreamName);
  if (proc->drawReader != nullptr) proc->styleReader = OpenNamedReader(storage, kStyleStreamName);
  if (proc->styleReader == nullptr) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_NO_STREAM;
  }
  proc->stylePoolStart = FindStylePoolStart(*proc->styleReader);

  proc->infoReader = OpenNamedReader(storage, kInfoStreamName);
  if (proc->infoReader == nullptr) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_NO_STREAM;
  }
  const uint8_t flag = ReadDocumentInfo(*proc->infoReader, kInfoModeCheck, *proc);
  CloseReader(proc->infoReader);
  proc->infoReader = nullptr;
  if (flag != 0) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_PROTECTED;
  }

  FillFileInfo(fileInfo);
  proc->modelEnd = ReadDrawingHeader(*proc->drawReader);
  return SDD_STATUS_OK;
}

/// Releases the drawing and style-sheet readers with their streams. Safe to
/// call again: released readers are cleared.
void VwStreamClose(HostIo *, FilterProc *proc) {
  if (proc->drawReader != nullptr) {
    CloseReader(proc->drawReader);
    proc->drawReader = nullptr;
  }
  if (proc->styleReader != nullptr) {
    CloseReader(proc->styleReader);
    proc->styleReader = nullptr;
  }
}

}  // extern "C"
