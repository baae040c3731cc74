// SPDX-License-Identifier: Apache-2.0
// A page's master pages and background. The descriptor list ("DrML") holds
// a u16 count and as many "DrMD" records, each the u16 index of a master
// page and 32 bytes, a bit per layer of that master page that shows on the
// page (all set in every document seen). A master page's background is its
// empty placeholder of kind 3 (the rectangle the layout puts behind
// everything); a page of record version 16 or later may store a background
// object of its own behind its objects, which then stands in for it.
#include "format/page_background.h"

#include "format/extended_state.h"
#include "format/object_attributes.h"
#include "format/page_walker.h"
#include "format/records.h"
#include "io/stream_reader.h"
#include "sink/frames.h"
#include "sink/host_sink.h"

namespace sdd {
namespace {

constexpr uint32_t kTagMasterList = Tag("DrML");
constexpr uint32_t kTagMasterUse = Tag("DrMD");
// A "DrMD" record: its header, the u16 index, the layer bits.
constexpr uint32_t kLayerBytes = 32;
constexpr uint32_t kMasterUseBytes = kRecordHeaderSize + 2 + kLayerBytes;
// Descriptors looked at past the ones sent, to count them; a list that
// claims more is counted no further.
constexpr uint32_t kMaxMasterUsesRead = 1024;
// Records of a master page looked at for its background object, which is
// its first object in every document seen.
constexpr uint32_t kMaxBackgroundSearch = 16;
constexpr uint16_t kKindRectangle = 3;
// From an object's "SVDr" header: the empty-placeholder byte, and the flag
// of the optional block in front of the attribute record.
constexpr uint32_t kObjectToEmpty = kRecordHeaderSize + 16 + 2 + 12;
constexpr uint32_t kObjectToBlockFlag = 43;

uint32_t U16At(const uint8_t *p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

/// The descriptor list at `at` as SDD_XITEM_PAGE_MASTERS; a list that is
/// not one, or whose records do not fit in it, gets a warning instead.
void SendMasters(StreamReader &draw, uint32_t at, uint32_t pageEnd, const HostSink &sink) {
  SeekTo(draw, at);
  const RecordHeader h = ReadRecordHeader(draw);
  const uint32_t stored = ReadU16(draw);
  if (h.tag != kTagMasterList || h.undersized() || h.end > pageEnd || h.end < h.start ||
      Tell(draw) > h.end) {
    SendWarning(sink, SDD_XWARN_MASTERS_UNREAD, at, 0);
    return;
  }
  struct {
    SddXPageMasters head;
    SddXMasterUse uses[SDD_XPAGE_MASTERS_MAX];
  } out{};
  out.head.stored = stored;
  uint32_t next = Tell(draw);
  const uint32_t read = stored < kMaxMasterUsesRead ? stored : kMaxMasterUsesRead;
  for (uint32_t i = 0; i < read; ++i) {
    uint8_t b[kMasterUseBytes];
    if (h.end - next < kMasterUseBytes || PeekAt(draw, next, b, sizeof b) != sizeof b ||
        U16At(b) != (kTagMasterUse & 0xFFFF) || U16At(b + 2) != kTagMasterUse >> 16) {
      SendWarning(sink, SDD_XWARN_MASTERS_UNREAD, at, stored);
      return;
    }
    const uint32_t size = U16At(b + 6) | U16At(b + 8) << 16;
    if (size < kMasterUseBytes || size > h.end - next) {
      SendWarning(sink, SDD_XWARN_MASTERS_UNREAD, at, stored);
      return;
    }
    if (i < SDD_XPAGE_MASTERS_MAX) {
      SddXMasterUse &u = out.uses[out.head.count++];
      u.masterIndex = U16At(b + kRecordHeaderSize);
      for (uint32_t k = 0; k < kLayerBytes / 4; ++k) {
        const uint8_t *q = b + kRecordHeaderSize + 2 + 4 * k;
        u.layers[k] = U16At(q) | U16At(q + 2) << 16;
      }
    }
    next += size;
  }
  OutVectorItem(sink, SDD_XITEM_PAGE_MASTERS,
                static_cast<uint32_t>(sizeof out.head + sizeof(SddXMasterUse) * out.head.count),
                &out);
}

/// Where the attribute record of the object whose "DrOb" record begins at
/// `at` stands, with the record's version; 0 when no object stands there.
uint32_t AttributesOf(StreamReader &draw, uint32_t at, uint16_t &version) {
  SeekTo(draw, at);
  const EndWatch watch(draw);
  const RecordHeader outer = ReadRecordHeader(draw);
  const uint32_t objectAt = Tell(draw);
  const RecordHeader inner = ReadRecordHeader(draw);
  if (watch.hit() || outer.tag != kTagObject || inner.tag != kTagObjectHeader ||
      outer.undersized() || outer.end < objectAt + kObjectToBlockFlag + 1)
    return 0;
  version = outer.version;
  SeekTo(draw, objectAt + kObjectToBlockFlag);
  uint64_t attributesAt = objectAt + kObjectToBlockFlag + 1;
  if (ReadU8(draw) != 0) attributesAt += ReadU32(draw);
  if (watch.hit() || attributesAt >= outer.end) return 0;
  return static_cast<uint32_t>(attributesAt);
}

/// The first background object of the master page whose record begins at
/// `at`: its "DrOb" record's position, or kNoBackground.
uint32_t FindMasterBackground(StreamReader &draw, uint32_t at) {
  SeekTo(draw, at);
  const EndWatch watch(draw);
  const RecordHeader page = ReadRecordHeader(draw);
  if (page.tag != kTagMasterPage || page.undersized() || page.end < page.start)
    return kNoBackground;
  // the two leading blocks, each counting its length word, 8 bytes between
  uint64_t next = Tell(draw);
  const uint32_t a = ReadU32(draw);
  next += static_cast<uint64_t>(a) + kBetweenBlocks;
  if (a < kBlockLengthBytes || next + kBlockLengthBytes > page.end) return kNoBackground;
  SeekTo(draw, static_cast<uint32_t>(next));
  const uint32_t b = ReadU32(draw);
  next += b;
  if (b < kBlockLengthBytes || next > page.end) return kNoBackground;
  SeekTo(draw, static_cast<uint32_t>(next));
  for (uint32_t i = 0; i < kMaxBackgroundSearch && !watch.hit(); ++i) {
    const RecordHeader h = ReadRecordHeader(draw);
    if (watch.hit() || h.tag == kTagEnd || h.undersized() || h.end <= h.start || h.end > page.end)
      return kNoBackground;
    if (h.tag == kTagObject) {
      const RecordHeader object = ReadRecordHeader(draw);
      if (object.tag == kTagObjectHeader && object.version == kKindRectangle &&
          h.end - object.start > kObjectToEmpty) {
        SeekTo(draw, object.start + kObjectToEmpty);
        if (ReadU8(draw) == 1 && !watch.hit()) return h.start;
      }
    }
    SeekTo(draw, h.end);
  }
  return kNoBackground;
}

/// The fill of the object at `at` (present 0 without attributes); false
/// when no object stands there.
bool FillAt(StreamReader &draw, uint32_t at, const ObjectContext &ctx, SddXFillStyle &fill) {
  uint16_t version = 0;
  const uint32_t attributesAt = AttributesOf(draw, at, version);
  if (attributesAt == 0) return false;
  fill = SddXFillStyle{};
  if (!ctx.attributes.usable) return true;
  SeekTo(draw, attributesAt);
  const AttributeContext ac{ctx.sink, ctx.attributeTables, ctx.attributes, ctx.style};
  fill = ResolveObjectFill(draw, version, ac);
  return true;
}

}  // namespace

void SendPageSurroundings(StreamReader &draw, uint32_t descriptorAt, uint32_t pageEnd,
                          uint32_t ownBackgroundAt, uint32_t masterIndex, const PageWalk &w) {
  const uint32_t entry = Tell(draw);
  const HostSink &sink = w.objects.sink;
  if (descriptorAt != 0) SendMasters(draw, descriptorAt, pageEnd, sink);
  SddXPageBackground bg{};
  bg.masterIndex = SDD_XNONE;
  bool send = false;
  if (ownBackgroundAt != 0) {
    bg.source = SDD_XBACKGROUND_PAGE;
    bg.position = ownBackgroundAt;
    send = FillAt(draw, ownBackgroundAt, w.objects, bg.fill);
    if (!send) SendWarning(sink, SDD_XWARN_BACKGROUND_UNREAD, ownBackgroundAt, 0);
  }
  if (!send && masterIndex < w.ext.numberedMasterPages) {
    uint32_t &found = w.pageNumbers.masterBackgrounds[masterIndex];
    if (found == kBackgroundNotLooked)
      found = FindMasterBackground(draw, w.pageNumbers.masterPages[masterIndex]);
    if (found != kNoBackground) {
      bg.source = SDD_XBACKGROUND_MASTER;
      bg.masterIndex = masterIndex;
      bg.position = found;
      // The pages drawn on one master page share its fill: resolved once.
      if (w.ext.backgroundFillOf == masterIndex + 1) {
        bg.fill = w.ext.backgroundFill;
        send = true;
      } else {
        send = FillAt(draw, found, w.objects, bg.fill);
        if (send) {
          w.ext.backgroundFillOf = masterIndex + 1;
          w.ext.backgroundFill = bg.fill;
        }
      }
    }
  }
  if (send) OutVectorItem(sink, SDD_XITEM_PAGE_BACKGROUND, sizeof bg, &bg);
  SeekTo(draw, entry);
}

}  // namespace sdd
