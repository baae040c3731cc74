// SPDX-License-Identifier: Apache-2.0
// Pictures of graphic objects and embedded-object frames: where they stand
// behind the object's text record, what format their first bytes say, and
// their bytes passed on in chunks.
#include "format/pictures.h"

#include "format/attributes.h"
#include "format/object_attributes.h"
#include "format/records.h"
#include "io/stream_reader.h"
#include "sink/frames.h"
#include "sink/host_sink.h"

namespace sdd {
namespace {

// Behind the text record (a u32 length counting itself) both kinds keep the
// rectangle's record, then their own: a graphic object a flag byte, the
// picture in a record of its own when the flag is set, the picture's
// rectangle (four i32), a mirror byte, three counted strings (name, the
// link's file name, its filter's name), a link byte and the u16 surrogate
// of its graphic item set; an embedded object two counted strings (its
// storage's name, its program's), a valid byte, a flag byte and, when it
// is set, the replacement picture (behind a u32 that counts itself and
// reaches the record's end, where one stands) up to the record's end.
// Graphic records before version 11 keep the picture without a record of
// its own and are not read.
constexpr uint16_t kFirstVersionWithPictureRecord = 11;
constexpr uint32_t kPictureRectangleBytes = 16;

// A picture: "NAT5", two headers of u16 version and u32 length (the first
// passed over, the second holding the u16 link type and the u32 size), the
// native bytes behind the second.
constexpr uint32_t kCompatHeaderBytes = 6;
constexpr uint32_t kLinkHeaderBytes = 10;  // type, size, user id

// The head of a picture looked at for its format and size.
constexpr uint32_t kHeadBytes = 64;
// Widths and heights above this are taken for a lie.
constexpr uint32_t kMaxDimension = 65535;
// A JPEG's frame header is looked for this far and this many segments in.
constexpr uint32_t kJpegScanBytes = 65536;
constexpr uint32_t kMaxJpegSegments = 64;
// The bitmap compression word that says its colours and pixels are
// zlib-coded.
constexpr uint32_t kBitmapZlib = 0x01004453u;
constexpr uint32_t kBitmapFileHeaderBytes = 14;
constexpr uint32_t kZlibBitmapWords = 12;
constexpr uint32_t kNoLink = 0xFFFFFFFFu;
// An OS/2 metafile's structured-field introducer; a Mac picture's size word,
// frame and version, and the file header of 512 bytes a picture kept as a
// file may have in front of them.
constexpr uint32_t kMetIntroducerBytes = 8;
constexpr uint32_t kPictVersionAt = 10;
constexpr uint32_t kPictHeadBytes = 16;
constexpr uint32_t kPictFileHeaderBytes = 512;

uint32_t Le16(const uint8_t *p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint32_t Be16(const uint8_t *p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}
bool Starts(const uint8_t *h, uint32_t n, const char *magic, uint32_t m) {
  if (n < m) return false;
  for (uint32_t i = 0; i < m; ++i)
    if (h[i] != static_cast<uint8_t>(magic[i])) return false;
  return true;
}

/// An OS/2 metafile opens with its Begin Document field: a big-endian
/// length (at least the introducer's 8 bytes), then the field's id D3 A8 A8.
bool IsMet(const uint8_t *h, uint32_t n) {
  return n >= kMetIntroducerBytes && Be16(h) >= kMetIntroducerBytes && h[2] == 0xD3 &&
         h[3] == 0xA8 && h[4] == 0xA8;
}

/// A Mac picture from its first byte (no file header in front): a u16 size,
/// the frame (top, left, bottom, right; big-endian i16), then the version:
/// 00 11 02 FF and the header opcode 0C 00 for version 2, or 11 01 for
/// version 1, which is short enough to be taken only over a frame that
/// encloses something.
bool IsPict(const uint8_t *h, uint32_t n) {
  if (n < kPictHeadBytes) return false;
  if (Starts(h + kPictVersionAt, n - kPictVersionAt, "\x00\x11\x02\xFF\x0C\x00", 6)) return true;
  if (h[kPictVersionAt] != 0x11 || h[kPictVersionAt + 1] != 0x01) return false;
  const auto at = [&](uint32_t i) { return static_cast<int16_t>(Be16(h + i)); };
  return at(2) < at(6) && at(4) < at(8);
}

/// The format the first bytes of a file say, or SDD_XPICTURE_UNKNOWN. A
/// native link's type word is passed on as stored, not taken for a format:
/// only type 4 (PNG) is seen in a document.
uint32_t FormatOfBytes(const uint8_t *h, uint32_t n) {
  if (Starts(h, n, "\x89PNG\r\n\x1A\n", 8)) return SDD_XPICTURE_PNG;
  if (Starts(h, n, "\xFF\xD8\xFF", 3)) return SDD_XPICTURE_JPEG;
  if (Starts(h, n, "GIF87a", 6) || Starts(h, n, "GIF89a", 6)) return SDD_XPICTURE_GIF;
  if (Starts(h, n, "BM", 2)) return SDD_XPICTURE_BMP;
  if (Starts(h, n, "\xD7\xCD\xC6\x9A", 4) || Starts(h, n, "\x01\x00\x09\x00", 4) ||
      Starts(h, n, "\x02\x00\x09\x00", 4))
    return SDD_XPICTURE_WMF;
  if (n >= 44 && Le32(h) == 1 && Starts(h + 40, n - 40, " EMF", 4)) return SDD_XPICTURE_EMF;
  if (Starts(h, n, "II*\0", 4) || Starts(h, n, "MM\0*", 4)) return SDD_XPICTURE_TIFF;
  if (Starts(h, n, "%!PS", 4) || Starts(h, n, "\xC5\xD0\xD3\xC6", 4)) return SDD_XPICTURE_EPS;
  if (Starts(h, n, "SVGD", 4) || Starts(h, n, "VCLMTF", 6)) return SDD_XPICTURE_SVM;
  if (IsMet(h, n)) return SDD_XPICTURE_MET;
  if (IsPict(h, n)) return SDD_XPICTURE_PICT;
  return SDD_XPICTURE_UNKNOWN;
}

/// SDD_XPICTURE_PICT when a Mac picture stands behind a file header at
/// `at`, in the `room` bytes there; else SDD_XPICTURE_UNKNOWN.
uint32_t PictBehindFileHeader(StreamReader &draw, uint32_t at, uint32_t room) {
  if (room < kPictFileHeaderBytes || room - kPictFileHeaderBytes < kPictHeadBytes)
    return SDD_XPICTURE_UNKNOWN;
  uint8_t h[kPictHeadBytes];
  if (PeekAt(draw, at + kPictFileHeaderBytes, h, sizeof h) != sizeof h) return SDD_XPICTURE_UNKNOWN;
  return IsPict(h, sizeof h) ? SDD_XPICTURE_PICT : SDD_XPICTURE_UNKNOWN;
}

/// The end of the record of `length` bytes at `at` when it lies wholly
/// inside [at, end); 0 when it does not.
uint32_t RecordEndWithin(StreamReader &draw, uint32_t at, uint32_t end) {
  if (at == 0 || at >= end || end - at < kBlockLengthBytes) return 0;
  uint8_t b[4];
  if (PeekAt(draw, at, b, 4) != 4) return 0;
  const uint32_t length = Le32(b);
  if (length < kBlockLengthBytes || length > end - at) return 0;
  return at + length;
}

struct Dimensions {
  bool known = false;
  bool lie = false;
  uint32_t width = 0, height = 0;
};

void Judge(Dimensions &d, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0 || w > kMaxDimension || h > kMaxDimension) {
    d.lie = true;
    return;
  }
  d.known = true;
  d.width = w;
  d.height = h;
}

/// Width and height in pixels as the picture's header says them; `head`
/// holds its first `n` bytes, `size` the bytes it has.
Dimensions ReadDimensions(StreamReader &draw, uint32_t format, uint32_t at, uint32_t size,
                          const uint8_t *head, uint32_t n) {
  Dimensions d;
  switch (format) {
    case SDD_XPICTURE_PNG:
      if (n < 24 || !Starts(head + 12, n - 12, "IHDR", 4))
        d.lie = true;
      else
        Judge(d, Be32(head + 16), Be32(head + 20));
      break;
    case SDD_XPICTURE_GIF:
      if (n < 10)
        d.lie = true;
      else
        Judge(d, Le16(head + 6), Le16(head + 8));
      break;
    case SDD_XPICTURE_BMP: {
      const uint32_t header = n >= 18 ? Le32(head + 14) : 0;
      if (header == 12 && n >= 22) {
        Judge(d, Le16(head + 18), Le16(head + 20));
      } else if (header >= 40 && n >= 26) {
        const int32_t h = static_cast<int32_t>(Le32(head + 22));
        // a negative height is a picture stored top row first
        Judge(d, Le32(head + 18), h < 0 ? 0u - static_cast<uint32_t>(h) : static_cast<uint32_t>(h));
      } else {
        d.lie = true;
      }
      break;
    }
    case SDD_XPICTURE_JPEG: {
      // segments from the start marker on: FF, the marker, a big-endian
      // length counting itself; the frame header holds height and width
      const uint32_t limit = size < kJpegScanBytes ? size : kJpegScanBytes;
      uint32_t pos = 2;
      for (uint32_t segment = 0; segment < kMaxJpegSegments && pos < limit && limit - pos >= 9;
           ++segment) {
        uint8_t b[9];
        if (PeekAt(draw, at + pos, b, sizeof b) != sizeof b || b[0] != 0xFF) break;
        const uint8_t marker = b[1];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
          Judge(d, Be16(b + 7), Be16(b + 5));
          break;
        }
        const uint32_t length = Be16(b + 2);
        if (length < 2) break;
        pos += 2 + length;
      }
      break;
    }
    default:
      break;
  }
  return d;
}

/// Bytes of a bitmap file from its headers (the file header's own size
/// word is not one to trust); 0 when they do not tell.
uint64_t BitmapBytes(const uint8_t *h, uint32_t n) {
  if (n < 30) return 0;
  const uint64_t pixelsAt = Le32(h + 10);
  const uint32_t header = Le32(h + 14);
  uint64_t width = 0, height = 0, bits = 0, image = 0;
  if (header == 12) {
    width = Le16(h + 18);
    height = Le16(h + 20);
    bits = Le16(h + 24);
  } else if (header >= 40 && n >= 38) {
    const int32_t hh = static_cast<int32_t>(Le32(h + 22));
    width = Le32(h + 18);
    height = hh < 0 ? 0u - static_cast<uint32_t>(hh) : static_cast<uint32_t>(hh);
    bits = Le16(h + 28);
    const uint32_t compression = Le32(h + 30);
    image = Le32(h + 34);
    if (compression != 0 && compression != 3) return image != 0 ? pixelsAt + image : 0;
  } else {
    return 0;
  }
  if (image == 0) image = (width * bits + 31) / 32 * 4 * height;
  return pixelsAt + image;
}

/// `size` bytes from `at` as SDD_XITEM_PICTURE_DATA items; returns the
/// bytes sent (fewer when the stream ends first).
uint32_t SendBytes(StreamReader &draw, uint32_t at, uint32_t size, const HostSink &sink) {
  uint8_t chunk[SDD_XPICTURE_CHUNK_BYTES];
  uint32_t sent = 0;
  while (sent < size) {
    const uint32_t want =
        size - sent < SDD_XPICTURE_CHUNK_BYTES ? size - sent : SDD_XPICTURE_CHUNK_BYTES;
    const uint32_t got = PeekAt(draw, at + sent, chunk, want);
    if (got == 0) break;
    OutVectorItem(sink, SDD_XITEM_PICTURE_DATA, got, chunk);
    sent += got;
    if (got < want) break;
  }
  return sent;
}

/// The picture whose first byte is at `at`, inside its record [at, end).
void SendPicture(StreamReader &draw, uint32_t at, uint32_t end, uint16_t kind, uint32_t objectAt,
                 const HostSink &sink) {
  uint8_t head[kHeadBytes];
  const uint32_t room = end > at ? end - at : 0;
  const uint32_t n = PeekAt(draw, at, head, room < kHeadBytes ? room : kHeadBytes);
  if (n < 4) {
    SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kind);
    return;
  }
  SddXPicture p{};
  p.linkType = kNoLink;
  p.position = at;
  uint32_t size = room;
  if (Starts(head, n, "NAT5", 4)) {
    // the first header passed over, the second holding the link
    if (n < 4 + kCompatHeaderBytes)
      return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kind);
    const uint32_t first = Le32(head + 6);
    const uint32_t linkAt = at + 4 + kCompatHeaderBytes;
    if (first > end - linkAt || end - linkAt - first < kCompatHeaderBytes + kLinkHeaderBytes)
      return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kind);
    uint8_t link[kCompatHeaderBytes + kLinkHeaderBytes];
    if (PeekAt(draw, linkAt + first, link, sizeof link) != sizeof link)
      return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kind);
    const uint32_t second = Le32(link + 2);
    const uint32_t secondAt = linkAt + first + kCompatHeaderBytes;
    if (second < kLinkHeaderBytes || second > end - secondAt)
      return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kind);
    p.linkType = Le16(link + 6);
    p.flags |= SDD_XPICTURE_FLAG_LINKED;
    size = Le32(link + 8);
    p.position = secondAt + second;
  }
  // the native bytes' own head
  uint8_t data[kHeadBytes];
  const uint32_t dataRoom = end > p.position ? end - p.position : 0;
  const uint32_t headRoom = size < dataRoom ? size : dataRoom;
  const uint32_t m = p.position == at ? n
                                      : PeekAt(draw, p.position, data,
                                               headRoom < kHeadBytes ? headRoom : kHeadBytes);
  const uint8_t *h = p.position == at ? head : data;
  p.format = FormatOfBytes(h, m);
  if (p.format == SDD_XPICTURE_UNKNOWN) p.format = PictBehindFileHeader(draw, p.position, headRoom);
  if (p.format == SDD_XPICTURE_UNKNOWN)
    SendWarning(sink, SDD_XWARN_PICTURE_FORMAT, p.position, m >= 4 ? Le32(h) : 0);
  if (p.format == SDD_XPICTURE_SVM) p.coding = SDD_XCODING_CONTAINER;
  if (p.format == SDD_XPICTURE_BMP && p.linkType == kNoLink) {
    // a bitmap stored as the suite keeps them: its headers say its size,
    // or that its pixels are zlib-coded up to the record's end
    if (m >= 34 && Le32(h + 14) >= 40 && Le32(h + 30) == kBitmapZlib) {
      // behind the headers: u32 coded size, u32 plain size, u32 the pixels'
      // own compression, then the coded bytes
      p.coding = SDD_XCODING_ZLIB_DIB;
      const uint64_t codedAt = uint64_t{kBitmapFileHeaderBytes} + Le32(h + 14);
      uint8_t coded[4];
      if (codedAt < headRoom && PeekAt(draw, p.position + static_cast<uint32_t>(codedAt), coded,
                                       sizeof coded) == sizeof coded) {
        const uint64_t bytes = codedAt + kZlibBitmapWords + Le32(coded);
        size = bytes > SDD_XPICTURE_MAX_BYTES ? SDD_XPICTURE_MAX_BYTES + 1u
                                              : static_cast<uint32_t>(bytes);
      }
    } else if (const uint64_t bytes = BitmapBytes(h, m); bytes != 0) {
      size = bytes > SDD_XPICTURE_MAX_BYTES ? SDD_XPICTURE_MAX_BYTES + 1u
                                            : static_cast<uint32_t>(bytes);
    }
  }
  if (size > SDD_XPICTURE_MAX_BYTES)
    return SendWarning(sink, SDD_XWARN_PICTURE_TOO_LARGE, p.position, size);
  p.size = size;
  // what the record holds of it
  const uint32_t limit = size < dataRoom ? size : dataRoom;
  if (p.coding == SDD_XCODING_RAW) {
    const Dimensions d = ReadDimensions(draw, p.format, p.position, limit, h, m);
    if (d.lie) SendWarning(sink, SDD_XWARN_PICTURE_DIMENSIONS, p.position, p.format);
    if (d.known) {
      p.flags |= SDD_XPICTURE_FLAG_DIMENSIONS;
      p.width = d.width;
      p.height = d.height;
    }
  }
  OutVectorItem(sink, SDD_XITEM_PICTURE, sizeof p, &p);
  const uint32_t sent = SendBytes(draw, p.position, limit, sink);
  if (sent < size) SendWarning(sink, SDD_XWARN_PICTURE_CUT, p.position, size - sent);
  const SddXPictureEnd e{sent, sent == size ? 1u : 0u};
  OutVectorItem(sink, SDD_XITEM_PICTURE_END, sizeof e, &e);
}

/// A counted string (u16 count, bytes) from the reader's place, ending
/// before `end`: up to SDD_XNAME_MAX bytes of it go to `out`. Returns false
/// when it does not fit.
bool ReadName(StreamReader &draw, uint32_t end, char *out, uint32_t &length) {
  const uint32_t count = ReadU16(draw);
  const uint32_t at = Tell(draw);
  if (at > end || count > end - at) return false;
  length = count < SDD_XNAME_MAX ? count : SDD_XNAME_MAX;
  for (uint32_t i = 0; i < length; ++i) out[i] = static_cast<char>(ReadU8(draw));
  SeekTo(draw, at + count);
  return true;
}

/// A record with up to two names behind its fixed part.
template <typename Record>
struct Named {
  Record record;
  char names[2 * SDD_XNAME_MAX];
};

void SendGraphic(StreamReader &draw, uint16_t version, uint32_t objectAt, uint32_t rectEnd,
                 uint32_t end, const HostSink &sink, const AttributeContext *attributes,
                 const ObjectLook *look) {
  const EndWatch watch(draw);
  const uint32_t recordEnd = RecordEndWithin(draw, rectEnd, end);
  if (recordEnd == 0 || version < kFirstVersionWithPictureRecord)
    return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kKindGraphic);
  SeekTo(draw, rectEnd + kBlockLengthBytes);
  const bool stored = ReadU8(draw) != 0;
  const uint32_t pictureAt = Tell(draw);
  const uint32_t pictureEnd = stored ? RecordEndWithin(draw, pictureAt, recordEnd) : pictureAt;
  if (pictureEnd == 0) return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kKindGraphic);
  SeekTo(draw, pictureEnd);
  Skip(draw, static_cast<int32_t>(kPictureRectangleBytes));
  Named<SddXGraphic> g{};
  const bool mirrored = ReadU8(draw) != 0;
  char ignored[SDD_XNAME_MAX];
  uint32_t nameLength = 0, fileLength = 0, filterLength = 0;
  bool read = ReadName(draw, recordEnd, ignored, nameLength);
  read = read && ReadName(draw, recordEnd, g.names, fileLength);
  read = read && ReadName(draw, recordEnd, g.names + fileLength, filterLength);
  const bool linked = read && ReadU8(draw) != 0;
  if (watch.hit() && stored) {
    // the stream ends inside the picture or behind it: what there is of the
    // picture still goes, without the names behind it
    Named<SddXGraphic> cut{};
    cut.record.flags = SDD_XGRAPHIC_PICTURE;
    OutVectorItem(sink, SDD_XITEM_GRAPHIC, sizeof cut.record, &cut);
    return SendPicture(draw, pictureAt + kBlockLengthBytes, pictureEnd, kKindGraphic, objectAt,
                       sink);
  }
  if (!read || watch.hit() || Tell(draw) > recordEnd)
    return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kKindGraphic);
  g.record.flags = (stored ? SDD_XGRAPHIC_PICTURE : 0u) | (linked ? SDD_XGRAPHIC_LINKED : 0u) |
                   (mirrored ? SDD_XGRAPHIC_MIRROR : 0u);
  // the graphic item set, where stored, gives the crop
  if (attributes != nullptr && look != nullptr && recordEnd - Tell(draw) >= 2) {
    int32_t crop[4];
    if (ResolveGraphicCrop(*attributes, *look, ReadU16(draw), crop)) {
      g.record.flags |= SDD_XGRAPHIC_CROP;
      g.record.cropLeft = crop[0];
      g.record.cropTop = crop[1];
      g.record.cropRight = crop[2];
      g.record.cropBottom = crop[3];
    }
  }
  g.record.fileNameLength = fileLength;
  g.record.filterNameLength = filterLength;
  OutVectorItem(sink, SDD_XITEM_GRAPHIC,
                static_cast<uint32_t>(sizeof g.record + fileLength + filterLength), &g);
  if (stored)
    SendPicture(draw, pictureAt + kBlockLengthBytes, pictureEnd, kKindGraphic, objectAt, sink);
}

void SendEmbedded(StreamReader &draw, uint32_t objectAt, uint32_t rectEnd, uint32_t end,
                  const HostSink &sink) {
  const EndWatch watch(draw);
  const uint32_t recordEnd = RecordEndWithin(draw, rectEnd, end);
  if (recordEnd == 0) return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kKindEmbedded);
  SeekTo(draw, rectEnd + kBlockLengthBytes);
  Named<SddXEmbedded> e{};
  uint32_t persistLength = 0, programLength = 0;
  bool read = ReadName(draw, recordEnd, e.names, persistLength);
  read = read && ReadName(draw, recordEnd, e.names + persistLength, programLength);
  const bool valid = ReadU8(draw) != 0;
  const bool stored = ReadU8(draw) != 0;
  const uint32_t pictureAt = Tell(draw);
  if (!read || watch.hit() || pictureAt > recordEnd)
    return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kKindEmbedded);
  e.record.flags = (valid ? SDD_XEMBEDDED_VALID : 0u) | (stored ? SDD_XEMBEDDED_REPLACEMENT : 0u);
  e.record.persistNameLength = persistLength;
  e.record.programNameLength = programLength;
  OutVectorItem(sink, SDD_XITEM_EMBEDDED,
                static_cast<uint32_t>(sizeof e.record + persistLength + programLength), &e);
  if (!stored) return;
  // behind a length word that reaches the record's end, where one stands
  const bool wrapped = RecordEndWithin(draw, pictureAt, recordEnd) == recordEnd &&
                       recordEnd - pictureAt > kBlockLengthBytes;
  SendPicture(draw, wrapped ? pictureAt + kBlockLengthBytes : pictureAt, recordEnd, kKindEmbedded,
              objectAt, sink);
}

}  // namespace

void SendObjectPicture(StreamReader &draw, uint16_t kind, uint16_t version, uint32_t objectAt,
                       uint32_t textAt, uint32_t end, const HostSink &sink,
                       const AttributeContext *attributes, const ObjectLook *look) {
  if (version == 0 && objectAt >= kHeaderAfterTag) {
    uint8_t v[2] = {0, 0};
    if (PeekAt(draw, objectAt - static_cast<uint32_t>(kHeaderAfterTag), v, 2) == 2)
      version = static_cast<uint16_t>(v[0] | v[1] << 8);
  }
  const uint32_t textEnd = RecordEndWithin(draw, textAt, end);
  const uint32_t rectEnd = textEnd != 0 ? RecordEndWithin(draw, textEnd, end) : 0;
  if (rectEnd == 0) return SendWarning(sink, SDD_XWARN_PICTURE_UNREAD, objectAt, kind);
  if (kind == kKindGraphic)
    SendGraphic(draw, version, objectAt, rectEnd, end, sink, attributes, look);
  else
    SendEmbedded(draw, objectAt, rectEnd, end, sink);
}

}  // namespace sdd
