// SPDX-License-Identifier: Apache-2.0
// Stored text to host characters: counted strings, decimal numbers, stored
// text fields, and a look at the next 16-bit value.
//
// Once a read meets the end of the stream no further character is sent:
// values read there (0xFFFF) never reach OutChar, and a string begun is
// still closed with its kind-1 break.
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

struct HostSink;

/// Item id of stored text fields.
inline constexpr uint16_t kFieldItemId = 4022;

/// Characters of field strings (kinds 3, 106, 107) any document may send,
/// and what each byte of an object record walked adds for the read that
/// walks it. Sound documents stay far below: a field reference costs at
/// least 16 bytes of its record, and field texts are names, dates and
/// addresses.
inline constexpr uint64_t kFieldTextBase = uint64_t{1} << 20;
inline constexpr uint64_t kFieldTextPerRecordByte = 64;

/// The field-string characters a document may still send. One stored field
/// may be referred to any number of times, so every object record walked
/// grants field text in proportion to its size, on top of one base per
/// document; without a bound a few kilobytes that refer to one long field
/// again and again flood the host. Part of the document state: zero when
/// a document opens.
struct FieldTextAllowance {
  uint64_t granted;   // characters still granted to the current read
  uint64_t baseUsed;  // how much of the document's kFieldTextBase is used up

  /// A read starts with no grant of its own.
  void startRead() { granted = 0; }
  /// An object record of `recordBytes` (header included) was walked.
  void grantRecord(uint32_t recordBytes) { granted += kFieldTextPerRecordByte * recordBytes; }
  /// Characters the current read may still send: its grant, then what is
  /// left of the base.
  uint32_t room() const {
    const uint64_t base = baseUsed < kFieldTextBase ? kFieldTextBase - baseUsed : 0;
    const uint64_t r = granted + base;
    return r > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(r);
  }
  /// Counts `n` characters as sent: from the read's grant first.
  void spend(uint32_t n) {
    const uint64_t fromGrant = n < granted ? n : granted;
    granted -= fromGrant;
    baseUsed += n - fromGrant;
  }
};

/// What the text of a stored field goes out with.
struct FieldOutput {
  const HostSink &sink;
  FieldTextAllowance &allowance;
  uint32_t pageNumber;  // the text of a page-number field
  // Extended output's field in place: no closing break, dates and times as
  // stored ("YYYY-MM-DD", 24-hour "hh:mm:ss") whatever the field's S says.
  bool inPlace = false;
};

/// Reads a u16 count and that many bytes and sends them: 10 as a kind-1
/// break, 9 as special character 1, 255 as a space, any other byte as
/// itself; a non-empty string ends with one kind-1 break. An empty string
/// sends one kind-1 break when `breakIfEmpty` is non-zero, else nothing.
/// At the end of the stream the byte loop stops; the closing break is sent.
void EmitCountedString(StreamReader &reader, const HostSink &sink, uint32_t breakIfEmpty);

/// EmitCountedString for text that belongs to a record ending at `limit`:
/// bytes at or behind `limit` are not sent (the closing break still is).
/// Object text never reaches past its record in a sound file; this keeps a
/// damaged count from re-sending the records that follow.
void EmitCountedStringWithin(StreamReader &reader, const HostSink &sink, uint32_t breakIfEmpty,
                             uint32_t limit);

/// Sends `value` as decimal digits, most significant first, no break.
void EmitDecimal(uint32_t value, const HostSink &sink);

/// Reads one FieldEntry at the reader's position (its 11-byte head is always
/// consumed) and sends its text when `fieldsOn` (the object's text met the
/// field item, kFieldItemId): dates and times with a kind-1 break, the page
/// number without, string kinds 3, 106 and 107. Unknown kinds, invalid
/// dates and a field that meets the end of the stream in its head send
/// nothing. String characters beyond the allowance's room are left out; the
/// closing break is sent. Where the reader stands afterwards is unspecified.
void EmitTextField(StreamReader &reader, const FieldOutput &out, bool fieldsOn);

/// Extended output: paragraph text as EmitCountedString sends its bytes,
/// but byte 10 as SDD_XSPECIAL_LINE_BREAK, up to the first placeholder (255)
/// or the end; no closing break. Returns the bytes sent.
uint32_t EmitTextInPlace(const HostSink &sink, const uint8_t *text, uint32_t n);
/// One such byte (255 as a space).
void EmitTextByteInPlace(const HostSink &sink, uint8_t b);

/// The u16 at the reader's position (0xFFFF past the end); the position is
/// unchanged.
uint16_t PeekU16(StreamReader &reader);

}  // namespace sdd
