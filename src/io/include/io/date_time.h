// SPDX-License-Identifier: Apache-2.0
// Stored dates and times are decimal-packed 32-bit numbers; these turn one
// into fixed-width text ("MM/DD/YY", "hh:mm:ss" on a 12-hour dial).
#pragma once

#include <cstdint>

struct StreamReader;

namespace sdd {

/// Room a caller provides for either text: 8 characters and a NUL.
inline constexpr int kDateTimeTextSize = 9;

/// Reads one packed date (4 bytes, always consumed). Returns 1 and writes
/// "MM/DD/YY" and a NUL when 1 <= month <= 12, 1 <= day <= 31 and year != 0;
/// otherwise returns 0 and writes a single NUL.
int ReadDateText(StreamReader &reader, char *text);

/// Reads one packed time (4 bytes, always consumed). Returns 1 and writes
/// "hh:mm:ss" and a NUL when hour <= 23, minute <= 59 and second <= 59;
/// otherwise returns 0 and writes a single NUL.
int ReadTimeText(StreamReader &reader, char *text);

/// What a stamp's date holds when the event never happened (a document
/// never printed).
inline constexpr uint32_t kNeverDate = 16010101;

/// Room for FormatStampText: "YYYY-MM-DDThh:mm:ss" and a NUL.
inline constexpr int kStampTextSize = 20;

/// "YYYY-MM-DDThh:mm:ss" (24-hour clock, as stored) from a packed date and
/// time; "YYYY-MM-DD" when the time is not valid. Returns 0 and writes a
/// single NUL when the date is not valid or its year has more than four
/// digits.
int FormatStampText(uint32_t date, uint32_t time, char *text);

/// "hh:mm:ss" with the hours as stored (no 12-hour dial); 0 and a single
/// NUL when the value is not a valid time.
int FormatDurationText(uint32_t value, char *text);

/// The text forms of already-read values, for callers with the number.
int FormatDateText(uint32_t value, char *text);
int FormatTimeText(uint32_t value, char *text);

}  // namespace sdd
