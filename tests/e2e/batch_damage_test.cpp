// SPDX-License-Identifier: Apache-2.0
// Damage and the run's environment, through the built sddconv as a real
// process: documents that convert with warnings and --strict, an output
// file system that fills up (a fault injector preloaded into sddconv), and
// a batch killed with SIGKILL. Documents are built here, in code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "process_support.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A child that outlives this is killed: no test waits longer.
constexpr auto kChildTimeout = std::chrono::seconds(120);

using proctest::Q;
using proctest::Result;

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

/// The files below `root`, relative to it; files that come and go while it
/// looks (a run writing there) may or may not be listed.
std::set<std::string> Listing(const fs::path &root) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code gone;
    if (it->is_regular_file(gone)) names.insert(it->path().lexically_relative(root).string());
  }
  return names;
}

/// How the drawing stream of a made deck is damaged.
enum class Damage { kNone, kCutInsideAnObject };

/// A deck with one slide (and its notes page) per entry of `slides`, each
/// slide one frame holding its paragraphs; no slides at all is a sound
/// presentation that holds no text.
std::string DeckBytes(const std::vector<std::vector<std::string>> &slides,
                      Damage damage = Damage::kNone) {
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  for (const auto &paragraphs : slides) {
    std::vector<sddtest::Paragraph> ps(paragraphs.begin(), paragraphs.end());
    d.page(1).object(sddtest::Rect{1000, 1000, 27000, 5000}).text(ps).end();
    d.page(2).object(sddtest::Rect{1, 2, 3, 4}).text({"notes"}).end();
  }
  // the last slide's frame, cut in its middle: the stream ends before the
  // model end its header names
  sddtest::Span last{};
  if (d.objects().size() >= 2) last = d.objects()[d.objects().size() - 2];
  sddtest::Bytes drawing = d.finish();
  if (damage == Damage::kCutInsideAnObject && last.end > last.start)
    drawing.resize(last.start + (last.end - last.start) / 2);
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  sddtest::DocumentInfo info;
  info.afterFlag = 1;  // Windows-1252
  hosttest::TempDir tmp;
  const std::string path = tmp / "deck.sdd";
  hosttest::WriteCompound(path, {{"StarDrawDocument3", drawing},
                                 {"SfxStyleSheets", st.finish()},
                                 {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
  return hosttest::ReadText(path);
}

class BatchDamage : public proctest::DirTest {
 protected:
  BatchDamage() : DirTest("sdd-damage") {}

  std::string at(const std::string &name) const { return (dir / name).string(); }
  std::string put(const std::string &name, const std::string &bytes) const {
    const fs::path p = dir / name;
    fs::create_directories(p.parent_path());
    hosttest::WriteText(p.string(), bytes);
    return p.string();
  }
  /// Runs sddconv with `args` (shell words), standard input from /dev/null;
  /// `env` goes before the command ("LD_PRELOAD=... ").
  Result conv(const std::string &args, const std::string &env = "") const {
    return proctest::Run(env + SDDCONV + std::string(" ") + args + " </dev/null",
                         dir / "stderr.txt");
  }
  /// The manifest's lines, each parsed; a line that does not parse fails
  /// the test and is left out.
  std::vector<json> Manifest(const std::string &name) const {
    std::vector<json> out;
    const std::string text = hosttest::ReadText(at(name));
    EXPECT_TRUE(text.empty() || text.back() == '\n') << "the last line is torn: " << text;
    for (const std::string &l : Lines(text)) {
      try {
        out.push_back(json::parse(l));
      } catch (const json::exception &) {
        ADD_FAILURE() << "a manifest line that is not whole: " << l;
      }
    }
    return out;
  }
  /// The temporary files of this program's writes below `root`.
  static std::vector<std::string> Temporaries(const fs::path &root) {
    std::vector<std::string> found;
    for (const std::string &name : Listing(root))
      if (name.find(".tmp-") != std::string::npos) found.push_back(name);
    return found;
  }
};

/// The part of a run's standard error up to the summary's " in ".
std::string Summary(const Result &r) {
  const size_t at = r.err.rfind("sddconv: ");
  if (at == std::string::npos) return "";
  const std::string last = r.err.substr(at);
  return last.substr(0, last.find(" in "));
}

// ---------------------------------------------------------------------------
// Converted with warnings, and --strict

// A deck whose drawing stream ends inside its last frame converts with a
// warning: counted apart in the summary, its number in the manifest. A
// presentation that holds no text converts clean. --strict makes the warning
// a failure, for every kind of output, with nothing of it written.
TEST_F(BatchDamage, WarningsAreCountedApartAndStrictMakesThemFailures) {
  put("in/clean.sdd", DeckBytes({{"alpha"}, {"beta"}}));
  put("in/cut.sdd", DeckBytes({{"alpha"}, {"beta"}}, Damage::kCutInsideAnObject));
  put("in/empty.sdd", DeckBytes({}));
  const std::string d = dir.string();

  const Result lenient = conv("json " + d + "/in -o " + d + "/out");
  EXPECT_EQ(lenient.status, 0) << lenient.err;
  EXPECT_EQ(Summary(lenient), "sddconv: 3 files: 2 converted, 1 converted with warnings, 0 failed");
  std::map<std::string, json> lines;
  for (const json &e : Manifest("out/manifest.jsonl"))
    lines[fs::path(e["path"].get<std::string>()).filename().string()] = e;
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines["cut.sdd"]["status"], "converted");
  // the page it cut has no kind, and the stream ends before the model end
  EXPECT_EQ(lines["cut.sdd"]["warnings"], 2) << lines["cut.sdd"].dump();
  EXPECT_EQ(lines["cut.sdd"]["outputs"], json({"cut.sdd.json"}));
  for (const char *clean : {"clean.sdd", "empty.sdd"}) {
    EXPECT_EQ(lines[clean]["status"], "converted") << clean;
    EXPECT_FALSE(lines[clean].contains("warnings")) << lines[clean].dump();
  }
  const json cutDoc = json::parse(hosttest::ReadText(at("out/cut.sdd.json")));
  ASSERT_EQ(cutDoc["warnings"].size(), 2u) << cutDoc.dump();
  const std::string warning = cutDoc["warnings"][0].get<std::string>();
  EXPECT_EQ(warning.rfind("a page whose kind could not be read", 0), 0u) << warning;
  EXPECT_EQ(cutDoc["warnings"][1].get<std::string>().rfind(
                "the drawing stream ends before the model end", 0),
            0u);
  EXPECT_EQ(json::parse(hosttest::ReadText(at("out/empty.sdd.json")))["warnings"], json::array());

  // --strict: the same run, each output path of its own (streamed text and
  // JSON, pictures per page, one PDF, a whole rendering, standard output)
  const std::string cut = at("in/cut.sdd");
  struct Case {
    std::string args;
    std::string out;  // the output directory, empty for standard output
  } cases[] = {
      {"json --strict " + d + "/in -o " + d + "/strict-json", "strict-json"},
      {"text --strict " + d + "/in -o " + d + "/strict-text", "strict-text"},
      {"svg --strict " + d + "/in -o " + d + "/strict-svg", "strict-svg"},
      {"pdf --strict " + d + "/in -o " + d + "/strict-pdf", "strict-pdf"},
      {"info --strict " + d + "/in -o " + d + "/strict-info", "strict-info"},
      {"json --strict --keys=tika " + d + "/in -o " + d + "/strict-tika", "strict-tika"},
      {"text --strict " + cut, ""},
  };
  const std::string reason = "2 warnings with --strict: " + warning + " (and 1 more)";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = conv(c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("sddconv: " + cut + ": " + reason + "\n"), std::string::npos) << r.err;
    if (c.out.empty()) {
      EXPECT_EQ(r.out, "");
      continue;
    }
    EXPECT_EQ(Summary(r), "sddconv: 3 files: 2 converted, 1 failed");
    std::set<std::string> cutFiles;
    for (const std::string &name : Listing(dir / c.out))
      if (name.rfind("cut.sdd", 0) == 0 || name.find(".tmp-") != std::string::npos)
        cutFiles.insert(name);
    EXPECT_TRUE(cutFiles.empty()) << *cutFiles.begin();
    for (const json &e : Manifest(c.out + "/manifest.jsonl")) {
      EXPECT_NE(std::find(e["options"].begin(), e["options"].end(), "--strict"),
                e["options"].end());
      if (e["path"] != cut) continue;
      EXPECT_EQ(e["status"], "failed");
      EXPECT_EQ(e["reason"], reason);
      EXPECT_EQ(e["outputs"], json::array());
      EXPECT_FALSE(e.contains("warnings"));
    }
  }

  // The strict failure is the document's: a strict resume leaves it, a
  // lenient one (other options) converts it again.
  const Result resumed =
      conv("json --strict --skip-existing " + d + "/in -o " + d + "/strict-json");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(Summary(resumed), "sddconv: 3 files: 0 converted, 0 failed, 3 done before");
  const Result relaxed = conv("json --skip-existing " + d + "/in -o " + d + "/strict-json");
  EXPECT_EQ(relaxed.status, 0) << relaxed.err;
  EXPECT_EQ(Summary(relaxed), "sddconv: 3 files: 2 converted, 1 converted with warnings, 0 failed");
  EXPECT_TRUE(fs::exists(at("strict-json/cut.sdd.json")));
}

// The real documents are sound: not one of them warns, so --strict converts
// them all, in every mode that reads the extended output.
TEST_F(BatchDamage, EveryCorpusFileConvertsCleanEvenWithStrict) {
  const size_t n = proctest::CorpusFiles(SDD_CORPUS_DIR).size();
  ASSERT_GT(n, 0u);
  for (const char *command : {"json", "text", "svg"}) {
    SCOPED_TRACE(command);
    const std::string out = at(std::string("out-") + command);
    const Result r =
        conv(std::string(command) + " --strict --ext sdd,sda " + SDD_CORPUS_DIR + " -o " + out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Summary(r), "sddconv: " + std::to_string(n) + " files: " + std::to_string(n) +
                              " converted, 0 failed");
    for (const json &e : Manifest(std::string("out-") + command + "/manifest.jsonl"))
      EXPECT_FALSE(e.contains("warnings")) << e.dump();
  }
}

// ---------------------------------------------------------------------------
// The run's environment: a disk that fills up, a run that is killed

/// The environment that preloads the full-disk injector into sddconv: the
/// writes into `full` may take `bytes` in all. A sanitizer runtime need not
/// come first then.
std::string FullDisk(const fs::path &full, long long bytes) {
  const char *asan = std::getenv("ASAN_OPTIONS");
  return "LD_PRELOAD=" + Q(SDD_FULL_DISK_PRELOAD) + " SDD_FULL_DIR=" + Q(full.string()) +
         " SDD_FULL_BYTES=" + std::to_string(bytes) + " ASAN_OPTIONS=" +
         Q(std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
           "verify_asan_link_order=0") +
         " ";
}

/// The outputs of a finished run: file -> bytes, the manifest left out.
std::map<std::string, std::string> Outputs(const fs::path &out) {
  std::map<std::string, std::string> files;
  for (const std::string &name : Listing(out))
    if (name != "manifest.jsonl") files[name] = hosttest::ReadText((out / name).string());
  return files;
}

// The output directory's file system fills up at points all through the run
// (inside the first output, between documents, in the manifest's lines, in
// its final rewrite): the run exits 1, keeps no torn output and no torn
// manifest line, records no input as failed for it, and says once that it
// stopped. Once space is freed, a resume converts every input, exactly as a
// run that never met a full disk.
TEST_F(BatchDamage, AFullDiskLosesNothing) {
  constexpr int kInputs = 12;
  for (int i = 0; i < kInputs; ++i)
    put("in/d" + std::to_string(i) + ".sdd",
        DeckBytes({{"slide of " + std::to_string(i)}, {"more"}, {"and more"}}));
  const std::string in = at("in");
  const fs::path ref = fs::path(at("ref"));
  const Result whole = conv("json -q --jobs 3 " + in + " -o " + ref.string());
  ASSERT_EQ(whole.status, 0) << whole.err;
  const std::map<std::string, std::string> expected = Outputs(ref);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kInputs));
  // what the run writes: each output, the manifest's lines as they go, and
  // the manifest once more when it is rewritten at the end
  long long total = 2 * static_cast<long long>(fs::file_size(ref / "manifest.jsonl"));
  for (const auto &[name, bytes] : expected) total += static_cast<long long>(bytes.size());

  const long long manifestSize = static_cast<long long>(fs::file_size(ref / "manifest.jsonl"));
  const long long budgets[] = {0,         100,           total / 6,     total / 3,
                               total / 2, 2 * total / 3, 5 * total / 6, total - manifestSize / 2,
                               total - 1};
  const fs::path out = fs::canonical(dir) / "out";
  for (const long long budget : budgets) {
    SCOPED_TRACE("space for " + std::to_string(budget) + " of " + std::to_string(total) + " bytes");
    fs::remove_all(out);
    fs::create_directories(out);
    const Result full = conv("json --jobs 3 " + in + " -o " + out.string(), FullDisk(out, budget));
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    size_t said = 0;
    for (size_t at = 0; (at = full.err.find("no new input is started", at)) != std::string::npos;
         ++at)
      ++said;
    EXPECT_LE(said, 1u) << full.err;
    if (budget == 0) {
      // no output fits: each of the three workers meets the full disk at
      // its first input (or finds it met already), and none takes another
      unsigned errors = 0, notStarted = 0;
      EXPECT_EQ(
          std::sscanf(Summary(full).c_str(),
                      "sddconv: 12 files: 0 converted, 0 failed, %u error%*[s,] %u not started",
                      &errors, &notStarted),
          2)
          << full.err;
      EXPECT_GE(errors, 1u);
      EXPECT_LE(errors, 3u) << full.err;
      EXPECT_EQ(errors + notStarted, 12u) << full.err;
    }
    EXPECT_TRUE(Temporaries(out).empty()) << Temporaries(out).front();
    for (const json &e : Manifest("out/manifest.jsonl"))  // every line whole
      EXPECT_NE(e["status"], "failed") << "a full disk is not the document's fault: " << e.dump();
    for (const auto &[name, bytes] : Outputs(out))  // outputs whole or not there
      EXPECT_EQ(bytes, expected.at(name)) << name;

    const Result resumed = conv("json -q --jobs 3 --skip-existing " + in + " -o " + out.string());
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(Outputs(out), expected);
    const std::vector<json> lines = Manifest("out/manifest.jsonl");
    EXPECT_EQ(lines.size(), static_cast<size_t>(kInputs));
    for (const json &e : lines) EXPECT_EQ(e["status"], "converted") << e.dump();
  }
}

// SIGKILL while documents are being written (a long deck streams into its
// temporary file, short ones come and go beside it): the next run removes
// what the killed one left, converts what it had not, and leaves no
// temporary file and no torn manifest line.
TEST_F(BatchDamage, ARunKilledMidwayIsCleanedUpByTheNext) {
  // the long deck last in input order, so the short ones' lines are out
  // while it is still being written
  std::vector<std::vector<std::string>> slides(
      8000, std::vector<std::string>{"a long deck", "of many slides", "each with some text"});
  put("in/z-long.sdd", DeckBytes(slides));
  constexpr int kShort = 24;
  for (int i = 0; i < kShort; ++i) put("in/s" + std::to_string(i) + ".sdd", DeckBytes({{"short"}}));
  const std::string in = at("in");
  ASSERT_EQ(conv("text -q --jobs 3 " + in + " -o " + at("ref")).status, 0);
  const std::map<std::string, std::string> expected = Outputs(at("ref"));

  const size_t longSize = expected.at("z-long.sdd.txt").size();
  struct Case {
    const char *name;
    size_t written;  // bytes of the long deck's temporary file to wait for
  } cases[] = {{"as the long deck's temporary file appears", 0},
               {"with half of the long deck written", longSize / 2}};
  const fs::path out = dir / "out";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      execl(SDDCONV, SDDCONV, "text", "-q", "--jobs", "3", in.c_str(), "-o", out.c_str(),
            static_cast<char *>(nullptr));
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // whatever ends the test, the child is killed and reaped
    struct Reaper {
      pid_t pid;
      bool reaped = false;
      ~Reaper() {
        if (reaped) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    } reaper{pid};
    // wait (bounded) for the state the case asks for, then kill
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto longWritten = [&]() -> std::optional<uintmax_t> {
      for (const std::string &name : Temporaries(out)) {
        std::error_code ec;
        const uintmax_t size = fs::file_size(out / name, ec);
        if (name.rfind("z-long.sdd.txt.tmp-", 0) == 0 && !ec) return size;
      }
      return std::nullopt;
    };
    int ended = 0;
    while (std::chrono::steady_clock::now() < deadline &&
           (ended = static_cast<int>(waitpid(pid, nullptr, WNOHANG))) == 0) {
      const std::optional<uintmax_t> written = longWritten();
      if (written && *written >= c.written) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    reaper.reaped = true;
    ASSERT_EQ(ended, 0) << "it ended by itself";
    kill(pid, SIGKILL);
    EXPECT_EQ(proctest::WaitFor(pid, kChildTimeout), 128 + SIGKILL);
    const std::vector<std::string> left = Temporaries(out);
    ASSERT_FALSE(left.empty()) << "killed with no file being written: nothing to clean up";
    EXPECT_LT(Lines(hosttest::ReadText((out / "manifest.jsonl").string())).size(),
              static_cast<size_t>(kShort + 1))
        << "the long deck was done before the kill";

    const Result next = conv("text --jobs 3 --skip-existing " + in + " -o " + out.string());
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_NE(next.err.find("out: removed " + std::to_string(left.size()) +
                            (left.size() == 1 ? " temporary file" : " temporary files") +
                            " left by runs that were killed"),
              std::string::npos)
        << next.err;
    EXPECT_TRUE(Temporaries(out).empty()) << Temporaries(out).front();
    EXPECT_EQ(Outputs(out), expected);
    const std::vector<json> lines = Manifest("out/manifest.jsonl");  // every line whole
    EXPECT_EQ(lines.size(), static_cast<size_t>(kShort + 1));
    for (const json &e : lines) EXPECT_EQ(e["status"], "converted") << e.dump();
  }
}

// One long document goes onto standard output as it is read, but not with
// --strict: its warnings come at its end, and a document that warned leaves
// nothing there, however long.
TEST_F(BatchDamage, StrictHoldsALongDocumentOnStandardOutputBack) {
  std::vector<std::vector<std::string>> slides(300);
  for (size_t i = 0; i < slides.size(); ++i)
    for (int p = 0; p < 8; ++p) slides[i].push_back(std::to_string(i) + std::string(1000, 'x'));
  const std::string cut = put("cut.sdd", DeckBytes(slides, Damage::kCutInsideAnObject));
  for (const char *command : {"text", "json"}) {
    SCOPED_TRACE(command);
    const Result lenient = conv(std::string(command) + " " + cut);
    EXPECT_EQ(lenient.status, 0);
    EXPECT_GT(lenient.out.size(), size_t{2} << 20);
    const Result strict = conv(std::string(command) + " --strict " + cut);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, "");
    EXPECT_EQ(strict.err.rfind("sddconv: " + cut + ": 2 warnings with --strict: ", 0), 0u)
        << strict.err;
  }
}

}  // namespace
