// SPDX-License-Identifier: Apache-2.0
// A fixture for tests of the host with the real filter, the one built beside
// them, and a temporary directory for their files.
#pragma once

#include <gtest/gtest.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>

#include <memory>
#include <string>

#include "host_test_util.h"

namespace hosttest {

class RealFilterTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib = sddhost::FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
    ASSERT_TRUE(lib) << error;
  }
  /// `path` converted whole, in extended mode unless asked otherwise.
  sddhost::ConvertResult Convert(const std::string &path, bool extended = true) {
    sddhost::ConvertOptions o;
    o.extended = extended;
    return sddhost::ConvertFile(lib->table(), path, o);
  }
  std::unique_ptr<sddhost::FilterLibrary> lib;
  TempDir dir;
};

}  // namespace hosttest
