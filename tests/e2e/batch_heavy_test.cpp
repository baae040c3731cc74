// SPDX-License-Identifier: Apache-2.0
// 10,000 documents, 1% of them damaged, through one sddconv run that a
// SIGINT stops part way and a second run with --skip-existing completes:
// every input ends up in the manifest exactly once, and no output is
// written twice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>

#include "host_test_util.h"
#include "process_support.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kDocuments = 10000;
// The count of damaged files is taken as kDocuments / kDamagedEvery, 10000 / 100 = 100, so
// kDocuments must stay a multiple of this value.
constexpr int kDamagedEvery = 100;  // 1%
// The signal goes once this many inputs are in the manifest.
constexpr size_t kStopAfter = 1500;
// Bounds the wait for the manifest and each Wait() separately, so the whole test may run longer
// than this.
constexpr auto kTimeout = std::chrono::seconds(300);

struct Outcome {
  int status = -1;
  std::string err;
};

// Starts the command with its error output in errFile and returns at once. The shell replaces
// itself through exec, so the pid belongs to sddconv and kill() reaches it rather than a shell in
// between. The pid must go to Wait() afterwards.
pid_t Start(const std::string &command, const fs::path &errFile) {
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "r", stdin);
    freopen("/dev/null", "w", stdout);
    freopen(errFile.c_str(), "w", stderr);
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char *>(nullptr));
    // Reached only when execl fails. _exit leaves the test's exit handlers and copied stream
    // buffers alone.
    _exit(127);
  }
  return pid;
}

// errFile is read only once the process has ended, so its text is complete.
Outcome Wait(pid_t pid, const fs::path &errFile) {
  const int status = proctest::WaitFor(pid, kTimeout);
  return {status, hosttest::ReadText(errFile.string())};
}

size_t CountLines(const fs::path &p) {
  const std::string t = hosttest::ReadText(p.string());
  return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
}

TEST(BatchHeavy, TenThousandInputsInterruptedAndResumed) {
  hosttest::TempDir tmp;
  const fs::path in = tmp.path() / "in", out = tmp.path() / "out";
  std::set<std::string> damaged;
  for (int i = 0; i < kDocuments; ++i) {
    // each document its own text, in folders of 500
    sddtest::DrawingBuilder d;
    d.layer(1, "LAYER_BACKGRNDOBJ");
    d.masterPage(28000, 21000).end();
    d.page(1)
        .object(sddtest::Rect{1000, 1000, 27000, 5000})
        .text({"document " + std::to_string(i)});
    d.end();
    sddtest::StyleSheetBuilder st;
    st.fieldArray({});
    sddtest::DocumentInfo info;
    info.afterFlag = 1;
    // Document 1234 becomes in/2/d1234.sdd. The 20 folders are why the command needs -r.
    const fs::path file = in / std::to_string(i / 500) / ("d" + std::to_string(i) + ".sdd");
    fs::create_directories(file.parent_path());
    hosttest::WriteCompound(file.string(), {{"StarDrawDocument3", d.finish()},
                                            {"SfxStyleSheets", st.finish()},
                                            {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
    // Hits 0, 100, 200 up to 9900, spread evenly so that damaged files are also left for the
    // second run.
    if (i % kDamagedEvery == 0) {
      fs::resize_file(file, 700);  // the header and a little: cut short
      damaged.insert(file.string());
    }
  }

  const std::string cmd =
      std::string(SDDCONV) + " json -r --jobs 4 " + in.string() + " -o " + out.string();
  const fs::path manifest = out / "manifest.jsonl";
  const pid_t first = Start(cmd, tmp.path() / "err1.txt");
  const auto deadline = std::chrono::steady_clock::now() + kTimeout;
  while (CountLines(manifest) < kStopAfter && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(first, SIGINT);
  const Outcome r1 = Wait(first, tmp.path() / "err1.txt");
  // 130 is 128 + SIGINT (2).
  ASSERT_EQ(r1.status, 130) << r1.err;
  EXPECT_NE(r1.err.find("sddconv: interrupted: 10000 files: "), std::string::npos) << r1.err;
  const size_t firstLines = CountLines(manifest);
  // Had the first run finished everything, the second would have nothing left to prove.
  ASSERT_LT(firstLines, static_cast<size_t>(kDocuments)) << "stopped before the end";

  // what the first run wrote, by inode: none of it may be written again
  std::map<std::string, ino_t> written;
  for (const auto &e : fs::recursive_directory_iterator(out)) {
    if (!e.is_regular_file() || e.path() == manifest) continue;
    EXPECT_EQ(e.path().extension(), ".json") << "a temporary file left: " << e.path();
    struct stat st {};
    stat(e.path().c_str(), &st);
    // A file written anew under a temporary name and moved into place gets another inode, so a
    // changed number gives away a second conversion.
    written[e.path().string()] = st.st_ino;
  }

  const pid_t second = Start(cmd + " --skip-existing", tmp.path() / "err2.txt");
  const Outcome r2 = Wait(second, tmp.path() / "err2.txt");
  // Only failures met in this run count. Those the first run already recorded would not make the
  // status 1.
  EXPECT_EQ(r2.status, 1) << "some damaged ones were left for it";
  EXPECT_NE(r2.err.find(" done before"), std::string::npos) << r2.err;

  std::map<std::string, int> seen;
  size_t converted = 0;
  for (std::ifstream m(manifest); m;) {
    std::string line;
    if (!std::getline(m, line)) break;
    const json e = json::parse(line);  // never half a line
    const std::string path = e["path"];
    ++seen[path];
    if (damaged.count(path)) {
      EXPECT_EQ(e["status"], "failed") << path;
      EXPECT_EQ(e["reason"], "damaged compound file (cut short or overwritten)");
      continue;
    }
    ASSERT_EQ(e["status"], "converted") << path;
    ++converted;
    ASSERT_EQ(e["outputs"].size(), 1u);
    const fs::path output = out / e["outputs"][0].get<std::string>();
    const json doc = json::parse(hosttest::ReadText(output.string()));
    EXPECT_EQ(doc["file"], path);
    const auto before = written.find(output.string());
    // Outputs not in the map were made by the second run, so there is nothing to compare them
    // with.
    if (before != written.end()) {
      struct stat st {};
      stat(output.c_str(), &st);
      EXPECT_EQ(st.st_ino, before->second) << "converted twice: " << output;
    }
  }
  // The size alone would hide a path listed twice, and the counts alone would hide a missing one.
  // Together they prove exactly one line per input.
  EXPECT_EQ(seen.size(), static_cast<size_t>(kDocuments));
  for (const auto &[path, n] : seen) EXPECT_EQ(n, 1) << path;
  // 10000 - 10000 / 100 = 9900 sound documents.
  EXPECT_EQ(converted, static_cast<size_t>(kDocuments - kDocuments / kDamagedEvery));
}

}  // namespace
