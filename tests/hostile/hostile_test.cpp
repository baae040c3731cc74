// SPDX-License-Identifier: Apache-2.0
// Hostile files through the built sddconv program: every corpus file cut
// short and with bytes changed, empty and non-compound files, directories,
// an unreadable file, compound files without the streams the filter needs,
// and 2 GiB sparse files. Each file must end in a conversion or in exactly
// one error line naming it; the program must exit normally with 0 or 1
// within its time limit, without a sanitizer report (the sanitizer build of
// sddconv runs these same tests) and without a host safety stop, which
// would mean the filter ran away.
#include <fcntl.h>
#include <gsf/gsf.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "other_user.h"
#include "testing/metadata_builder.h"

extern char **environ;

namespace fs = std::filesystem;
using sddtest::Bytes;

namespace {

// Wall-clock limit of one sddconv run over a whole batch; far above what a
// batch needs, so only a hang reaches it.
constexpr const char *kRunLimitSeconds = "240";
// Cut points and changed copies per corpus file.
constexpr int kCuts = 64;
constexpr int kMutants = 64;
// Cut points per stream, for the streams cut inside sound compound files.
constexpr int kStreamCuts = 16;
constexpr uint64_t kSparseSize = 2ull << 30;

struct RunResult {
  bool exited = false;
  int code = -1;
  std::string out, err;
};

std::string ReadAll(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path &p, const Bytes &b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadBytes(const fs::path &p) {
  const std::string s = ReadAll(p);
  return Bytes(s.begin(), s.end());
}

std::vector<std::string> Lines(const std::string &s) {
  std::vector<std::string> lines;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class Hostile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/sdd-hostile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  static fs::path Dir(const std::string &name) {
    const fs::path d = dir_ / name;
    fs::create_directories(d);
    return d;
  }

  // Runs `program` (default: the built sddconv) + args under a time limit;
  // stdout and stderr go to files. `suppressions` names the leak
  // suppressions (the program must be able to read them).
  static RunResult Run(const std::vector<std::string> &args,
                       const std::vector<std::string> &program = {SDDCONV_PATH},
                       const std::string &suppressions = SDD_LSAN_SUPPRESSIONS) {
    std::vector<std::string> argv = {"timeout", "-s", "KILL", kRunLimitSeconds};
    argv.insert(argv.end(), program.begin(), program.end());
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    const fs::path outFile = dir_ / "run.out", errFile = dir_ / "run.err";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The sanitizer build reports leaks at exit; libgsf's own leak on a
    // damaged file is suppressed (fuzz/lsan.supp), nothing else. Full
    // stacks, so that the suppression can name libgsf's function.
    std::vector<std::string> env;
    const std::string ours = "suppressions=" + suppressions + ":fast_unwind_on_malloc=0";
    std::string lsan = "LSAN_OPTIONS=" + ours;
    for (char **e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "LSAN_OPTIONS=", 13) == 0)
        lsan = std::string(*e) + ":" + ours;
      else
        env.emplace_back(*e);
    }
    env.push_back(lsan);
    std::vector<char *> cenv;
    for (std::string &e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    pid_t pid = 0;
    RunResult r;
    const int rc = posix_spawnp(&pid, "timeout", &fa, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.exited = WIFEXITED(status);
    r.code = r.exited ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(outFile);
    r.err = ReadAll(errFile);
    return r;
  }

  // The run ended normally, with 0 or 1, and nothing but error lines on
  // standard error: no sanitizer report, no timeout (exit 137 after KILL).
  static void ExpectCleanExit(const RunResult &r) {
    EXPECT_TRUE(r.exited && (r.code == 0 || r.code == 1)) << "exit " << r.code << "\nstderr:\n"
                                                          << r.err.substr(0, 4000);
    for (const char *marker : {"Sanitizer", "runtime error", "LeakSanitizer", "SUMMARY"})
      EXPECT_EQ(r.err.find(marker), std::string::npos) << r.err.substr(0, 4000);
  }

  // Converts `files` in one batch and checks that each ends in a conversion
  // (its "==> PATH <==" header on standard output) or in exactly one error
  // line, and that no error is a safety stop of the host.
  // With `reasons`, every failure must give one of them.
  static void ExpectEachConvertsOrFailsCleanly(const std::vector<fs::path> &files,
                                               size_t *converted = nullptr,
                                               const std::set<std::string> *reasons = nullptr) {
    std::vector<std::string> args = {"text", "-q", "-j", "8"};
    for (const fs::path &f : files) args.push_back(f.string());
    const RunResult r = Run(args);
    ExpectCleanExit(r);

    std::set<std::string> ok;
    // One file gets no "==>" header: it converted when nothing was said.
    if (files.size() == 1 && r.code == 0 && r.err.empty()) ok.insert(files[0].string());
    for (const std::string &l : Lines(r.out))
      if (l.rfind("==> ", 0) == 0 && l.size() > 8 && l.substr(l.size() - 4) == " <==")
        ok.insert(l.substr(4, l.size() - 8));
    std::map<std::string, int> failed;
    for (const std::string &l : Lines(r.err)) {
      bool named = false;
      for (const fs::path &f : files) {
        const std::string prefix = "sddconv: " + f.string() + ": ";
        if (l.rfind(prefix, 0) == 0) {
          ++failed[f.string()];
          named = true;
          const std::string reason = l.substr(prefix.size());
          EXPECT_EQ(reason.find("stopped"), std::string::npos) << l;
          EXPECT_EQ(reason.find("internal error"), std::string::npos) << l;
          EXPECT_FALSE(reason.empty()) << l;
          EXPECT_TRUE(reasons == nullptr || reasons->count(reason) == 1) << l;
          break;
        }
      }
      EXPECT_TRUE(named) << "a line that names no input: " << l;
    }
    for (const fs::path &f : files) {
      const bool conv = ok.count(f.string()) != 0;
      const int errors = failed.count(f.string()) ? failed[f.string()] : 0;
      EXPECT_TRUE((conv && errors == 0) || (!conv && errors == 1))
          << f << ": converted " << conv << ", error lines " << errors;
    }
    EXPECT_EQ(r.code, failed.empty() ? 0 : 1);
    std::printf("%zu of %zu files converted, %zu failed with one line\n", ok.size(), files.size(),
                failed.size());
    if (converted) *converted = ok.size();
  }

  // One file that must fail with exactly one error line naming it.
  static std::string ExpectOneErrorLine(const fs::path &file,
                                        const std::vector<std::string> &program = {SDDCONV_PATH},
                                        const std::string &suppressions = SDD_LSAN_SUPPRESSIONS) {
    const RunResult r = Run({"text", "-q", file.string()}, program, suppressions);
    ExpectCleanExit(r);
    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> lines = Lines(r.err);
    EXPECT_EQ(lines.size(), 1u) << r.err;
    if (lines.empty()) return "";
    EXPECT_EQ(lines[0].rfind("sddconv: " + file.string() + ": ", 0), 0u) << lines[0];
    return lines[0];
  }

  // A compound file holding the named streams.
  static void WriteCompound(const fs::path &path, const std::map<std::string, Bytes> &streams) {
    gsf_init();
    GError *err = nullptr;
    GsfOutput *out = gsf_output_stdio_new(path.c_str(), &err);
    ASSERT_NE(out, nullptr);
    GsfOutfile *ole = gsf_outfile_msole_new(out);
    g_object_unref(out);
    for (const auto &[name, data] : streams) {
      GsfOutput *child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
      ASSERT_NE(child, nullptr);
      if (!data.empty()) {
        ASSERT_TRUE(gsf_output_write(child, data.size(), data.data()));
      }
      gsf_output_close(child);
      g_object_unref(child);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
  }

  static inline fs::path dir_;
};

TEST_F(Hostile, CorpusFilesCutShort) {
  std::vector<fs::path> files;
  const fs::path d = Dir("cut");
  for (const std::string &src : sddtest::CorpusFiles()) {
    const Bytes whole = ReadBytes(src);
    for (int i = 0; i < kCuts; ++i) {
      const size_t at = whole.size() * static_cast<size_t>(i) / kCuts;
      const fs::path f = d / (fs::path(src).stem().string() + ".cut" + std::to_string(at) + ".sdd");
      WriteAll(f, Bytes(whole.begin(), whole.begin() + static_cast<long>(at)));
      files.push_back(f);
    }
  }
  ASSERT_EQ(files.size(), sddtest::CorpusFiles().size() * kCuts);
  // A cut file is a damaged one; the cut at 0 leaves no signature.
  const std::set<std::string> reasons = {"damaged compound file (cut short or overwritten)",
                                         "not a compound file"};
  ExpectEachConvertsOrFailsCleanly(files, nullptr, &reasons);
}

// libgsf refuses nearly every cut compound file, so the filter also gets
// the streams themselves cut short, inside compound files that open.
TEST_F(Hostile, CorpusStreamsCutShortInSoundCompoundFiles) {
  std::vector<fs::path> files;
  const fs::path d = Dir("cut-streams");
  for (const std::string &src : sddtest::CorpusFiles()) {
    const std::map<std::string, Bytes> streams = sddtest::LoadCompoundFile(src);
    for (const char *name :
         {"StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo", "VersionList"}) {
      auto it = streams.find(name);
      if (it == streams.end()) continue;
      for (int i = 0; i < kStreamCuts; ++i) {
        std::map<std::string, Bytes> cut = streams;
        const size_t at = it->second.size() * static_cast<size_t>(i) / kStreamCuts;
        cut[name].resize(at);
        const fs::path f =
            d / (fs::path(src).stem().string() + "." + name + ".cut" + std::to_string(at) + ".sdd");
        WriteCompound(f, cut);
        files.push_back(f);
      }
    }
  }
  size_t converted = 0;
  ExpectEachConvertsOrFailsCleanly(files, &converted);
  // A cut stream is read as far as it goes: most documents still convert.
  EXPECT_GT(converted, files.size() / 2);
}

TEST_F(Hostile, CorpusFilesWithBytesChanged) {
  std::vector<fs::path> files;
  const fs::path d = Dir("changed");
  std::mt19937 rng(20261222);  // fixed: a failure names a file that can be made again
  for (const std::string &src : sddtest::CorpusFiles()) {
    const Bytes whole = ReadBytes(src);
    for (int i = 0; i < kMutants; ++i) {
      Bytes b = whole;
      // 1 to 64 bytes, some runs of them (a cluster hits one record hard).
      const int changes = 1 << (i % 7);
      size_t at = rng() % b.size();
      for (int c = 0; c < changes; ++c) {
        if (i % 2) at = rng() % b.size();
        b[(at + static_cast<size_t>(c)) % b.size()] = static_cast<uint8_t>(rng());
      }
      const fs::path f =
          d / (fs::path(src).stem().string() + ".changed" + std::to_string(i) + ".sdd");
      WriteAll(f, b);
      files.push_back(f);
    }
  }
  size_t converted = 0;
  ExpectEachConvertsOrFailsCleanly(files, &converted);
  // Changes that land in stream data leave a compound file: most still convert.
  EXPECT_GT(converted, files.size() / 4);
}

TEST_F(Hostile, EmptyAndNonCompoundFiles) {
  const fs::path d = Dir("plain");
  std::mt19937 rng(7);
  Bytes noise(4096);
  for (uint8_t &b : noise) b = static_cast<uint8_t>(rng());
  // The compound-file signature followed by noise.
  Bytes signature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  signature.insert(signature.end(), noise.begin(), noise.begin() + 504);
  const std::string text = "Quarterly Review\nnot a presentation at all\n";
  const std::string notCompound = "not a compound file";
  const std::string damaged = "damaged compound file (cut short or overwritten)";
  const struct {
    std::string name;
    Bytes bytes;
    std::string reason;
  } cases[] = {
      {"empty.sdd", {}, notCompound},
      {"one-byte.sdd", {0xD0}, notCompound},
      {"text.sdd", Bytes(text.begin(), text.end()), notCompound},
      {"noise.sdd", noise, notCompound},
      {"signature-only.sdd", Bytes(signature.begin(), signature.begin() + 8), damaged},
      {"signature-then-noise.sdd", signature, damaged},
  };
  for (const auto &c : cases) {
    WriteAll(d / c.name, c.bytes);
    EXPECT_EQ(ExpectOneErrorLine(d / c.name),
              "sddconv: " + (d / c.name).string() + ": " + c.reason);
  }
}

TEST_F(Hostile, Directories) {
  const fs::path empty = Dir("empty-dir");
  {
    const RunResult r = Run({"text", "-q", empty.string()});
    ExpectCleanExit(r);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
  // A directory whose name looks like a presentation, inside a directory
  // and named directly.
  const fs::path outer = Dir("outer");
  fs::create_directories(outer / "inner.sdd");
  for (const fs::path &p : {outer, outer / "inner.sdd"}) {
    const RunResult r = Run({"text", "-q", p.string()});
    ExpectCleanExit(r);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
  }
}

TEST_F(Hostile, UnreadableFile) {
  const fs::path d = Dir("unreadable");
  fs::permissions(d, fs::perms::all);
  // the file's own bits refuse it, not a folder on the way
  fs::permissions(d.parent_path(), fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add);
  const fs::path f = d / "locked.sdd";
  fs::copy_file(sddtest::CorpusFiles().front(), f);
  fs::permissions(f, fs::perms::none);
  std::vector<std::string> program = {SDDCONV_PATH};
  std::string suppressions = SDD_LSAN_SUPPRESSIONS;
  std::unique_ptr<othertest::ProgramCopy> copy;
  if (geteuid() == 0) {
    // Root reads any file, so a copy of the program runs as nobody for this
    // test, with the leak suppressions beside it.
    copy = std::make_unique<othertest::ProgramCopy>(SDDCONV_PATH,
                                                    std::vector<fs::path>{SDD_LSAN_SUPPRESSIONS});
    if (!copy->reason().empty())
      GTEST_SKIP() << "running as root, and the case needs another user: " << copy->reason();
    program = copy->argv();
    suppressions = (copy->dir() / fs::path(SDD_LSAN_SUPPRESSIONS).filename()).string();
  }
  // the path once, then the system's reason
  EXPECT_EQ(ExpectOneErrorLine(f, program, suppressions),
            "sddconv: " + f.string() + ": cannot be read: Permission denied");
  const RunResult missing = Run({"text", "-q", (d / "missing.sdd").string()});
  ExpectCleanExit(missing);
  EXPECT_EQ(Lines(missing.err).size(), 1u) << missing.err;
}

TEST_F(Hostile, CompoundFilesWithoutTheNeededStreams) {
  const fs::path d = Dir("streams");
  const std::map<std::string, Bytes> all = sddtest::LoadCompoundFile(sddtest::CorpusFiles().back());
  auto without = [&](std::initializer_list<const char *> names) {
    std::map<std::string, Bytes> s = all;
    for (const char *n : names) s.erase(n);
    return s;
  };
  sddtest::DocumentInfo locked;
  locked.protection = 1;
  std::map<std::string, Bytes> protectedDoc = all;
  protectedDoc["SfxDocumentInfo"] = sddtest::BuildDocumentInfo(locked);
  const std::string notOurs =
      "not a StarOffice drawing or presentation: another program's compound file";
  const struct {
    std::string name;
    std::map<std::string, Bytes> streams;
    std::string reason;  // empty: any one line
  } cases[] = {
      {"no-streams.sdd", {}, notOurs},
      {"unrelated-stream.sdd", {{"Contents", Bytes(100, 0x41)}}, notOurs},
      // its object description names a presentation: ours, damaged
      {"no-drawing.sdd", without({"StarDrawDocument3"}),
       "damaged compound file (a StarOffice presentation without its drawing stream)"},
      {"no-style-sheets.sdd", without({"SfxStyleSheets"}),
       "lacks the stream \"SfxStyleSheets\" that the filter needs (status 9)"},
      {"no-document-info.sdd", without({"SfxDocumentInfo"}),
       "lacks the stream \"SfxDocumentInfo\" that the filter needs (status 9)"},
      {"empty-streams.sdd",
       {{"StarDrawDocument3", {}}, {"SfxStyleSheets", {}}, {"SfxDocumentInfo", {}}},
       "damaged compound file (the stream \"StarDrawDocument3\" is empty)"},
      {"protected.sdd", protectedDoc, "the document is password-protected (status 11)"},
  };
  for (const auto &c : cases) {
    WriteCompound(d / c.name, c.streams);
    const std::string line = ExpectOneErrorLine(d / c.name);
    if (!c.reason.empty()) {
      EXPECT_EQ(line, "sddconv: " + (d / c.name).string() + ": " + c.reason);
    }
  }
  // Without the optional version list the document still converts.
  WriteCompound(d / "no-version-list.sdd", without({"VersionList"}));
  const RunResult r = Run({"text", "-q", (d / "no-version-list.sdd").string()});
  ExpectCleanExit(r);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(Hostile, SparseFilesOfTwoGibibytes) {
  const fs::path d = Dir("sparse");
  const fs::path zeros = d / "zeros.sdd", grown = d / "grown.sdd";
  WriteAll(zeros, {});
  fs::copy_file(sddtest::CorpusFiles().front(), grown);
  for (const fs::path &p : {zeros, grown})
    if (truncate(p.c_str(), static_cast<off_t>(kSparseSize)) != 0)
      GTEST_SKIP() << "cannot make a sparse file of 2 GiB here";
  ExpectOneErrorLine(zeros);
  // A real document with 2 GiB of zeros behind it: converts or fails with
  // one line, and does not read its way through the zeros.
  ExpectEachConvertsOrFailsCleanly({grown});
}

}  // namespace
