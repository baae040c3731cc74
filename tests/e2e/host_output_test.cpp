// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <sddconv/collection.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "output.h"
#include "process_support.h"

using namespace sddhost;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Relatives(const std::vector<InputFile> &in) {
  std::vector<std::string> out;
  for (const InputFile &f : in) out.push_back(f.relative);
  return out;
}

TEST(ExpandInputs, DirectoriesGiveEveryFileInNameOrderWhateverTheName) {
  hosttest::TempDir dir;
  fs::create_directories(dir.path() / "sub" / "deeper");
  const std::string compound = std::string(kCompoundFileHead) + "rest";
  for (const char *name : {"b.sdd", "a.SDA", "t.vor", "noext", "sub/c.sdp", "sub/deeper/d.sdd"})
    hosttest::WriteText(dir / name, compound);
  // not compound files, whatever their names say: inputs all the same, that
  // the batch lists as skipped
  hosttest::WriteText(dir / "notes.txt", "x");
  hosttest::WriteText(dir / "sub/fake.sdd", "plain text");
  fs::create_symlink(dir.path() / "sub", dir.path() / "loop");
  const std::string root = dir.path().string();
  struct Case {
    bool recursive;
    std::vector<std::string> extensions;
    std::vector<std::string> relatives;
  } cases[] = {
      {false, {}, {"a.SDA", "b.sdd", "noext", "notes.txt", "t.vor"}},
      {true,
       {},
       {"a.SDA", "b.sdd", "noext", "notes.txt", "sub/c.sdp", "sub/deeper/d.sdd", "sub/fake.sdd",
        "t.vor"}},
      {true, {"sdd", "VOR"}, {"b.sdd", "sub/deeper/d.sdd", "sub/fake.sdd", "t.vor"}},
  };
  for (const Case &c : cases) {
    const Inputs in = ExpandInputs({root}, {c.recursive, c.extensions});
    EXPECT_EQ(Relatives(in.files), c.relatives) << c.recursive;
    EXPECT_TRUE(in.errors.empty());
    EXPECT_TRUE(in.below.empty());
    for (const InputFile &f : in.files) EXPECT_TRUE(f.fromScan);
  }
  // without -r, a directory with no compound file of its own tells how
  // many lie below it (the symbolic link is not followed)
  const Inputs sub = ExpandInputs({root + "/sub"}, {});
  EXPECT_EQ(Relatives(sub.files), (std::vector<std::string>{"c.sdp", "fake.sdd"}));
  EXPECT_TRUE(sub.below.empty());
  fs::remove(dir.path() / "sub/c.sdp");
  const Inputs empty = ExpandInputs({root + "/sub"}, {});
  EXPECT_EQ(empty.below, (std::vector<std::pair<std::string, size_t>>{{root + "/sub", 1}}));
  // a file names itself, whatever its extension or content; a missing path
  // is kept; "-" is standard input
  const Inputs files = ExpandInputs({dir / "notes.txt", dir / "gone.sdd", "-"}, {});
  ASSERT_EQ(files.files.size(), 3u);
  EXPECT_EQ(files.files[0].relative, "notes.txt");
  EXPECT_FALSE(files.files[0].fromScan);
  EXPECT_EQ(files.files[1].path, dir / "gone.sdd");
  EXPECT_TRUE(files.files[2].standardInput);
  EXPECT_EQ(files.files[2].relative, "stdin");
}

TEST(OutputName, KeepsTheInputsExtension) {
  EXPECT_EQ(OutputName("deck.sdd", ".json"), "deck.sdd.json");
  EXPECT_EQ(OutputName("sub/deck.v2.sdd", "-3.svg"), "sub/deck.v2.sdd-3.svg");
  EXPECT_EQ(OutputName("noext", ".txt"), "noext.txt");
}

TEST(FindNameClash, NamesTheFirstPairThatWouldShareAnOutput) {
  auto in = [](std::vector<std::string> relatives) {
    std::vector<InputFile> v;
    for (auto &r : relatives) v.push_back({"x/" + r, r});
    return v;
  };
  using Pair = std::optional<std::pair<size_t, size_t>>;
  EXPECT_EQ(FindNameClash(in({"deck.sdd", "deck.sda", "sub/deck.sdd"})), Pair());
  EXPECT_EQ(FindNameClash(in({"a.sdd", "deck.sdd", "b.sdd", "deck.sdd"})), Pair({1, 3}));
  EXPECT_EQ(FindNameClash(in({"sub/a.sdd", "sub/./a.sdd"})), Pair({0, 1}));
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

// The digests a manifest, a picture and a catalogue keep from one run to
// the next: the published examples, and bytes whose ends fall either side
// of the padding's length field, a block and a read chunk, each the same
// from memory, streamed from a file, and by coreutils' sha256sum.
TEST(Sha256, GivesTheStandardDigestsWholeAndStreamed) {
  struct Case {
    std::string bytes, hex;
  } known[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case &c : known) EXPECT_EQ(Sha256(c.bytes), c.hex) << c.bytes.size() << " bytes";

  hosttest::TempDir dir;
  constexpr size_t kHashChunk = 1 << 16;  // what HashFile reads at a time
  uint32_t seed = 12345;
  for (const size_t n : {size_t{0}, size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64},
                         size_t{65}, size_t{119}, size_t{120}, kHashChunk - 1, kHashChunk,
                         kHashChunk + 1, 3 * kHashChunk + 55}) {
    std::string bytes(n, '\0');
    for (char &b : bytes) b = static_cast<char>((seed = seed * 1103515245 + 12345) >> 23);
    const std::string path = dir / ("bytes-" + std::to_string(n));
    hosttest::WriteText(path, bytes);
    const proctest::Result ref = proctest::Run("sha256sum " + proctest::Q(path));
    ASSERT_EQ(ref.status, 0);
    const std::string want = ref.out.substr(0, 64);
    EXPECT_EQ(Sha256(bytes), want) << n << " bytes";
    uint64_t size = 0;
    std::string sha, error;
    ASSERT_TRUE(HashFile(path, size, sha, error)) << error;
    EXPECT_EQ(size, n);
    EXPECT_EQ(sha, want) << n << " bytes, streamed";
  }
}

// The hash streams the file: a stop asked for ends it before the next
// chunk, and a compound file larger than its sector size allows is not
// read past its header.
TEST(HashFile, StopsWhenAskedAndRefusesAHugeCompoundFileFromItsHeader) {
  hosttest::TempDir dir;
  const std::string doc = hosttest::ReadText(std::string(SDD_CORPUS_DIR) +
                                             "/fosnola__libstaroffice__Draw4__Bevoelkerung.sdd");
  const std::string path = dir / "doc.sdd";
  hosttest::WriteText(path, doc);
  uint64_t size = 0;
  std::string sha, error, head;
  ASSERT_TRUE(HashFile(path, size, sha, error, &head)) << error;
  EXPECT_EQ(size, doc.size());
  EXPECT_EQ(sha, "ce24d00e0f068ef48c178a33fd3b867380120f7219a302e768e6df0e945e65bc");
  EXPECT_EQ(head, doc.substr(0, kHeadBytes));

  int asked = 0;
  sha.clear();
  EXPECT_FALSE(HashFile(path, size, sha, error, nullptr, [&] { return ++asked == 1; }));
  EXPECT_EQ(error, "interrupted");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(sha.empty());

  // the same document, its file grown (sparsely) past 2 GiB
  const std::string huge = dir / "huge.sdd";
  hosttest::WriteText(huge, doc);
  if (truncate(huge.c_str(), static_cast<off_t>(uint64_t{3} << 30)) != 0)
    GTEST_SKIP() << "cannot make a sparse file of 3 GiB here";
  asked = 0;
  EXPECT_FALSE(HashFile(huge, size, sha, error, nullptr, [&] { return ++asked > 2; }));
  EXPECT_EQ(error, "larger than the 2 GiB a file of 512-byte sectors can be");
  EXPECT_EQ(asked, 1) << "read past its first chunk";
}

TEST(RunJobs, ResultsFinishedLastFirstLeaveInOrder) {
  // Each job waits for the one after it, so they finish from the last to
  // the first: the calling thread, waiting for the first, must be woken
  // when it finishes, and then hands all of them on, in order.
  for (const size_t count : {2u, 5u}) {
    SCOPED_TRACE(std::to_string(count) + " jobs");
    std::mutex mu;
    std::condition_variable cv;
    std::vector<char> finished(count, 0);
    bool timedOut = false;
    std::vector<size_t> delivered;
    RunHooks hooks;
    hooks.work = [&](size_t i) {
      std::unique_lock lock(mu);
      if (i + 1 < count &&
          !cv.wait_for(lock, std::chrono::seconds(20), [&] { return finished[i + 1] != 0; }))
        timedOut = true;
      finished[i] = 1;
      cv.notify_all();
    };
    hooks.deliver = [&](size_t i) {
      std::lock_guard lock(mu);
      delivered.push_back(i);
    };
    size_t lastProgress = 0;
    hooks.progress = [&](size_t n) { lastProgress = n; };
    EXPECT_EQ(RunJobs(count, static_cast<unsigned>(count), hooks), count);
    EXPECT_FALSE(timedOut);
    std::vector<size_t> want(count);
    for (size_t i = 0; i < count; ++i) want[i] = i;
    EXPECT_EQ(delivered, want);
    EXPECT_EQ(lastProgress, count);
  }
}

TEST(RunJobs, OneAtATimeRunsOnTheCallingThreadAndSeveralOnWorkers) {
  // A run of one job, or of jobs one at a time, starts no thread; with more
  // threads the jobs go to the pool. Either way results leave in input
  // order, each after its work, and once a stop is asked no job starts.
  constexpr size_t kNever = SIZE_MAX;
  const struct {
    size_t count;
    unsigned threads;
    size_t stopAfter;  // jobs started before the stop is asked
    size_t delivered;
    bool onCaller;
  } cases[] = {{1, 1, kNever, 1, true},  {1, 8, kNever, 1, true}, {1, 1, 0, 0, true},
               {4, 1, kNever, 4, true},  {4, 1, 2, 2, true},      {4, 1, 0, 0, true},
               {5, 3, kNever, 5, false}, {3, 2, 0, 0, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " jobs, " + std::to_string(c.threads) +
                 " threads, stopped after " + std::to_string(c.stopAfter));
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex mu;
    std::vector<std::thread::id> ranOn(c.count);
    std::vector<int> worked(c.count, 0);
    size_t started = 0;
    std::vector<std::string> events;
    RunHooks hooks;
    hooks.work = [&](size_t i) {
      std::lock_guard lock(mu);
      ranOn[i] = std::this_thread::get_id();
      ++worked[i];
      ++started;
    };
    hooks.deliver = [&](size_t i) {
      std::lock_guard lock(mu);
      events.push_back("deliver " + std::to_string(i) + (worked[i] == 1 ? "" : " unworked"));
    };
    hooks.stop = [&] {
      std::lock_guard lock(mu);
      return started >= c.stopAfter;
    };
    size_t lastProgress = 0;
    hooks.progress = [&](size_t finished) { lastProgress = finished; };
    EXPECT_EQ(RunJobs(c.count, c.threads, hooks), c.delivered);
    std::vector<std::string> want;
    for (size_t i = 0; i < c.delivered; ++i) want.push_back("deliver " + std::to_string(i));
    EXPECT_EQ(events, want);
    EXPECT_EQ(lastProgress, c.delivered);
    for (size_t i = 0; i < c.delivered; ++i)
      EXPECT_EQ(ranOn[i] == caller, c.onCaller) << "job " << i;
    for (size_t i = c.delivered; i < c.count; ++i) EXPECT_EQ(worked[i], 0) << "job " << i;
  }
}

}  // namespace
