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
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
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

std::set<std::string> Listing(const fs::path &root) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); ++it)
    if (it->is_regular_file()) names.insert(fs::relative(it->path(), root).string());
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

}  // namespace
