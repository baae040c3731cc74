// SPDX-License-Identifier: Apache-2.0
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
  StreamReader *const info = OpenNamedReader(storage, SDD_STREAM_INFO);
  if (info == nullptr) return false;
  ReadDocumentInfo(*info, kInfoModeEmit, proc.sink, proc.doc.ext.on);
  CloseReader(info);
  if (StreamReader *const versions = OpenNamedReader(storage, SDD_STREAM_VERSIONS)) {
    ReadVersionList(*versions, proc.sink, proc.doc.ext.on);
    CloseReader(versions);
  }
  DefineDateTimeFormats(proc.sink);
  proc.doc.metadataDone = true;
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
  OutSectionType(proc->sink, SDD_SECTION_VECTOR);
  if (!proc->doc.metadataDone && !ReportMetadata(storage, *proc)) {
    VwStreamClose(storage, proc);
    return SDD_STATUS_NO_STREAM;
  }

  VectorHeader header{};
  header.size = kHeaderSize;
  DocumentState &doc = proc->doc;
  ReadPageSetup(*doc.drawReader, header.left, header.top, header.right, header.bottom,
                doc.save.firstMasterPagePosition, doc.backgroundLayerId);
  header.unitsX = kHeaderUnits;
  header.unitsY = kHeaderUnits;
  header.one = kHeaderOne;
  header.background = kHeaderBackground;
  OutVectorHeader(proc->sink, header);

  StartSection(*doc.drawReader, doc.save);
  return SDD_STATUS_OK;
}

/// Walks the current section. Returns 0, or 9 when no document is open.
int32_t VwStreamRead(HostIo *, FilterProc *proc) {
  if (!sdd::DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  sdd::DocumentState &doc = proc->doc;
  return static_cast<int32_t>(sdd::WalkPages(*doc.drawReader, sdd::WalkOf(*proc, doc.styleReader)));
}

/// Keeps the drawing stream's position in the save block. Returns 0, or 9
/// when no document is open.
int32_t VwStreamTell(HostIo *, FilterProc *proc) {
  if (!sdd::DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  proc->doc.save.savedPosition = Tell(*proc->doc.drawReader);
  return SDD_STATUS_OK;
}

/// Returns the drawing stream to savedPosition. Returns 0, or 9 when no
/// document is open.
int32_t VwStreamSeek(HostIo *, FilterProc *proc) {
  if (!sdd::DocumentOpen(*proc)) return SDD_STATUS_NO_STREAM;
  SeekTo(*proc->doc.drawReader, proc->doc.save.savedPosition);
  return SDD_STATUS_OK;
}

}  // extern "C"
