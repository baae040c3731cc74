// SPDX-License-Identifier: Apache-2.0
// The page item of extended output. A page record holds, in order: two
// leading blocks (the second with the size and borders), its sub-records
// (layers, the descriptor, objects) up to a bare "DrXX", then a chain of
// blocks, each counting its own u32 length, of which the last reaches the
// record's end. That last block holds a u16, 20 bytes, the layout name (a
// counted string), a u32 count with that many u32 numbers, then the u16
// page kind; records of version 16 and later end with the u32 orientation.
#include "format/page_info.h"

#include <cstring>

#include "format/extended_state.h"
#include "io/stream_reader.h"
#include "sink/frames.h"
#include "sink/host_sink.h"

namespace sdd {
namespace {

// The tail is looked for in the record's last bytes, read in one go: tails
// of 140 to 200 bytes in every document seen; a longer one (a long list of
// object numbers) is looked for again in the larger window.
constexpr uint32_t kTailWindow = 512;
constexpr uint32_t kLongTailWindow = 8192;
constexpr uint32_t kMaxTailBlocks = 16;
// From a tail block's first byte to its layout name's count.
constexpr uint32_t kTailBlockToName = 4 + 2 + 20;
constexpr uint32_t kHighestKind = SDD_XPAGE_HANDOUT;
// The orientation word stands this far before the record's end.
constexpr uint32_t kOrientationFromEnd = 4;
constexpr uint8_t kEndTag[4] = {'D', 'r', 'X', 'X'};

// From this record version on, the byte behind the closing tag says
// whether the page's own background object (a "DrOb" record) follows it,
// in front of the chain.
constexpr uint16_t kBackgroundStoredSince = 16;
constexpr uint8_t kObjectTag[4] = {'D', 'r', 'O', 'b'};

struct Tail {
  uint32_t kind = SDD_XPAGE_UNKNOWN;
  bool orientationStored = false;
  uint32_t orientation = 0;
  uint32_t backgroundAt = 0;  // the page's own background object, 0: none
};

uint32_t U16At(const uint8_t *p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t U32At(const uint8_t *p) { return U16At(p) | U16At(p + 2) << 16; }

/// The last block of a chain that begins at `at` and ends exactly at the
/// window's end `n`, or n when the chain does not.
uint32_t LastTailBlock(const uint8_t *w, uint32_t at, uint32_t n) {
  for (uint32_t i = 0; i < kMaxTailBlocks && at + 4 <= n; ++i) {
    const uint32_t length = U32At(w + at);
    if (length < 4 || length > n - at) return n;
    if (at + length == n) return at;
    at += length;
  }
  return n;
}

/// The kind in the last tail block at `block`, or SDD_XPAGE_UNKNOWN.
uint32_t KindInBlock(const uint8_t *w, uint32_t block, uint32_t n) {
  uint32_t at = block + kTailBlockToName;
  if (at + 2 > n) return SDD_XPAGE_UNKNOWN;
  at += 2 + U16At(w + at);
  if (at + 4 > n) return SDD_XPAGE_UNKNOWN;
  const uint32_t count = U32At(w + at);
  at += 4;
  if (count > (n - at) / 4) return SDD_XPAGE_UNKNOWN;
  at += 4 * count;
  if (at + 2 > n) return SDD_XPAGE_UNKNOWN;
  const uint32_t kind = U16At(w + at);
  return kind <= kHighestKind ? kind : SDD_XPAGE_UNKNOWN;
}

/// One past the last byte `b` in w[0 .. c), or 0 when there is none. Eight
/// bytes are tested at a time (one with no `b` in it is passed over in a
/// few instructions), the rest one by one; memrchr would do it, but it is
/// glibc's, not the C++ library's.
uint32_t AfterLastByte(const uint8_t *w, uint32_t c, uint8_t b) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * b;
  while (c >= 8) {
    uint64_t word = 0;
    std::memcpy(&word, w + c - 8, 8);
    const uint64_t x = word ^ pattern;  // a zero byte where `b` stands
    if (((x - kOnes) & ~x & kHighs) != 0) break;
    c -= 8;
  }
  while (c > 0 && w[c - 1] != b) --c;
  return c;
}

/// Reads the tail from the record's last `window` bytes: the last "DrXX"
/// behind which (4 or 5 bytes on: later records put one byte between) a
/// chain of blocks ends at the record's end. `found` tells whether one did.
Tail ReadTailIn(StreamReader &r, const RecordHeader &h, uint8_t *w, uint32_t window, bool &found) {
  Tail t;
  found = false;
  const uint32_t body = h.size > kRecordHeaderSize ? h.size - kRecordHeaderSize : 0;
  const uint32_t want = body < window ? body : window;
  const uint32_t n = PeekAt(r, h.end - want, w, want);
  if (n != want || n < 4) return t;
  for (uint32_t c = n - 4; c > 0;) {
    // the last tag's first byte before c
    c = AfterLastByte(w, c, kEndTag[0]);
    if (c == 0) break;
    --c;
    if (std::memcmp(w + c, kEndTag, sizeof kEndTag) != 0) continue;
    uint32_t block = LastTailBlock(w, c + 4, n);
    if (block == n) block = LastTailBlock(w, c + 5, n);
    if (block == n && h.version >= kBackgroundStoredSince && n - c >= 5 + kRecordHeaderSize &&
        w[c + 4] == 1 && std::memcmp(w + c + 5, kObjectTag, sizeof kObjectTag) == 0) {
      const uint32_t size = U32At(w + c + 5 + kTagBytes + kVersionBytes);
      if (size >= kRecordHeaderSize && size <= n - (c + 5)) {
        block = LastTailBlock(w, c + 5 + size, n);
        if (block != n) t.backgroundAt = h.end - n + c + 5;
      }
    }
    if (block == n) continue;
    found = true;
    t.kind = KindInBlock(w, block, n);
    if (t.kind == SDD_XPAGE_UNKNOWN) return t;
    if (h.version >= kOrientationStoredSince) {
      const uint32_t o = U32At(w + n - kOrientationFromEnd);
      if (o <= SDD_XORIENTATION_LANDSCAPE) {
        t.orientationStored = true;
        t.orientation = o;
      }
    }
    return t;
  }
  return t;
}

Tail ReadTail(StreamReader &r, const RecordHeader &h) {
  bool found = false;
  uint8_t w[kTailWindow];
  const Tail t = ReadTailIn(r, h, w, kTailWindow, found);
  if (found || h.size <= kTailWindow + kRecordHeaderSize) return t;
  uint8_t wide[kLongTailWindow];
  return ReadTailIn(r, h, wide, kLongTailWindow, found);
}

/// Index of `position` among the ascending `positions`, adding it behind
/// the last when it lies behind it; SDD_XNONE when the table is full or
/// the position is unknown and not behind the last.
uint32_t NumberOf(uint32_t *positions, uint32_t &known, uint32_t cap, uint32_t position) {
  uint32_t lo = 0, hi = known;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (positions[mid] < position)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < known && positions[lo] == position) return lo;
  if (lo != known || known >= cap) return SDD_XNONE;
  positions[known] = position;
  return known++;
}

/// Standard pages in front of `position`.
uint32_t PagesBefore(const ExtendedState &ext, const PageNumberTable &numbers, uint32_t position) {
  uint32_t lo = 0, hi = ext.numberedPages;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (numbers.standardPages[mid] < position)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

}  // namespace

uint32_t SendPageInfo(StreamReader &draw, const RecordHeader &h, uint32_t masterIndex,
                      const HostSink &sink, ExtendedState &ext, PageNumberTable &numbers) {
  const bool master = h.tag == kTagMasterPage;
  const uint32_t entry = Tell(draw);
  SddXPage page{};
  SeekTo(draw, h.start + kRecordHeaderSize);
  const EndWatch watch(draw);
  const uint32_t a = ReadU32(draw);
  Skip(draw, static_cast<int32_t>(a - kBlockLengthBytes));
  Skip(draw, kBetweenBlocks + static_cast<int32_t>(kBlockLengthBytes));
  page.width = static_cast<int32_t>(ReadU32(draw));
  page.height = static_cast<int32_t>(ReadU32(draw));
  page.borderLeft = static_cast<int32_t>(ReadU32(draw));
  page.borderTop = static_cast<int32_t>(ReadU32(draw));
  page.borderRight = static_cast<int32_t>(ReadU32(draw));
  page.borderBottom = static_cast<int32_t>(ReadU32(draw));
  // A size or border read past the stream's end is no value: 0, and said.
  const bool cut = watch.hit();
  if (cut) {
    page.width = page.height = 0;
    page.borderLeft = page.borderTop = page.borderRight = page.borderBottom = 0;
  }
  const Tail t = ReadTail(draw, h);

  page.kind = t.kind;
  page.flags = (master ? SDD_XPAGE_FLAG_MASTER : 0u) |
               (t.orientationStored ? SDD_XPAGE_FLAG_ORIENTATION_STORED : 0u);
  page.orientation = t.orientationStored        ? t.orientation
                     : page.width > page.height ? SDD_XORIENTATION_LANDSCAPE
                                                : SDD_XORIENTATION_PORTRAIT;
  page.masterIndex = master ? SDD_XNONE : masterIndex;
  if (master) {
    const uint32_t known = ext.numberedMasterPages;
    page.number =
        NumberOf(numbers.masterPages, ext.numberedMasterPages, kMaxNumberedMasterPages, h.start);
    if (ext.numberedMasterPages != known)
      numbers.masterBackgrounds[page.number] = kBackgroundNotLooked;
  } else if (t.kind == SDD_XPAGE_STANDARD) {
    const uint32_t index =
        NumberOf(numbers.standardPages, ext.numberedPages, kMaxNumberedPages, h.start);
    page.number = index == SDD_XNONE ? SDD_XNONE : index + 1;
  } else if (t.kind == SDD_XPAGE_NOTES) {
    const uint32_t before = PagesBefore(ext, numbers, h.start);
    page.number = before == 0 ? SDD_XNONE : before;
  } else {
    page.number = SDD_XNONE;
  }
  ext.onMasterPage = master;
  ext.pageKind = page.kind;
  ext.pageNumber = page.number;
  OutVectorItem(sink, SDD_XITEM_PAGE, sizeof page, &page);
  if (t.kind == SDD_XPAGE_UNKNOWN) SendWarning(sink, SDD_XWARN_PAGE_KIND_UNKNOWN, h.start, 0);
  if (cut) SendWarning(sink, SDD_XWARN_PAGE_UNREADABLE, h.start, 0);
  SeekTo(draw, entry);
  return t.backgroundAt;
}

}  // namespace sdd
