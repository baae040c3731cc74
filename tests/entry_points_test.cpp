#include <gtest/gtest.h>

#include "filter/filter_proc.h"
#include "support/test_host.h"

TEST(Smoke, AllocFree) {
  FilterProc *p = VwAllocProc();
  ASSERT_NE(p, nullptr);
  VwFreeProc(p);
}
