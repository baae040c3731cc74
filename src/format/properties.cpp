// SPDX-License-Identifier: Apache-2.0
#include "format/properties.h"

#include "io/date_time.h"
#include "sink/frames.h"
#include "sink/text.h"

namespace sdd {
namespace {

// Widths of the fixed slots of the body.
constexpr uint32_t kNameWidth = 31;
constexpr uint32_t kTitleWidth = 63;
constexpr uint32_t kSubjectWidth = 63;
constexpr uint32_t kCommentWidth = 255;
constexpr uint32_t kKeywordsWidth = 127;
constexpr uint32_t kUserFieldWidth = 19;
constexpr int kUserFieldCount = 4;
// Bytes of a slot's count word.
constexpr uint32_t kCountBytes = 2;
// The header's u16 after the name (the stream's version), and the four
// bytes after the flag.
constexpr int32_t kAfterNameBytes = 2;
constexpr int32_t kAfterFlagBytes = 4;
// Streams of versions up to this one (5 and 6 seen: the 3.x and 4.x
// suites') hold a u16 between the template's stamp and the editing time;
// version 11 (every 5.x file) holds none. Read at 11's place, the older
// files' editing time is no time and their revision the time's high half;
// two bytes later both agree with the compound file's summary information
// (Bevoelkerung.sdd: 00:08:27 and 2).
constexpr uint16_t kLastVersionWithWordBeforeEditing = 6;
constexpr int32_t kWordBeforeEditingBytes = 2;

void BeginProperty(const HostSink &sink, uint32_t id, PropertyTagData &data) {
  data.propertyId = id;
  OutBeginTag(sink, SDD_TAG_PROPERTY, id, &data);
}

void EndProperty(const HostSink &sink) {
  OutEndTag(sink, SDD_TAG_PROPERTY, SDD_TAG_CLOSE_PROPERTY);
}

// Any text as property `id`.
void EmitText(const HostSink &sink, uint32_t id, const char *text) {
  PropertyTagData data{};
  BeginProperty(sink, id, data);
  for (const char *c = text; *c != '\0'; ++c) OutChar(sink, static_cast<uint8_t>(*c));
  EndProperty(sink);
}

// A date or time text from ReadDateText or ReadTimeText as property `id`.
void EmitDateTimeText(const HostSink &sink, uint32_t id, const char (&text)[kDateTimeTextSize]) {
  PropertyTagData data{};
  BeginProperty(sink, id, data);
  for (int i = 0; i < kDateTimeTextSize - 1; ++i) OutChar(sink, static_cast<uint8_t>(text[i]));
  EndProperty(sink);
}

// A fixed slot of `width` bytes as property `id`. The next field always
// starts at the slot's end, even when the count ran past it.
bool EmitSlot(StreamReader &r, uint32_t width, uint32_t id, const HostSink &sink,
              const EndWatch &watch) {
  const uint32_t start = Tell(r);
  const uint32_t count = ReadU16(r);
  if (watch.hit()) return false;
  if (!EmitPropertyBytes(r, count, id, sink, watch)) return false;
  SeekTo(r, start + kCountBytes + width);
  return true;
}

// A stamp's name (or nothing when `nameId` is 0), its date as `dateId`, and
// its time, which plainly is never sent.
bool EmitStamp(StreamReader &r, uint32_t nameId, uint32_t dateId, uint32_t stampId,
               const HostSink &sink, bool extended, const EndWatch &watch) {
  if (nameId != 0) {
    if (!EmitSlot(r, kNameWidth, nameId, sink, watch)) return false;
  } else {
    ReadU16(r);
    Skip(r, kNameWidth);
  }
  return EmitPropertyStamp(r, dateId, stampId, sink, extended, watch);
}

/// Extended output: the template's name and file name (each when stored)
/// and, behind a name, its stamp. Leaves the reader behind the stamp.
bool EmitTemplate(StreamReader &r, const HostSink &sink, const EndWatch &watch) {
  const uint32_t nameCount = ReadU16(r);
  if (watch.hit() || !EmitPropertyBytes(r, nameCount, SDD_XPROP_TEMPLATE_NAME, sink, watch))
    return false;
  const uint32_t fileCount = ReadU16(r);
  if (watch.hit() || !EmitPropertyBytes(r, fileCount, SDD_XPROP_TEMPLATE_FILE, sink, watch))
    return false;
  const uint32_t date = ReadU32(r);
  const uint32_t time = ReadU32(r);
  if (watch.hit()) return false;
  char stamp[kStampTextSize];
  if (nameCount != 0 && date != kNeverDate && FormatStampText(date, time, stamp) != 0)
    EmitText(sink, SDD_XPROP_TEMPLATE_AT, stamp);
  return true;
}

void EmitBody(StreamReader &r, const HostSink &sink, bool extended, uint16_t version,
              const EndWatch &watch) {
  if (!EmitStamp(r, SDD_PROP_CREATED_BY, SDD_PROP_CREATED_DATE, SDD_XPROP_CREATED_AT, sink,
                 extended, watch))
    return;
  if (!EmitStamp(r, SDD_PROP_MODIFIED_BY, SDD_PROP_MODIFIED_DATE, SDD_XPROP_MODIFIED_AT, sink,
                 extended, watch))
    return;
  if (!EmitStamp(r, 0, SDD_PROP_PRINTED_DATE, SDD_XPROP_PRINTED_AT, sink, extended, watch)) return;
  if (!EmitSlot(r, kTitleWidth, SDD_PROP_TITLE, sink, watch)) return;
  if (!EmitSlot(r, kSubjectWidth, SDD_PROP_SUBJECT, sink, watch)) return;
  if (!EmitSlot(r, kCommentWidth, SDD_PROP_COMMENT, sink, watch)) return;
  if (!EmitSlot(r, kKeywordsWidth, SDD_PROP_KEYWORDS, sink, watch)) return;
  for (int i = 0; i < kUserFieldCount; ++i) {
    const uint32_t nameAt = Tell(r);
    Skip(r, kCountBytes + kUserFieldWidth);  // the field's name
    // Extended output: the name, in front of a value that is sent.
    if (extended) {
      const uint32_t valueAt = Tell(r);
      const uint32_t valueCount = ReadU16(r);
      SeekTo(r, nameAt);
      uint32_t nameCount = ReadU16(r);
      if (nameCount > kUserFieldWidth) nameCount = kUserFieldWidth;
      if (watch.hit()) return;
      if (valueCount != 0 &&
          !EmitPropertyBytes(r, nameCount, SDD_XPROP_USER_FIELD_NAME, sink, watch))
        return;
      SeekTo(r, valueAt);
    }
    if (!EmitSlot(r, kUserFieldWidth, SDD_PROP_USER_FIELD, sink, watch)) return;
  }
  // The template's name, its file name and its stamp; plainly none of them
  // is reported, and the editing time is read at the place of version 11.
  if (extended) {
    if (!EmitTemplate(r, sink, watch)) return;
    if (version <= kLastVersionWithWordBeforeEditing) Skip(r, kWordBeforeEditingBytes);
  } else {
    for (int i = 0; i < 2; ++i) Skip(r, ReadU16(r));
    ReadU32(r);
    ReadU32(r);
  }
  if (watch.hit()) return;

  char text[kDateTimeTextSize];
  const uint32_t editing = ReadU32(r);
  const int timeValid = FormatTimeText(editing, text);
  if (watch.hit()) return;
  if (timeValid) EmitDateTimeText(sink, SDD_PROP_EDITING_TIME, text);
  if (timeValid && extended) {
    FormatDurationText(editing, text);
    EmitText(sink, SDD_XPROP_EDITING_DURATION, text);
  }

  // The revision is always reported, unless the stream ends before it.
  const uint16_t revision = ReadU16(r);
  if (watch.hit()) return;
  PropertyTagData data{};
  BeginProperty(sink, SDD_PROP_REVISION, data);
  EmitDecimal(revision, sink);
  EndProperty(sink);
}

}  // namespace

bool EmitPropertyBytes(StreamReader &reader, uint32_t count, uint32_t id, const HostSink &sink,
                       const EndWatch &watch) {
  if (count == 0) return true;
  PropertyTagData data{};
  BeginProperty(sink, id, data);
  bool within = true;
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t byte = ReadU8(reader);
    if (watch.hit()) {
      within = false;
      break;
    }
    OutChar(sink, byte);
  }
  EndProperty(sink);
  return within;
}

bool EmitPropertyDate(StreamReader &reader, uint32_t id, const HostSink &sink,
                      const EndWatch &watch) {
  char text[kDateTimeTextSize];
  const int valid = ReadDateText(reader, text);
  if (watch.hit()) return false;
  if (valid) EmitDateTimeText(sink, id, text);
  return true;
}

bool EmitPropertyStamp(StreamReader &reader, uint32_t id, uint32_t stampId, const HostSink &sink,
                       bool extended, const EndWatch &watch) {
  const uint32_t date = ReadU32(reader);
  if (watch.hit()) return false;
  const bool never = extended && date == kNeverDate;
  char text[kDateTimeTextSize];
  if (!never && FormatDateText(date, text) != 0) EmitDateTimeText(sink, id, text);
  const uint32_t time = ReadU32(reader);
  if (watch.hit()) return false;
  char stamp[kStampTextSize];
  if (extended && !never && FormatStampText(date, time, stamp) != 0) EmitText(sink, stampId, stamp);
  return true;
}

uint8_t ReadDocumentInfo(StreamReader &reader, uint32_t mode, const HostSink &sink, bool extended) {
  const EndWatch watch(reader);
  const uint32_t entry = Tell(reader);
  const uint16_t nameLength = ReadU16(reader);
  // Plainly the version is passed over, read for read.
  uint16_t version = 0;
  if (extended) {
    Skip(reader, static_cast<int32_t>(nameLength));
    version = ReadU16(reader);
  } else {
    Skip(reader, static_cast<int32_t>(nameLength) + kAfterNameBytes);
  }
  const uint8_t flag = static_cast<uint8_t>(ReadU8(reader));
  if (mode != kInfoModeEmit) {
    SeekTo(reader, entry);
    // A stream that ends before its flag holds no flag: an empty or cut
    // document-info stream is damage, not protection.
    return watch.hit() ? 0 : flag;
  }
  Skip(reader, kAfterFlagBytes);
  if (watch.hit()) {
    if (extended) SendWarning(sink, SDD_XWARN_INFO_CUT, SDD_XNONE, 0);
    return 0;
  }
  EmitBody(reader, sink, extended, version, watch);
  return 0;
}

}  // namespace sdd
