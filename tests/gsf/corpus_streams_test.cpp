// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "corpus.h"

// Every corpus file is a compound file holding the streams the filter reads.
TEST(Corpus, FilesHoldTheDrawingStreams) {
  const auto files = sddtest::CorpusFiles();
  ASSERT_FALSE(files.empty());
  for (const auto &f : files) {
    const auto streams = sddtest::LoadCompoundFile(f);
    EXPECT_TRUE(streams.count("StarDrawDocument3")) << f;
    EXPECT_TRUE(streams.count("SfxStyleSheets")) << f;
    EXPECT_TRUE(streams.count("SfxDocumentInfo")) << f;
  }
}
