#include <gtest/gtest.h>
#include <sys/stat.h>

#include "host_test_util.h"
#include "output.h"

using namespace sddhost;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Relatives(const std::vector<InputFile> &in) {
  std::vector<std::string> out;
  for (const InputFile &f : in) out.push_back(f.relative);
  return out;
}

TEST(ExpandInputs, DirectoriesGiveTheirPresentationsInNameOrder) {
  hosttest::TempDir dir;
  fs::create_directories(dir.path() / "sub" / "deeper");
  for (const char *name : {"b.sdd", "a.SDA", "notes.txt", "sub/c.sdp", "sub/deeper/d.sdd"})
    hosttest::WriteText(dir / name, "x");
  const std::string root = dir.path().string();
  EXPECT_EQ(Relatives(ExpandInputs({root}, false)), (std::vector<std::string>{"a.SDA", "b.sdd"}));
  EXPECT_EQ(Relatives(ExpandInputs({root}, true)),
            (std::vector<std::string>{"a.SDA", "b.sdd", "sub/c.sdp", "sub/deeper/d.sdd"}));
  // a file names itself, whatever its extension; a missing path is kept
  const auto files = ExpandInputs({dir / "notes.txt", dir / "gone.sdd"}, false);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].relative, "notes.txt");
  EXPECT_EQ(files[1].path, dir / "gone.sdd");
}

TEST(OutputName, ReplacesTheExtension) {
  EXPECT_EQ(OutputName("deck.sdd", ".json"), "deck.json");
  EXPECT_EQ(OutputName("sub/deck.v2.sdd", "-3.svg"), "sub/deck.v2-3.svg");
  EXPECT_EQ(OutputName("noext", ".txt"), "noext.txt");
}

TEST(WriteFileAtomically, WritesReplacesAndLeavesNoTemporaryFile) {
  hosttest::TempDir dir;
  std::string error;
  const std::string path = dir / "new/deeper/out.txt";
  ASSERT_TRUE(WriteFileAtomically(path, "first", error)) << error;
  ASSERT_TRUE(WriteFileAtomically(path, "second", error)) << error;
  EXPECT_EQ(hosttest::ReadText(path), "second");
  int files = 0;
  for (const auto &e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(WriteFileAtomically, FailureLeavesTheOldFileAndNoTemporary) {
  hosttest::TempDir dir;
  std::string error;
  const std::string path = dir / "out.txt";
  ASSERT_TRUE(WriteFileAtomically(path, "old", error));
  // the target is a directory now: the rename fails
  const std::string blocked = dir / "blocked";
  fs::create_directories(fs::path(blocked) / "inside");
  EXPECT_FALSE(WriteFileAtomically(blocked, "new", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  EXPECT_EQ(hosttest::ReadText(path), "old");
  int files = 0;
  for (const auto &e : fs::recursive_directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
