// SPDX-License-Identifier: Apache-2.0
// Text forms of decimal-packed dates and times.
#include "io/date_time.h"

#include "io/stream_reader.h"

namespace sdd {
namespace {

// Writes exactly two characters and no NUL, so the caller ends the text. Higher digits drop out:
// 123 gives "23".
void TwoDigits(char *out, unsigned v) {
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
}

// Fills all nine bytes of kDateTimeTextSize: digit pairs at 0, 3 and 6, separators at 2 and 5, the
// NUL at 8.
void Fields(char *text, unsigned a, char sep, unsigned b, unsigned c) {
  TwoDigits(text, a);
  text[2] = sep;
  TwoDigits(text + 3, b);
  text[5] = sep;
  TwoDigits(text + 6, c);
  text[8] = '\0';
}

}  // namespace

// The decimal digits run year, month, day: 19991231 splits into 1999, 12 and 31 and gives
// "12/31/99".
int FormatDateText(uint32_t value, char *text) {
  const unsigned day = value % 100;
  const unsigned month = value / 100 % 100;
  const unsigned year = static_cast<uint16_t>(value / 10000);
  if (month < 1 || month > 12 || day < 1 || day > 31 || year == 0) {
    text[0] = '\0';
    return 0;
  }
  Fields(text, month, '/', day, year % 100);
  return 1;
}

int FormatTimeText(uint32_t value, char *text) {
  // The last two decimal digits are dropped: 13054599 splits into 13, 05 and 45 and gives
  // "01:05:45".
  unsigned hour = static_cast<uint8_t>(value / 1000000);
  const unsigned minute = value / 10000 % 100;
  const unsigned second = value / 100 % 100;
  if (hour > 23 || minute > 59 || second > 59) {
    text[0] = '\0';
    return 0;
  }
  // Folded only after the range check, which needs the stored hour. Hour 0 stays "00" and 12 stays
  // "12".
  if (hour > 12) hour -= 12;  // a 12-hour dial without a day-half marker
  Fields(text, hour, ':', minute, second);
  return 1;
}

int FormatDurationText(uint32_t value, char *text) {
  const unsigned hour = static_cast<uint8_t>(value / 1000000);
  const unsigned minute = value / 10000 % 100;
  const unsigned second = value / 100 % 100;
  if (hour > 23 || minute > 59 || second > 59) {
    text[0] = '\0';
    return 0;
  }
  Fields(text, hour, ':', minute, second);
  return 1;
}

int FormatStampText(uint32_t date, uint32_t time, char *text) {
  const unsigned day = date % 100;
  const unsigned month = date / 100 % 100;
  const unsigned year = date / 10000;
  if (month < 1 || month > 12 || day < 1 || day > 31 || year == 0 || year > 9999) {
    text[0] = '\0';
    return 0;
  }
  TwoDigits(text, year / 100);
  TwoDigits(text + 2, year % 100);
  text[4] = '-';
  TwoDigits(text + 5, month);
  text[7] = '-';
  TwoDigits(text + 8, day);
  text[10] = '\0';
  // The date already ends in a NUL, so an invalid time leaves it complete. A valid one puts 'T'
  // over that NUL, and its nine bytes fill text[11] to text[19].
  char clock[kDateTimeTextSize];
  if (FormatDurationText(time, clock) != 0) {
    text[10] = 'T';
    for (int i = 0; i < kDateTimeTextSize; ++i) text[11 + i] = clock[i];
  }
  return 1;
}

// Past the end of the stream ReadU32 yields 4294967295, whose day part is 95, so a missing date
// gives the empty text.
int ReadDateText(StreamReader &reader, char *text) { return FormatDateText(ReadU32(reader), text); }

int ReadTimeText(StreamReader &reader, char *text) { return FormatTimeText(ReadU32(reader), text); }

}  // namespace sdd
