// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sddutil.h"

// Exercises a shared option table through its set, get and clear calls, first from one thread,
// then from eight at once. A get takes the room available in `size` and writes back the stored
// length, so `size` is set again before each call.
TEST(OptionStore, SetGetClear) {
  uint32_t v = 0x01020304, out[4] = {0, 0, 0, 0};
  uint32_t size = sizeof out;
  EXPECT_NE(UTGetGlobalOption(900, out, &size), 0);
  ASSERT_EQ(UTSetGlobalOption(900, &v, sizeof v), 0);
  size = sizeof out;
  ASSERT_EQ(UTGetGlobalOption(900, out, &size), 0);
  EXPECT_EQ(out[0], v);
  EXPECT_EQ(size, 4u);
  uint8_t small = 0;
  size = 1;  // copies at most the area's size
  ASSERT_EQ(UTGetGlobalOption(900, &small, &size), 0);
  // 0x04 is the lowest byte of 0x01020304, so this expectation holds on little-endian hosts.
  EXPECT_EQ(small, 0x04);
  UTClearGlobalOption(900);
  size = sizeof out;
  EXPECT_NE(UTGetGlobalOption(900, out, &size), 0);
  EXPECT_NE(UTGetGlobalOption(900, nullptr, &size), 0);
  uint8_t big[65] = {};
  EXPECT_NE(UTSetGlobalOption(901, big, sizeof big), 0);
}

TEST(OptionStore, ConcurrentReaders) {
  uint32_t v = 8;
  UTSetGlobalOption(902, &v, sizeof v);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        uint32_t out[4] = {};
        uint32_t size = sizeof out;
        // Workers only count failures; the main thread checks the total after the joins.
        if (UTGetGlobalOption(902, out, &size) != 0 || out[0] != 8) ++bad;
      }
    });
  for (auto &t : threads) t.join();
  EXPECT_EQ(bad, 0);
  UTClearGlobalOption(902);
}
