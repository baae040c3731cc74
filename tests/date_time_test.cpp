// SPDX-License-Identifier: Apache-2.0
#include "io/date_time.h"

#include <gtest/gtest.h>

#include "io/stream_reader.h"
#include "testing/test_host.h"

namespace {

struct Case {
  uint32_t value;
  const char *text;  // "" when invalid
};

// Packs the fields as decimal digits: 2024, 1, 5 becomes 20240105.
uint32_t Date(uint32_t year, uint32_t month, uint32_t day) {
  return year * 10000 + month * 100 + day;
}
// The last two digits are hundredths: 20, 24, 1 becomes 20240100.
uint32_t Time(uint32_t h, uint32_t m, uint32_t s, uint32_t cs = 0) {
  return h * 1000000 + m * 10000 + s * 100 + cs;
}

// Runs the reader-level operation on the stored little-endian value and
// checks that exactly 4 bytes were consumed.
std::string ReadText(uint32_t value, int (*op)(StreamReader &, char *), int *result) {
  // The byte after the value shows that the operation stopped at 4 bytes, and the text starts as
  // x's so that an invalid value must really clear it.
  sddtest::ByteWriter w;
  w.u32(value).u8(0x5A);
  sddtest::MemStream s(w.take());
  StreamReader *r = CreateReader(s.io());
  char text[sdd::kDateTimeTextSize] = "xxxxxxxx";
  *result = op(*r, text);
  EXPECT_EQ(Tell(*r), 4u);
  EXPECT_EQ(ReadU8(*r), 0x5A);
  DestroyReader(r);
  return text;
}

}  // namespace

// The day is checked against 1 to 31 only, so February 31 passes. The year counts modulo 65536:
// 65536 becomes 0 and is refused like year 0, while 65537 becomes 1 and prints as 01.
TEST(DateText, Cases) {
  const Case cases[] = {
      {Date(2024, 1, 5), "01/05/24"},
      {Date(24, 2, 31), "02/31/24"},
      {Date(1999, 12, 31), "12/31/99"},
      {Date(2000, 7, 4), "07/04/00"},
      {Date(24, 0, 5), ""},
      {Date(24, 13, 5), ""},
      {Date(24, 1, 0), ""},
      {Date(24, 1, 32), ""},
      {Date(0, 1, 1), ""},
      {0, ""},
      {65536u * 10000 + 101, ""},
      {65537u * 10000 + 101, "01/01/01"},
      {0xFFFFFFFFu, ""},  // end of data: month 72
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    int result = -1;
    EXPECT_EQ(ReadText(c.value, sdd::ReadDateText, &result), c.text);
    EXPECT_EQ(result, c.text[0] ? 1 : 0);
  }
}

// Hours above 12 lose 12, but 0 stays 00 and 12 stays 12. The hour counts modulo 256, so 261
// becomes 5, and hundredths are cut off, not rounded.
TEST(TimeText, Cases) {
  const Case cases[] = {
      {Time(20, 24, 1), "08:24:01"},
      {Time(0, 0, 0), "00:00:00"},
      {Time(12, 0, 0), "12:00:00"},
      {Time(1, 2, 3), "01:02:03"},
      {Time(13, 2, 3), "01:02:03"},
      {Time(23, 59, 59), "11:59:59"},
      {Time(15, 0, 0), "03:00:00"},
      {Time(10, 30, 50, 99), "10:30:50"},
      {Time(261, 1, 1), "05:01:01"},
      {Time(24, 0, 0), ""},
      {Time(5, 60, 0), ""},
      {Time(5, 0, 60), ""},
      {0xFFFFFFFFu, ""},  // end of data: hour 198
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    // Neither valid result, so an operation that returned nothing useful cannot pass by chance.
    int result = -1;
    EXPECT_EQ(ReadText(c.value, sdd::ReadTimeText, &result), c.text);
    EXPECT_EQ(result, c.text[0] ? 1 : 0);
  }
}
