// SPDX-License-Identifier: Apache-2.0
#include "format/formats.h"

namespace sdd {
namespace {

// Julian day number of 30 December 1899, the base of the host's dates.
constexpr uint32_t kBaseDateDay = 2415019;

// Host special characters for the fields of a format.
constexpr uint32_t kMonth = 0x123;
constexpr uint32_t kDay = 0x121;
constexpr uint32_t kYear = 0x128;
constexpr uint32_t kHour = 0x129;
constexpr uint32_t kMinute = 0x12B;
constexpr uint32_t kSecond = 0x12D;
constexpr uint32_t kDayHalf = 0x12F;

// Each number serves as a block's id in both its begin and end tag, so the three must stay
// distinct.
constexpr uint32_t kDateFormat = 1;
constexpr uint32_t kTimeFormat = 2;
constexpr uint32_t kDateTimeFormat = 3;

// Opens no block itself: the caller must have begun a format tag, which lets two blocks share this
// month/day/year pattern.
void DateFields(const HostSink &sink) {
  OutSpecialChar(sink, kMonth);
  OutChar(sink, '/');
  OutSpecialChar(sink, kDay);
  OutChar(sink, '/');
  OutSpecialChar(sink, kYear);
}

// Needs an open format block too. The half-day field goes last, after a space.
void TimeFields(const HostSink &sink) {
  OutSpecialChar(sink, kHour);
  OutChar(sink, ':');
  OutSpecialChar(sink, kMinute);
  OutChar(sink, ':');
  OutSpecialChar(sink, kSecond);
  OutChar(sink, ' ');
  OutSpecialChar(sink, kDayHalf);
}

}  // namespace

void DefineDateTimeFormats(const HostSink &sink) {
  // Days count from this base, so day 2 is 2415021, 1 January 1900.
  OutDocumentSetting(sink, SDD_DOCUMENT_SETTING_BASE_DATE, kBaseDateDay);

  OutBeginTag(sink, SDD_TAG_FORMAT, kDateFormat, nullptr);
  DateFields(sink);
  OutEndTag(sink, SDD_TAG_FORMAT, kDateFormat);

  OutBeginTag(sink, SDD_TAG_FORMAT, kTimeFormat, nullptr);
  TimeFields(sink);
  OutEndTag(sink, SDD_TAG_FORMAT, kTimeFormat);

  OutBeginTag(sink, SDD_TAG_FORMAT, kDateTimeFormat, nullptr);
  DateFields(sink);
  // Neither helper sends a space at its edges; without this one the year and hour would run
  // together.
  OutChar(sink, ' ');
  TimeFields(sink);
  OutEndTag(sink, SDD_TAG_FORMAT, kDateTimeFormat);
}

}  // namespace sdd
