// SPDX-License-Identifier: Apache-2.0
#include "format/formats.h"

#include <gtest/gtest.h>

#include "filter/filter_proc.h"
#include "testing/metadata_builder.h"
#include "testing/test_host.h"

namespace {

TEST(DateTimeFormats, FixedSequence) {
  sddtest::RecordedProc host;
  auto &[rec, proc] = host;
  sdd::DefineDateTimeFormats(proc->sink);
  EXPECT_EQ(rec.lines(), sddtest::DateTimeFormatLines());
  EXPECT_EQ(rec.count(SDD_OUT_SPECIAL_CHAR), 14);
  EXPECT_EQ(rec.count(SDD_OUT_CHAR), 11);
  // Every call carries the user words; the setting's two spare words are 0.
  EXPECT_EQ(rec.protocolErrors, 0);
}

}  // namespace
