// Master pages, pages, section boundaries and the model end.
#include "format/page_walker.h"

#include "format/object_reader.h"
#include "format/records.h"
#include "io/stream_reader.h"
#include "sink/filter_proc.h"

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

struct Walk {
  StreamReader &draw;
  FilterProc &proc;
  uint16_t stopValue = 0;
  bool breakPending = false;
};

/// Looks at a page's descriptor and decides about a section break before
/// it. `h` is the page's header, just read. Returns false when the page's
/// blocks or layers end the data; a section that ends before the page
/// puts the reader back on `h` and leaves the host's answer in w.stopValue.
bool LookAheadPage(Walk &w, const RecordHeader &h) {
  StreamReader &r = w.draw;
  FilterProc &proc = w.proc;
  proc.pageEnd = h.end;
  if (!SkipLeadingBlocks(r)) return false;
  const uint32_t firstSub = Tell(r);
  uint32_t layerStart = Tell(r);
  uint32_t tag = ReadU32(r);
  while (tag == kTagLayer) {
    Skip(r, 2);
    const uint32_t size = ReadU32(r);
    if (size < kRecordHeaderSize) return false;
    SeekTo(r, Tell(r) + (size - kRecordHeaderSize));
    // Layer records follow one another; a size that wraps points back.
    const uint32_t next = Tell(r);
    if (next <= layerStart) return false;
    layerStart = next;
    tag = ReadU32(r);
  }
  Skip(r, 6);
  if (ReadU16(r) != 0) {
    ReadU32(r);
    ReadU16(r);
    ReadU32(r);
    const uint16_t pageValue = ReadU16(r);
    const uint16_t old = proc.lastPageValue;
    proc.lastPageValue = pageValue;
    if (old == 1 && pageValue != 1) {
      w.breakPending = true;
    } else if (w.breakPending && pageValue == 1) {
      const auto answer = static_cast<uint16_t>(OutBreak(proc, SDD_BREAK_SECTION));
      w.breakPending = false;
      w.stopValue = answer;
      if (answer == kEndSectionHere) {
        SeekTo(r, h.start);
        return true;
      }
    }
  }
  SeekTo(r, firstSub);
  proc.inPage = 1;
  return true;
}

}  // namespace

uint32_t WalkPages(StreamReader &draw, StreamReader *style, FilterProc &proc) {
  Walk w{draw, proc};
  proc.fieldTextGranted = 0;
  bool first = true;
  uint32_t previous = 0;
  for (;;) {
    bool endOfData = false;
    RecordHeader h = ReadRecordHeader(draw);
    if (proc.replayingMasterPages != 0 && h.tag != kTagMasterPage && proc.inMasterPage == 0) {
      SeekTo(draw, proc.resumePosition);
      proc.replayingMasterPages = 0;
      h = ReadRecordHeader(draw);
      first = true;  // the jump back to where the last section stopped starts afresh
    }
    // Every step starts strictly behind the one before: a size or a stored
    // end that points back would otherwise walk the same records again.
    if (!first && h.start <= previous) endOfData = true;
    first = false;
    previous = h.start;
    const bool sized = h.tag != kTagEnd && h.tag != kTagEndOfData;
    if (sized && h.undersized()) endOfData = true;

    if (endOfData) {
      OutBreak(proc, SDD_BREAK_END_OF_MODEL);
      return 0;
    }
    switch (h.tag) {
      case kTagMasterPage:
        proc.masterPageEnd = h.end;
        endOfData = !SkipLeadingBlocks(draw);
        if (!endOfData) proc.inMasterPage = 1;
        break;
      case kTagPage:
        endOfData = !LookAheadPage(w, h);
        break;
      case kTagObject:
        w.stopValue = ReadDrawObject(draw, style, h.end, proc);
        break;
      case kTagEnd:
        if (proc.inMasterPage != 0 && proc.masterPageEnd != 0) {
          SeekTo(draw, proc.masterPageEnd);
          proc.masterPageEnd = 0;
          proc.inMasterPage = 0;
        } else if (proc.inPage != 0 && proc.pageEnd != 0) {
          SeekTo(draw, proc.pageEnd);
          proc.pageEnd = 0;
          proc.inPage = 0;
        } else if (Tell(draw) < proc.modelEnd) {
          Skip(draw, -6);  // a bare tag outside any page: go on behind it
        }
        break;
      case kTagEndOfData:
        OutBreak(proc, SDD_BREAK_END_OF_MODEL);
        w.stopValue = 1;
        break;
      default:
        SeekTo(draw, h.end);
        break;
    }
    if (endOfData || Tell(draw) >= proc.modelEnd) {
      OutBreak(proc, SDD_BREAK_END_OF_MODEL);
      return 0;
    }
    if (w.stopValue != 0) return 0;
  }
}

void StartSection(StreamReader &draw, FilterProc &proc) {
  if (proc.sectionCount != 0 && proc.firstMasterPagePosition != 0) {
    proc.replayingMasterPages = 1;
    proc.resumePosition = Tell(draw);
    SeekTo(draw, proc.firstMasterPagePosition);
  }
  ++proc.sectionCount;
}

}  // namespace sdd
