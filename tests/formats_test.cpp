#include "metadata/formats.h"

#include <gtest/gtest.h>

#include "support/test_host.h"

namespace {

TEST(DateTimeFormats, FixedSequence) {
  sddtest::Recorder rec;
  FilterProc *proc = VwAllocProc();
  rec.install(proc);
  sdd::DefineDateTimeFormats(*proc);
  const std::vector<std::string> expected = {
      "DocSetting 84 2415019",
      "Begin A0100000 1 null",
      "Special 291",
      "Char 47",
      "Special 289",
      "Char 47",
      "Special 296",
      "End A0100000 1",
      "Begin A0100000 2 null",
      "Special 297",
      "Char 58",
      "Special 299",
      "Char 58",
      "Special 301",
      "Char 32",
      "Special 303",
      "End A0100000 2",
      "Begin A0100000 3 null",
      "Special 291",
      "Char 47",
      "Special 289",
      "Char 47",
      "Special 296",
      "Char 32",
      "Special 297",
      "Char 58",
      "Special 299",
      "Char 58",
      "Special 301",
      "Char 32",
      "Special 303",
      "End A0100000 3",
  };
  EXPECT_EQ(rec.lines(), expected);
  EXPECT_EQ(rec.count(SDD_OUT_SPECIAL_CHAR), 14);
  EXPECT_EQ(rec.count(SDD_OUT_CHAR), 11);
  // Every call carries the user words; the setting's two spare words are 0.
  EXPECT_EQ(rec.protocolErrors, 0);
  VwFreeProc(proc);
}

}  // namespace
