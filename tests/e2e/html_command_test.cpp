// SPDX-License-Identifier: Apache-2.0
// `sddconv html` as a process: the files of a site, the failed inputs, names
// that are not UTF-8, usage errors, --jobs, a site built again over an older
// one, and Ctrl-C during a build. What the pages do in a browser is tests/browser's part.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "process_support.h"
#include "testing/compound_writer.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace proctest;

bool IsValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80                 ? 1
               : b >= 0xC2 && b <= 0xDF ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Every file below `site`, by its path below it, with its bytes.
std::map<std::string, std::string> Files(const fs::path &site) {
  std::map<std::string, std::string> out;
  for (const auto &e : fs::recursive_directory_iterator(site))
    if (e.is_regular_file()) out[fs::relative(e.path(), site).string()] = Slurp(e.path());
  return out;
}

// The rows of data/catalog.js.
json Rows(const fs::path &site) {
  std::string s = Slurp(site / "data" / "catalog.js");
  const std::string prefix = "window.SDD_CATALOG = ";
  EXPECT_EQ(s.compare(0, prefix.size(), prefix), 0);
  s = s.substr(prefix.size());
  s.resize(s.rfind(';'));
  return json::parse(s)["rows"];
}

class Html : public proctest::DirTest {
 protected:
  Html() : DirTest("sddhtml") {}
  void SetUp() override {
    DirTest::SetUp();
    if (!HasFatalFailure()) fs::create_directories(dir / "in");
  }

  Result Conv(const std::string &args) {
    return proctest::Run(std::string(SDDCONV) + " " + args + " >/dev/null", dir / "stderr.txt");
  }

  /// A deck of `slides` slides (each with its notes page) in in/NAME.
  std::string Deck(const std::string &name, const std::string &title, int slides) {
    json pages = json::array();
    for (int i = 1; i <= slides; ++i) {
      pages.push_back({{"value", 1},
                       {"objects",
                        {{{"kind", 20},
                          {"rect", {1000, 1000, 19000, 5000}},
                          {"layer", 2},
                          {"paragraphs", {"Slide " + std::to_string(i) + " of " + title}}}}}});
      pages.push_back({{"value", 2}, {"objects", json::array()}});
    }
    // dated, so that a PDF made of it twice is the same bytes
    const json d = {
        {"properties",
         {{"title", title},
          {"created", {{"by", "Ann"}, {"date", "1999-03-14"}, {"time", "09:30:00"}}}}},
        {"layers", {{{"id", 1}, {"name", "LAYER_BACKGRNDOBJ"}}, {{"id", 2}, {"name", "L"}}}},
        {"masterPages", {{{"width", 20000}, {"height", 15000}}}},
        {"pages", pages}};
    const fs::path desc = dir / (std::to_string(made++) + ".json");
    std::ofstream(desc) << d.dump();
    const fs::path out = dir / "in" / name;
    const std::string cmd = std::string(SDDMAKE) + " " + Q(desc.string()) + " " + Q(out.string());
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out.string();
  }

  int made = 0;
};

TEST_F(Html, ASiteHasAPagePerDocumentItsPicturesAndItsOwnAssets) {
  Deck("one.sdd", "One", 1);
  Deck("three.sdd", "Three", 3);
  const fs::path site = dir / "site";
  const Result r = Conv("html -q " + Q((dir / "in").string()) + " -o " + Q(site.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> names;
  for (const auto &[name, bytes] : Files(site)) {
    names.push_back(name);
    EXPECT_TRUE(IsValidUtf8(bytes)) << name;
    // nothing comes from the network: no link, script, style or picture
    // outside the site (the SVG namespace name is no load)
    for (const char *remote : {"src=\"http", "href=\"http", "url(http", "src=\"//", "@import"})
      EXPECT_EQ(bytes.find(remote), std::string::npos) << name << ": " << remote;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "assets/app.js", "assets/style.css", "data/catalog.js", "data/search.js",
                "index.html", "one.sdd/index.html", "one.sdd/slide-1.svg", "three.sdd/index.html",
                "three.sdd/slide-1.svg", "three.sdd/slide-2.svg", "three.sdd/slide-3.svg"}));
  const json rows = Rows(site);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "three.sdd");
  EXPECT_EQ(rows[1][1], "three.sdd/index.html");
  EXPECT_EQ(rows[1][3], "Three");
  EXPECT_EQ(rows[1][7], 3);
  EXPECT_EQ(rows[1][9], "ok");
  // the pictures beside the page are sddconv svg's
  const fs::path svgs = dir / "svg";
  ASSERT_EQ(
      Conv("svg -q " + Q((dir / "in" / "three.sdd").string()) + " -o " + Q(svgs.string())).status,
      0);
  EXPECT_EQ(Slurp(site / "three.sdd" / "slide-2.svg"), Slurp(svgs / "three.sdd-2.svg"));
}

TEST_F(Html, FailedInputsAreListedWithTheirReasonAndTheExitStatusSaysSo) {
  const std::string whole = Slurp(Deck("good.sdd", "Good", 2));
  std::ofstream(dir / "in" / "cut.sdd", std::ios::binary) << whole.substr(0, whole.size() / 2);
  // a scan passes over files that are not compound files: name it
  const std::string plain = (dir / "plain.sdd").string();
  std::ofstream(plain) << "just some text, not a compound file\n";
  std::ofstream(dir / "in" / "notes.txt") << "passed over by the scan, and counted\n";
  const std::string missing = (dir / "missing.sdd").string();
  const fs::path site = dir / "site";
  const Result r = Conv("html -q " + Q((dir / "in").string()) + " " + Q(plain) + " " + Q(missing) +
                        " -o " + Q(site.string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "sddconv: " + (dir / "in" / "cut.sdd").string() +
                       ": damaged compound file (cut short or overwritten)\n"
                       "sddconv: " +
                       plain +
                       ": not a compound file\n"
                       "sddconv: " +
                       missing + ": no such file\n");
  const json rows = Rows(site);
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> failed = {
      {"cut.sdd", "damaged compound file (cut short or overwritten)"},
      {"plain.sdd", "not a compound file"},
      {"missing.sdd", "no such file"}};
  for (size_t i = 0; i < failed.size(); ++i) {
    const json &row = rows[i == 0 ? 0 : i + 1];  // the scan's good.sdd is second
    EXPECT_EQ(row[0], failed[i].first);
    EXPECT_EQ(row[1], "");  // no page to link to
    EXPECT_EQ(row[9], "failed");
    EXPECT_EQ(row[10], failed[i].second);
    EXPECT_FALSE(fs::exists(site / failed[i].first));
  }
  EXPECT_EQ(rows[1][0], "good.sdd");
  EXPECT_EQ(rows[1][9], "ok");
  const std::string index = Slurp(site / "index.html");
  EXPECT_NE(index.find("4 documents, 3 failed"), std::string::npos);
  EXPECT_NE(index.find("<td>missing.sdd</td><td>no such file</td>"), std::string::npos);
}

// The same rules as the batch commands: what a scan finds that is no
// presentation is passed over and counted, not failed.
TEST_F(Html, FilesOfAScanThatAreNoPresentationsArePassedOverAndCounted) {
  Deck("good.sdd", "Good", 1);
  std::ofstream(dir / "in" / "notes.sdd") << "plain text\n";
  std::ofstream(dir / "in" / "doc.sdd") << "%PDF-1.4\n";
  std::ofstream(dir / "in" / "odp.sdd", std::ios::binary)
      << std::string("PK\x03\x04\x0A\0\0\0\0\0\0\0\0\0\0\0\0\0\x2F\0\0\0\x2F\0\0\0\x08\0\0\0", 30)
      << "mimetypeapplication/vnd.oasis.opendocument.presentation";
  const std::vector<uint8_t> word(600, 7);
  std::string error;
  ASSERT_TRUE(sddtest::WriteCompoundFile((dir / "in" / "letter.doc").string(),
                                         {{"WordDocument", &word}}, error))
      << error;
  const fs::path site = dir / "site";
  const Result r = Conv("html " + Q((dir / "in").string()) + " -o " + Q(site.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
            "sddconv: 5 files: 1 converted, 0 failed, 4 not presentations");
  const json rows = Rows(site);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "good.sdd");
}

TEST_F(Html, NamesThatAreNotUtf8BecomeValidWithReplacementCharacters) {
  Deck("caf\xE9.sdd", "Menu", 2);
  Deck("caf\xE8.sdd", "", 1);  // the same name once made valid; no title, so
                               // the pictures show the name
  const fs::path site = dir / "site";
  const Result r = Conv("html -q " + Q((dir / "in").string()) + " -o " + Q(site.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  const json rows = Rows(site);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "caf\xEF\xBF\xBD.sdd");
  EXPECT_EQ(rows[1][0], "caf\xEF\xBF\xBD.sdd");
  // \xE8 sorts first and takes the name; the second gets a suffix
  EXPECT_EQ(rows[0][1], "caf%EF%BF%BD.sdd/index.html");
  EXPECT_EQ(rows[1][1], "caf%EF%BF%BD.sdd~2/index.html");
  EXPECT_EQ(rows[1][3], "Menu");
  EXPECT_TRUE(fs::exists(site / "caf\xEF\xBF\xBD.sdd~2" / "slide-2.svg"));
  for (const auto &[name, bytes] : Files(site)) {
    EXPECT_TRUE(IsValidUtf8(name)) << name;
    EXPECT_TRUE(IsValidUtf8(bytes)) << name;
  }
}

TEST_F(Html, UsageErrorsExitWith2AndWriteNothing) {
  const std::string deck = Deck("d.sdd", "D", 1);
  std::ofstream(dir / "file") << "x";
  struct Case {
    std::string args, message;
  };
  const std::vector<Case> cases = {
      {"html " + Q(deck), "--output is required"},
      {"html " + Q(deck) + " -o " + Q((dir / "file").string()), "is not a directory"},
      {"html --jobs 0 " + Q(deck) + " -o " + Q((dir / "s").string()), "jobs"},
      {"html --encoding NO-SUCH-CODE " + Q(deck) + " -o " + Q((dir / "s").string()),
       "unknown encoding"},
      {"html -o " + Q((dir / "s").string()), "files is required"},
      {"html - -o " + Q((dir / "s").string()), "not standard input"},
      {"html --thumbnails gif " + Q(deck) + " -o " + Q((dir / "s").string()), "--thumbnails"},
  };
  for (const Case &c : cases) {
    const Result r = Conv(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "s"));
}

TEST_F(Html, ManyJobsBuildTheSameSiteAsOne) {
  for (int i = 0; i < 24; ++i)
    Deck("d" + std::to_string(100 + i) + ".sdd", "Deck " + std::to_string(i), 1 + i % 4);
  const std::string in = Q((dir / "in").string());
  ASSERT_EQ(Conv("html -q --jobs 1 " + in + " -o " + Q((dir / "a").string())).status, 0);
  ASSERT_EQ(Conv("html -q --jobs 8 " + in + " -o " + Q((dir / "b").string())).status, 0);
  const auto a = Files(dir / "a"), b = Files(dir / "b");
  EXPECT_EQ(a.size(), 5u + 24u + (24u / 4) * (1 + 2 + 3 + 4));
  EXPECT_TRUE(a == b);
}

// The names of the files in `dir`, sorted.
std::vector<std::string> Names(const fs::path &dir) {
  std::vector<std::string> out;
  for (const auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Built again and again into one site, each build with other pictures: the
// page has exactly what was asked (nothing of the build before), links it,
// and the pictures are those `sddconv png --width 240` and `sddconv pdf`
// make of the same input.
TEST_F(Html, ThumbnailsAndPdfsBesideEachPageAreTheCommandsOwn) {
  const std::string deck = Deck("two.sdd", "Two", 2);
  const fs::path site = dir / "site";
  ASSERT_EQ(Conv("png -q --width 240 " + Q(deck) + " -o " + Q((dir / "png").string())).status, 0);
  ASSERT_EQ(Conv("pdf -q " + Q(deck) + " -o " + Q((dir / "two.pdf").string())).status, 0);
  struct Case {
    const char *options;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {"--pdf", {"document.pdf", "index.html", "slide-1.svg", "slide-2.svg"}},
      {"--thumbnails png", {"index.html", "slide-1.png", "slide-2.png"}},
      {"--thumbnails png --pdf --skip-existing",
       {"document.pdf", "entry.json", "index.html", "slide-1.png", "slide-2.png"}},
      {"--thumbnails svg --skip-existing",
       {"entry.json", "index.html", "slide-1.svg", "slide-2.svg"}},
      {"", {"index.html", "slide-1.svg", "slide-2.svg"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.options);
    const Result r = Conv("html -q " + std::string(c.options) + " " + Q((dir / "in").string()) +
                          " -o " + Q(site.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Names(site / "two.sdd"), c.files);
    const bool pdf = std::string(c.options).find("--pdf") != std::string::npos;
    const bool png = std::string(c.options).find("png") != std::string::npos;
    const std::string page = Slurp(site / "two.sdd" / "index.html");
    EXPECT_NE(page.find(png ? "<img src=\"slide-2.png\"" : "<img src=\"slide-2.svg\""),
              std::string::npos);
    EXPECT_EQ(
        page.find("<a class=\"pdf\" href=\"document.pdf\" type=\"application/pdf\">PDF</a>") !=
            std::string::npos,
        pdf);
    EXPECT_EQ(Rows(site)[0][11], pdf ? "two.sdd/document.pdf" : "");
    if (pdf) {
      EXPECT_EQ(Slurp(site / "two.sdd" / "document.pdf"), Slurp(dir / "two.pdf"));
    }
    if (png) {
      for (const char *k : {"1", "2"})
        EXPECT_EQ(Slurp(site / "two.sdd" / ("slide-" + std::string(k) + ".png")),
                  Slurp(dir / "png" / ("two.sdd-" + std::string(k) + ".png")));
    }
  }
}

TEST_F(Html, BuildingAgainOverAnOlderSiteLeavesNoStalePicture) {
  Deck("d.sdd", "Long", 3);
  const fs::path site = dir / "site";
  const std::string args = "html -q " + Q((dir / "in").string()) + " -o " + Q(site.string());
  ASSERT_EQ(Conv(args).status, 0);
  ASSERT_TRUE(fs::exists(site / "d.sdd" / "slide-3.svg"));
  Deck("d.sdd", "Short", 1);
  ASSERT_EQ(Conv(args).status, 0);
  EXPECT_TRUE(fs::exists(site / "d.sdd" / "slide-1.svg"));
  EXPECT_FALSE(fs::exists(site / "d.sdd" / "slide-2.svg"));
  EXPECT_FALSE(fs::exists(site / "d.sdd" / "slide-3.svg"));
  EXPECT_EQ(Rows(site)[0][3], "Short");
}

TEST_F(Html, SkipExistingKeepsThePagesOfUnchangedInputsAndTheirWords) {
  Deck("same.sdd", "Same", 2);
  Deck("changed.sdd", "Before", 1);
  Deck("spoilt.sdd", "Spoilt", 1);
  const fs::path site = dir / "site";
  const std::string args =
      "html -q --skip-existing " + Q((dir / "in").string()) + " -o " + Q(site.string());
  ASSERT_EQ(Conv(args).status, 0);
  ASSERT_TRUE(fs::exists(site / "same.sdd" / "entry.json"));
  // marks on the pages show which were built again
  for (const char *d : {"same.sdd", "changed.sdd", "spoilt.sdd"})
    std::ofstream(site / d / "index.html") << "MARK";
  Deck("changed.sdd", "After", 3);
  std::ofstream(site / "spoilt.sdd" / "entry.json") << "{\"format\": 1, \"cut";
  const Result r = Conv(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Slurp(site / "same.sdd" / "index.html"), "MARK");
  EXPECT_NE(Slurp(site / "changed.sdd" / "index.html"), "MARK");
  EXPECT_NE(Slurp(site / "spoilt.sdd" / "index.html"), "MARK");
  // the catalogue and the search index are those of a build from scratch
  const fs::path fresh = dir / "fresh";
  ASSERT_EQ(Conv("html -q " + Q((dir / "in").string()) + " -o " + Q(fresh.string())).status, 0);
  EXPECT_EQ(Slurp(site / "data" / "catalog.js"), Slurp(fresh / "data" / "catalog.js"));
  EXPECT_EQ(Slurp(site / "data" / "search.js"), Slurp(fresh / "data" / "search.js"));
  EXPECT_EQ(Rows(site)[0][3], "After");
  // without the flag, every page is built again
  ASSERT_EQ(Conv("html -q " + Q((dir / "in").string()) + " -o " + Q(site.string())).status, 0);
  EXPECT_NE(Slurp(site / "same.sdd" / "index.html"), "MARK");
}

TEST_F(Html, DamagedCopiesOfTheCorpusGiveAValidSiteAndOneLineEachThatFails) {
  // every corpus file, each cut short and with bytes overwritten at places
  // spread over it: pages of whatever survives, one line for the rest
  size_t made = 0;
  std::vector<std::string> names;
  for (const fs::path &file : proctest::CorpusFiles(SDD_CORPUS_DIR)) {
    const std::string bytes = Slurp(file);
    for (int k = 1; k <= 6; ++k) {
      std::string copy = bytes;
      if (k % 2) {
        copy.resize(copy.size() * static_cast<size_t>(k) / 7);
      } else {
        for (size_t at = copy.size() * static_cast<size_t>(k) / 8, n = 0;
             n < 64 && at < copy.size(); at += 97, ++n)
          copy[at] = static_cast<char>(copy[at] ^ 0x5A);
      }
      const std::string name = std::to_string(made++) + "-" + file.filename().string();
      std::ofstream(dir / "in" / name, std::ios::binary) << copy;
      names.push_back(name);
    }
  }
  ASSERT_GT(made, 0u);
  const fs::path site = dir / "site";
  const Result r = Conv("html -q --jobs 4 " + Q((dir / "in").string()) + " -o " + Q(site.string()));
  ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
  const json rows = Rows(site);
  ASSERT_EQ(rows.size(), made);
  size_t failed = 0;
  for (const json &row : rows) {
    if (row[9] == "failed") {
      ++failed;
      EXPECT_NE(r.err.find("/" + row[0].get<std::string>() + ": " + row[10].get<std::string>()),
                std::string::npos)
          << row;
      EXPECT_EQ(row[10].get<std::string>().find("internal error"), std::string::npos) << row;
    } else {
      EXPECT_TRUE(fs::exists(site / row[0].get<std::string>() / "index.html")) << row;
    }
  }
  size_t lines = 0;
  for (char c : r.err) lines += c == '\n';
  EXPECT_EQ(lines, failed);
  EXPECT_EQ(r.status, 1);
  // both paths were taken: pages of damaged documents, and failures
  EXPECT_GT(failed, 0u);
  EXPECT_LT(failed, made);
  for (const auto &[name, bytes] : Files(site)) EXPECT_TRUE(IsValidUtf8(bytes)) << name;
}

// Ctrl-C (and SIGTERM) during a build: the document under way finishes,
// none after it starts, and the site is whole with the documents done (its
// index, data and assets written, no temporary left); exit 128 + the signal.
// The second input is a named pipe, so the one job blocks opening it while
// the signal comes.
TEST_F(Html, AStopSignalFinishesThePageUnderWayAndWritesAWholeSite) {
  const std::string a = Deck("a.sdd", "A", 1), c = Deck("c.sdd", "C", 1), e = Deck("e.sdd", "E", 1);
  const fs::path pipe = dir / "pipe.sdd";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const fs::path site = dir / ("site-" + std::to_string(sig));
    const std::string cmd = "exec " + std::string(SDDCONV) + " html --jobs 1 " + Q(a) + " " +
                            Q(pipe.string()) + " " + Q(c) + " " + Q(e) + " -o " + Q(site.string());
    const fs::path err = dir / "stderr.txt";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDERR_FILENO);
      execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
    // the first page is written; the job then waits for the pipe
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(site / "a.sdd" / "index.html") &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, sig);
    // let the job's open of the pipe return, unless the signal already ended it
    int status = -1;
    while (status < 0 && std::chrono::steady_clock::now() < deadline) {
      const int w = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) close(w);
      int st = 0;
      if (waitpid(pid, &st, WNOHANG) == pid) status = WIFEXITED(st) ? WEXITSTATUS(st) : 256;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status < 0) status = proctest::WaitFor(pid, std::chrono::seconds(1));
    EXPECT_EQ(status, 128 + sig);
    const std::string said = Slurp(err);
    const size_t at = said.rfind("sddconv: interrupted");
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_EQ(said.substr(at, said.find(" in ", at) - at),
              "sddconv: interrupted: 4 files: 1 converted, 1 failed, 2 not started")
        << said;
    std::vector<std::string> names;
    for (const auto &[name, bytes] : Files(site)) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.sdd/index.html", "a.sdd/slide-1.svg",
                                               "assets/app.js", "assets/style.css",
                                               "data/catalog.js", "data/search.js", "index.html"}));
    const json rows = Rows(site);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "a.sdd");
    EXPECT_EQ(rows[0][9], "ok");
    EXPECT_EQ(rows[1][0], "pipe.sdd");
    EXPECT_EQ(rows[1][9], "failed");
  }
}

}  // namespace
