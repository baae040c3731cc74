// SPDX-License-Identifier: Apache-2.0
// Master pages, pages, section boundaries and the model end.
#include "format/page_walker.h"

#include "format/attributes.h"
#include "format/extended_state.h"
#include "format/object_reader.h"
#include "format/page_background.h"
#include "format/page_info.h"
#include "format/records.h"
#include "format/section_state.h"
#include "io/stream_reader.h"
#include "sink/frames.h"
#include "sink/host_sink.h"
#include "sink/text.h"

namespace sdd {
namespace {

// Host answer to a section break that ends the section before the page.
constexpr uint16_t kEndSectionHere = 1;

/// Passes over the two leading blocks of a master page or page. False when
/// a block is too short to hold its own length word.
bool SkipLeadingBlocks(StreamReader &r) {
  const uint32_t a = ReadU32(r);
  if (a < kBlockLengthBytes) return false;
  Skip(r, static_cast<int32_t>(a - kBlockLengthBytes));
  Skip(r, kBetweenBlocks);
  const uint32_t b = ReadU32(r);
  if (b < kBlockLengthBytes) return false;
  Skip(r, static_cast<int32_t>(b - kBlockLengthBytes));
  return true;
}

/// One call's walk: the locals that do not survive it.
struct Walk {
  StreamReader &draw;
  const PageWalk &ctx;
  uint16_t stopValue = 0;
  bool breakPending = false;
  bool pastParentWarned = false;  // one such warning per read is enough

  /// Extended output: why the walk could not go on as the stream says.
  void warn(uint32_t code, uint32_t position, uint32_t detail = 0) const {
    if (ctx.ext.on) SendWarning(ctx.objects.sink, code, position, detail);
  }
};

/// Looks at a page's descriptor and decides about a section break before
/// it. `h` is the page's header, just read. Returns false when the page's
/// blocks or layers end the data; a section that ends before the page
/// puts the reader back on `h` and leaves the host's answer in w.stopValue.
bool LookAheadPage(Walk &w, const RecordHeader &h) {
  StreamReader &r = w.draw;
  SectionSaveBlock &save = w.ctx.save;
  w.ctx.walk.pageEnd = h.end;
  if (!SkipLeadingBlocks(r)) return false;
  const uint32_t firstSub = Tell(r);
  uint32_t layerStart = Tell(r);
  uint32_t tag = ReadU32(r);
  while (tag == kTagLayer) {
    Skip(r, kVersionBytes);
    const uint32_t size = ReadU32(r);
    if (size < kRecordHeaderSize) return false;
    SeekTo(r, Tell(r) + (size - kRecordHeaderSize));
    // Layer records follow one another; a size that wraps points back.
    const uint32_t next = Tell(r);
    if (next <= layerStart) return false;
    layerStart = next;
    tag = ReadU32(r);
  }
  // The descriptor: whatever its tag, the rest of its header, then its
  // presence flag.
  const uint32_t descriptorAt = layerStart;
  Skip(r, kHeaderAfterTag);
  uint32_t descriptorValue = SDD_XNONE;
  if (ReadU16(r) != 0) {
    // In front of the page value: a u32, a u16 and a u32, not looked at.
    ReadU32(r);
    ReadU16(r);
    ReadU32(r);
    const uint16_t pageValue = ReadU16(r);
    descriptorValue = pageValue;
    const uint16_t old = save.lastPageValue;
    save.lastPageValue = pageValue;
    if (old == 1 && pageValue != 1) {
      w.breakPending = true;
    } else if (w.breakPending && pageValue == 1) {
      const auto answer = static_cast<uint16_t>(OutBreak(w.ctx.objects.sink, SDD_BREAK_SECTION));
      w.breakPending = false;
      w.stopValue = answer;
      if (answer == kEndSectionHere) {
        SeekTo(r, h.start);
        return true;
      }
    }
  }
  SeekTo(r, firstSub);
  w.ctx.walk.inPage = 1;
  if (w.ctx.ext.on) {
    const uint32_t ownBackground =
        SendPageInfo(r, h, descriptorValue, w.ctx.objects.sink, w.ctx.ext, w.ctx.pageNumbers);
    SendPageSurroundings(r, descriptorValue != SDD_XNONE ? descriptorAt : 0, h.end, ownBackground,
                         descriptorValue, w.ctx);
  }
  return true;
}

}  // namespace

uint32_t WalkPages(StreamReader &draw, const PageWalk &ctx) {
  Walk w{draw, ctx};
  SectionSaveBlock &save = ctx.save;
  WalkState &walk = ctx.walk;
  const HostSink &sink = ctx.objects.sink;
  ctx.objects.fieldText.startRead();
  // The pools' warning goes out once per read, as the walk's own do: a
  // section read again through the save block then sends what it sent the
  // first time (a host says each thing once).
  ctx.objects.attributes.warned = false;
  bool first = true;
  uint32_t previous = 0;
  for (;;) {
    bool endOfData = false;
    RecordHeader h = ReadRecordHeader(draw);
    if (save.replayingMasterPages != 0 && h.tag != kTagMasterPage && walk.inMasterPage == 0) {
      SeekTo(draw, save.resumePosition);
      save.replayingMasterPages = 0;
      h = ReadRecordHeader(draw);
      first = true;  // the jump back to where the last section stopped starts afresh
    }
    // Every step starts strictly behind the one before: a size or a stored
    // end that points back would otherwise walk the same records again.
    if (!first && h.start <= previous) {
      endOfData = true;
      w.warn(SDD_XWARN_WALK_WENT_BACK, previous, h.start);
    }
    first = false;
    previous = h.start;
    const bool sized = h.tag != kTagEnd && h.tag != kTagEndOfData;
    if (!endOfData && sized && h.undersized()) {
      endOfData = true;
      w.warn(SDD_XWARN_RECORD_UNDERSIZED, h.start, h.size);
    }
    // A record reaching past the page or the model it stands in: read on
    // as the size says, but say so.
    if (!endOfData && sized && !w.pastParentWarned) {
      const bool page = h.tag == kTagPage || h.tag == kTagMasterPage;
      uint32_t parentEnd = save.modelEnd;
      if (!page && walk.inPage != 0 && walk.pageEnd != 0)
        parentEnd = walk.pageEnd;
      else if (!page && walk.inMasterPage != 0 && walk.masterPageEnd != 0)
        parentEnd = walk.masterPageEnd;
      if (h.end > parentEnd || h.end < h.start) {
        w.pastParentWarned = true;
        w.warn(SDD_XWARN_RECORD_PAST_PARENT, h.start, parentEnd);
      }
    }

    if (endOfData) {
      OutBreak(sink, SDD_BREAK_END_OF_MODEL);
      return 0;
    }
    switch (h.tag) {
      case kTagMasterPage:
        walk.masterPageEnd = h.end;
        endOfData = !SkipLeadingBlocks(draw);
        if (endOfData) w.warn(SDD_XWARN_PAGE_UNREADABLE, h.start);
        if (!endOfData) walk.inMasterPage = 1;
        if (!endOfData && ctx.ext.on)
          SendPageInfo(draw, h, SDD_XNONE, sink, ctx.ext, ctx.pageNumbers);
        break;
      case kTagPage:
        endOfData = !LookAheadPage(w, h);
        if (endOfData) w.warn(SDD_XWARN_PAGE_UNREADABLE, h.start);
        break;
      case kTagObject:
        w.stopValue = ReadDrawObject(draw, h.end, ctx.objects);
        break;
      case kTagEnd:
        if (walk.inMasterPage != 0 && walk.masterPageEnd != 0) {
          SeekTo(draw, walk.masterPageEnd);
          walk.masterPageEnd = 0;
          walk.inMasterPage = 0;
        } else if (walk.inPage != 0 && walk.pageEnd != 0) {
          SeekTo(draw, walk.pageEnd);
          walk.pageEnd = 0;
          walk.inPage = 0;
        } else if (Tell(draw) < save.modelEnd) {
          Skip(draw, -kHeaderAfterTag);  // a bare tag outside any page: go on behind it
        }
        break;
      case kTagEndOfData:
        // The data ran out before the model end the stream's header names.
        w.warn(SDD_XWARN_STREAM_ENDS_EARLY, h.start, save.modelEnd);
        OutBreak(sink, SDD_BREAK_END_OF_MODEL);
        w.stopValue = 1;
        break;
      default:
        SeekTo(draw, h.end);
        break;
    }
    if (endOfData || Tell(draw) >= save.modelEnd) {
      OutBreak(sink, SDD_BREAK_END_OF_MODEL);
      return 0;
    }
    if (w.stopValue != 0) return 0;
  }
}

void StartSection(StreamReader &draw, SectionSaveBlock &save) {
  if (save.sectionCount != 0 && save.firstMasterPagePosition != 0) {
    save.replayingMasterPages = 1;
    save.resumePosition = Tell(draw);
    SeekTo(draw, save.firstMasterPagePosition);
  }
  ++save.sectionCount;
}

}  // namespace sdd
