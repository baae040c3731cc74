// SPDX-License-Identifier: Apache-2.0
// What the tests that run real processes share: shell quoting, whole files,
// the corpus listing, and running a command for its status and output.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace proctest {

/// `s` as one word for /bin/sh.
inline std::string Q(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// The whole file's bytes; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// The documents (.sdd, .sda) directly in `dir`, in name order.
inline std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path &dir) {
  std::vector<std::filesystem::path> files;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".sdd" || ext == ".sda") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Result {
  int status = -1;
  std::string out, err;
  std::vector<std::string> errLines() const {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
};

/// Runs `cmd` through the shell and collects its standard output. Its
/// standard error goes to `errFile` and is read back into `err`; with no
/// file it is left as the test's own. `status` is the exit status, -1 when
/// the command did not exit.
inline Result Run(const std::string &cmd, const std::filesystem::path &errFile = {}) {
  Result r;
  FILE *p = popen((errFile.empty() ? cmd : cmd + " 2>" + Q(errFile.string())).c_str(), "r");
  if (p == nullptr) return r;
  char buf[65536];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  if (!errFile.empty()) r.err = Slurp(errFile);
  return r;
}

/// Waits for child `pid`, killing it once `timeout` has passed; its exit
/// status, or 128 + the signal that ended it.
inline int WaitFor(pid_t pid, std::chrono::steady_clock::duration timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int st = 0;
  while (waitpid(pid, &st, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

/// A fixture with a fresh directory per test, `dir`, removed with everything
/// in it afterwards; `prefix` starts its name.
class DirTest : public ::testing::Test {
 protected:
  explicit DirTest(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / (prefix_ + "-XXXXXX")).string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }

  std::filesystem::path dir;

 private:
  std::string prefix_;
};

}  // namespace proctest
