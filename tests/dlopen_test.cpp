// SPDX-License-Identifier: Apache-2.0
// A host's view: load the built shared library by path, as any host would,
// and use only the public header.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sddfilter.h"

namespace {

// Each test loads the library afresh. If the load fails, the test body is skipped but TearDown
// still runs, hence its null check.
class Loaded : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every function reference at load, so a missing one fails here and not in
    // the middle of a test.
    lib_ = dlopen(SDD_FILTER_DIR "/libsddfilter.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (lib_) dlclose(lib_);
  }
  void *sym(const char *name) { return dlsym(lib_, name); }
  void *lib_ = nullptr;
};

}  // namespace

TEST_F(Loaded, RoutineTableMatchesExportsAtLevel30) {
  auto getRtns = reinterpret_cast<SddGetRtnsFn>(sym("VwGetRtns"));
  ASSERT_NE(getRtns, nullptr);
  void *table[SDD_RTN_TABLE_SIZE];
  // Filled with a non-null value first, so the null slots checked below prove that getRtns wrote
  // them.
  for (auto &e : table) e = reinterpret_cast<void *>(1);
  getRtns(table, 30);
  const char *names[] = {"VwStreamOpen", "VwStreamSection", "VwStreamRead", "VwStreamTell",
                         "VwStreamSeek", "VwGetInfo",       "VwGetData",    "VwSetData",
                         "VwLocalUp",    "VwLocalDown",     "VwAllocProc",  "VwFreeProc",
                         "VwSetUser",    "VwSetSoRtn",      "VwStreamClose"};
  // The names stand in slot order, 0 to 14, and each slot must hold the very address the export
  // has.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(table[i], sym(names[i])) << names[i];
  EXPECT_EQ(table[15], nullptr);
  EXPECT_EQ(table[16], nullptr);
  EXPECT_EQ(table[SDD_RTN_DUMMY], sym("SODummy"));
  EXPECT_EQ(table[SDD_RTN_DO_SPECIAL], sym("VwDoSpecial"));
  for (int i = 19; i < SDD_RTN_TABLE_SIZE; ++i) EXPECT_EQ(table[i], nullptr) << i;
  EXPECT_EQ(sym("VwStreamReadRecord"), sym("SODummy"));

  // From here on the calls go through the table slots, as a host would make them.
  auto getInfo = reinterpret_cast<SddGetInfoFn>(table[SDD_RTN_GET_INFO]);
  uint16_t type = 0;
  EXPECT_EQ(getInfo(&type, 7), 1);
  EXPECT_EQ(type, SDD_FILE_TYPE_NUMBER);

  auto alloc = reinterpret_cast<SddAllocProcFn>(table[SDD_RTN_ALLOC_PROC]);
  auto freeProc = reinterpret_cast<SddFreeProcFn>(table[SDD_RTN_FREE_PROC]);
  FilterProc *p = alloc();
  ASSERT_NE(p, nullptr);
  freeProc(p);
}

TEST_F(Loaded, InternalSymbolsAreHidden) {
  // Refill is looked up by its plain name and then by its C++ mangled one, as dlsym would find it
  // only under the exact exported spelling.
  EXPECT_EQ(sym("Refill"), nullptr);
  EXPECT_EQ(sym("_Z6RefillR12StreamReader"), nullptr);
  EXPECT_EQ(sym("CreateReader"), nullptr);
}
