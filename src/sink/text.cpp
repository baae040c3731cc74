// SPDX-License-Identifier: Apache-2.0
// Counted strings, numbers and stored text fields as host characters.
#include "sink/text.h"

#include "io/date_time.h"
#include "io/stream_reader.h"
#include "sink/host_sink.h"

namespace sdd {
namespace {

// Field kinds (the low 7 bits of a FieldEntry's kind byte).
constexpr uint8_t kFieldKindMask = 0x7F;
constexpr uint8_t kFieldDate = 2;
constexpr uint8_t kFieldSecondString = 3;
constexpr uint8_t kFieldPageNumber = 100;
constexpr uint8_t kFieldTime = 105;
constexpr uint8_t kFieldString = 106;
constexpr uint8_t kFieldStringPair = 107;

// Bytes in front of a FieldEntry's kind byte.
constexpr int32_t kFieldLead = 6;

// Decimal places of EmitDecimal: more than the 10 a u32 needs.
constexpr int kDecimalPlaces = 15;

// What each byte of a counted string becomes, worked out once: a character
// code below 256, or one of these two.
constexpr uint16_t kByteIsBreak = 0x100;
constexpr uint16_t kByteIsTab = 0x101;
struct StringByteTable {
  uint16_t out[256];
};
constexpr StringByteTable BuildStringByteTable() {
  StringByteTable t{};
  for (int b = 0; b < 256; ++b) t.out[b] = static_cast<uint16_t>(b);
  t.out[10] = kByteIsBreak;
  t.out[9] = kByteIsTab;
  t.out[255] = ' ';
  return t;
}
constexpr StringByteTable kStringBytes = BuildStringByteTable();

// Extended output's text in place: the placeholder (255) stops the run of
// bytes sent straight away; byte 10 is a line break inside the paragraph.
// One table lookup a byte, as the plain emitter does: going through EmitByte
// here cost 5% more instructions in extended mode.
constexpr uint16_t kByteIsPlaceholder = 0x102;
constexpr StringByteTable BuildInPlaceByteTable() {
  StringByteTable t = BuildStringByteTable();
  t.out[255] = kByteIsPlaceholder;
  return t;
}
constexpr StringByteTable kInPlaceBytes = BuildInPlaceByteTable();

// A time no stamp holds (hour 99), for a date without its time.
constexpr uint32_t kNoTime = 99999999;

/// One byte of a counted string as the host gets it; `lineBreaks` (extended
/// output) sends byte 10 as a line break inside the paragraph.
inline void EmitByte(const HostSink &sink, uint8_t b, bool lineBreaks = false) {
  const uint16_t out = kStringBytes.out[b];
  if (out < kByteIsBreak)
    OutChar(sink, out);
  else if (out == kByteIsTab)
    OutSpecialChar(sink, SDD_SPECIAL_TAB);
  else if (lineBreaks)
    OutSpecialChar(sink, SDD_XSPECIAL_LINE_BREAK);
  else
    OutBreak(sink, SDD_BREAK_PARAGRAPH);
}

/// EmitCountedString, stopping its byte loop once `watch` (begun by the
/// caller, maybe before this string) has seen the end of the stream, and
/// sending no byte at or behind `limit` and no more than `maxBytes`. Returns
/// the number of bytes it meant to send (fewer reach the host when the end
/// of the stream cuts the string). `lineBreaks` as for EmitByte.
uint32_t EmitCountedStringWatched(StreamReader &r, const HostSink &sink, uint32_t breakIfEmpty,
                                  const EndWatch &watch, uint32_t limit = 0xFFFFFFFFu,
                                  uint32_t maxBytes = 0xFFFFFFFFu, bool closed = true,
                                  bool lineBreaks = false) {
  uint32_t n = ReadU16(r);
  if (n == 0) {
    if (breakIfEmpty != 0 && closed) OutBreak(sink, SDD_BREAK_PARAGRAPH);
    return 0;
  }
  // Bytes at or behind the limit are not sent. Checked by subtraction: the
  // position after the count can already lie past the limit.
  const uint32_t at = Tell(r);
  const uint32_t room = at < limit ? limit - at : 0;
  if (n > room) n = room;
  if (n > maxBytes) n = maxBytes;
  if (!watch.hit() && r.remaining >= static_cast<int32_t>(n)) {
    // The whole string is buffered, so no read can meet the end: the reader
    // moves past it at once, as n ReadU8 calls would, and the bytes are sent
    // straight from the buffer.
    const uint8_t *p = r.cursor;
    r.cursor = p + n;
    r.remaining -= n;
    for (uint32_t i = 0; i < n; ++i) EmitByte(sink, p[i], lineBreaks);
  } else {
    for (uint32_t i = 0; i < n && !watch.hit(); ++i) {
      const uint16_t b = ReadU8(r);
      if (watch.hit()) break;
      // A byte: only a read that met the end gives more, and it bumps the watch.
      EmitByte(sink, static_cast<uint8_t>(b), lineBreaks);
    }
  }
  if (closed) OutBreak(sink, SDD_BREAK_PARAGRAPH);
  return n;
}

/// A counted string of a stored field, within the document's allowance; a
/// field in place has no closing break, and its byte 10 is a line break
/// inside the paragraph (a break there would end the paragraph mid-field).
void EmitFieldString(StreamReader &r, const FieldOutput &out, const EndWatch &watch) {
  out.allowance.spend(EmitCountedStringWatched(r, out.sink, 1, watch, 0xFFFFFFFFu,
                                               out.allowance.room(), !out.inPlace, out.inPlace));
}

/// Date or time text, then S; sent with a break only when S is 0, the value
/// valid and the end of the stream not met. In place (extended output):
/// "YYYY-MM-DD" and a 24-hour "hh:mm:ss" as stored, whatever S says (a field
/// that shows the current date keeps the date it was saved with), no break.
void EmitDateTimeField(StreamReader &r, const FieldOutput &out, bool isTime,
                       const EndWatch &watch) {
  const HostSink &sink = out.sink;
  if (out.inPlace) {
    const uint32_t value = ReadU32(r);
    ReadU16(r);
    char text[kStampTextSize];
    const int valid =
        isTime ? FormatDurationText(value, text) : FormatStampText(value, kNoTime, text);
    if (valid == 0 || watch.hit()) return;
    for (const char *c = text; *c != '\0'; ++c) OutChar(sink, static_cast<uint8_t>(*c));
    return;
  }
  char text[kDateTimeTextSize];
  if (isTime)
    ReadTimeText(r, text);
  else
    ReadDateText(r, text);
  const uint16_t s = ReadU16(r);
  if (s != 0 || text[0] == '\0' || watch.hit()) return;
  for (const char *c = text; *c != '\0'; ++c) OutChar(sink, static_cast<uint8_t>(*c));
  OutBreak(sink, SDD_BREAK_PARAGRAPH);
}

/// Kind 107: string B unmapped (a trailing 255 dropped), a space, then A as
/// a counted string.
void EmitStringPairField(StreamReader &r, const FieldOutput &out, const EndWatch &watch) {
  const uint32_t aPos = Tell(r);
  Skip(r, ReadU16(r));
  const uint16_t m = ReadU16(r);
  const uint32_t room = out.allowance.room();
  uint32_t sent = 0;
  for (uint32_t i = 0; i < m && sent < room && !watch.hit(); ++i) {
    const uint16_t b = ReadU8(r);
    if (watch.hit()) break;
    if (b == 255 && i + 1 == m) break;
    OutChar(out.sink, b);
    ++sent;
  }
  out.allowance.spend(sent);
  if (!watch.hit()) OutChar(out.sink, ' ');
  SeekTo(r, aPos);
  // The seek back does not make the field whole again: A's characters are
  // left out, only its closing break is sent.
  EmitFieldString(r, out, watch);
}

}  // namespace

void EmitCountedString(StreamReader &reader, const HostSink &sink, uint32_t breakIfEmpty) {
  const EndWatch watch(reader);
  EmitCountedStringWatched(reader, sink, breakIfEmpty, watch);
}

void EmitCountedStringWithin(StreamReader &reader, const HostSink &sink, uint32_t breakIfEmpty,
                             uint32_t limit) {
  const EndWatch watch(reader);
  EmitCountedStringWatched(reader, sink, breakIfEmpty, watch, limit);
}

void EmitDecimal(uint32_t value, const HostSink &sink) {
  char places[kDecimalPlaces];
  int count = 0;
  do {
    places[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && count < kDecimalPlaces);
  while (count > 0) OutChar(sink, static_cast<uint8_t>(places[--count]));
}

void EmitTextField(StreamReader &reader, const FieldOutput &out, bool fieldsOn) {
  const EndWatch watch(reader);
  Skip(reader, kFieldLead);
  const uint16_t kindByte = ReadU8(reader);
  ReadU32(reader);  // length of the field data; only the entry steppers use it
  if (!fieldsOn || watch.hit()) return;
  switch (kindByte & kFieldKindMask) {
    case kFieldDate:
      EmitDateTimeField(reader, out, false, watch);
      break;
    case kFieldTime:
      EmitDateTimeField(reader, out, true, watch);
      break;
    case kFieldSecondString:
      ReadU16(reader);
      Skip(reader, ReadU16(reader));
      EmitFieldString(reader, out, watch);
      break;
    case kFieldPageNumber:
      EmitDecimal(out.pageNumber, out.sink);
      break;
    case kFieldString:
      EmitFieldString(reader, out, watch);
      break;
    case kFieldStringPair:
      EmitStringPairField(reader, out, watch);
      break;
    default:
      break;
  }
}

uint32_t EmitTextInPlace(const HostSink &sink, const uint8_t *text, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t out = kInPlaceBytes.out[text[i]];
    if (out < kByteIsBreak)
      OutChar(sink, out);
    else if (out == kByteIsTab)
      OutSpecialChar(sink, SDD_SPECIAL_TAB);
    else if (out == kByteIsBreak)
      OutSpecialChar(sink, SDD_XSPECIAL_LINE_BREAK);
    else
      return i;
  }
  return n;
}

void EmitTextByteInPlace(const HostSink &sink, uint8_t b) { EmitByte(sink, b, true); }

uint16_t PeekU16(StreamReader &reader) {
  // both bytes buffered: read where they lie, the reader left as it is
  if (reader.remaining >= 2) return static_cast<uint16_t>(reader.cursor[0] | reader.cursor[1] << 8);
  const uint32_t at = Tell(reader);
  const uint16_t v = ReadU16(reader);
  SeekTo(reader, at);
  return v;
}

}  // namespace sdd
