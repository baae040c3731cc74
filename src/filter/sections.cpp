// The section protocol: VwStreamSection starts a section (metadata on the
// first, the vector header on every one, the master page replay from the
// second on), VwStreamRead walks it, VwStreamTell and VwStreamSeek mark and
// return to a point in the drawing stream.
#include "filter/open_close.h"
#include "format/formats.h"
#include "format/page_setup.h"
#include "format/page_walker.h"
#include "format/properties.h"
#include "format/versions.h"
#include "io/stream_reader.h"

namespace {

// Fixed words of the vector header.
constexpr uint32_t kHeaderSize = sizeof(VectorHeader);
constexpr uint32_t kHeaderUnits = 1440;
constexpr uint32_t kHeaderOne = 1;
constexpr uint32_t kHeaderBackground = 0x00FFFFFF;
static_assert(kHeaderSize == 48);

// Document properties, saved versions (when the stream is there) and the
// date formats, once per opened document. False when "SfxDocumentInfo"
// cannot be read; nothing is kept open then.
bool ReportMetadata(HostIo *storage, FilterProc &proc) {
  using namespace sdd;
  proc.infoReader = OpenNamedReader(storage, kInfoStreamName);
  if (proc.infoReader == nullptr) return false;
  ReadDocumentInfo(*proc.infoReader, kInfoModeEmit, proc);
  CloseReader(proc.infoReader);
  proc.infoReader = OpenNamedReader(storage, kVersionStreamName);
  if (proc.infoReader != nullptr) {
    ReadVersionList(*proc.infoReader, proc);
    CloseReader(proc.infoReader);
    proc.infoReader = nullptr;
  }
  DefineDateTimeFormats(proc);
  proc.metadataDone = 1;
  return true;
}

}  // namespace

extern "C" {

/// Starts the next section. Returns 0, or 9 when no document is open or
/// "SfxDocumentInfo" cannot be read on the first section (the document is
/// then closed, and every section call answers 9 until the next open).
int32_t VwStreamSection(HostIo *storage, FilterProc *proc) {
  using namespace sdd;
  if (!DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  OutSectionType(*proc, SDD_SECTION_VECTOR);
  if (proc->metadataDone == 0 && !ReportMetadata(storage, *proc)) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_NO_STREAM;
  }

  VectorHeader header{};
  header.size = kHeaderSize;
  ReadPageSetup(*proc->drawReader, header.left, header.top, header.right, header.bottom, *proc);
  header.unitsX = kHeaderUnits;
  header.unitsY = kHeaderUnits;
  header.one = kHeaderOne;
  header.background = kHeaderBackground;
  OutVectorHeader(*proc, header);

  StartSection(*proc->drawReader, *proc);
  return SDD_STATUS_OK;
}

/// Walks the current section. Returns 0, or 9 when no document is open.
int32_t VwStreamRead(HostIo *, FilterProc *proc) {
  if (!sdd::DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  return static_cast<int32_t>(sdd::WalkPages(*proc->drawReader, proc->styleReader, *proc));
}

/// Keeps the drawing stream's position in savedPosition. Returns 0, or 9
/// when no document is open.
int32_t VwStreamTell(HostIo *, FilterProc *proc) {
  if (!sdd::DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  proc->savedPosition = Tell(*proc->drawReader);
  return SDD_STATUS_OK;
}

/// Returns the drawing stream to savedPosition. Returns 0, or 9 when no
/// document is open.
int32_t VwStreamSeek(HostIo *, FilterProc *proc) {
  if (!sdd::DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  SeekTo(*proc->drawReader, proc->savedPosition);
  return SDD_STATUS_OK;
}

}  // extern "C"
