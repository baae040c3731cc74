// SPDX-License-Identifier: Apache-2.0
// Running sddconv as another user: the permission cases need one for whom
// the permission bits count, and root is not. The build tree may sit in a
// private directory (a clone in a home folder or under `mktemp -d`, mode
// 700) that the other user cannot enter, so that user runs a copy: the
// program and the libraries beside it (the filter among them) in a fresh
// directory that every user can read, removed with the copy.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace othertest {

/// The user (and group) the copy runs as: nobody.
inline constexpr const char *kNobodyId = "65534";

class ProgramCopy {
 public:
  /// Copies `program` and every lib*.so* beside it (links as links), and
  /// `extra` files, into a fresh directory under the temporary folder.
  explicit ProgramCopy(const std::filesystem::path &program,
                       const std::vector<std::filesystem::path> &extra = {}) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "sddconv-public-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      reason_ = "cannot make a directory in " + fs::temp_directory_path().string();
      return;
    }
    dir_ = tmpl;
    std::error_code ec;
    fs::permissions(dir_,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    std::vector<fs::path> files = {program};
    for (const auto &e : fs::directory_iterator(program.parent_path(), ec)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos)
        files.push_back(e.path());
    }
    files.insert(files.end(), extra.begin(), extra.end());
    for (const fs::path &f : files) {
      fs::copy(f, dir_ / f.filename(), fs::copy_options::copy_symlinks, ec);
      if (ec) {
        reason_ = "cannot copy " + f.string() + ": " + ec.message();
        return;
      }
    }
    program_ = dir_ / program.filename();
    // LD_LIBRARY_PATH comes before the program's own run path (the build
    // tree, which the other user may not reach); setpriv keeps the
    // environment.
    argv_ = {"env",
             "LD_LIBRARY_PATH=" + dir_.string(),
             "setpriv",
             std::string("--reuid=") + kNobodyId,
             std::string("--regid=") + kNobodyId,
             "--clear-groups",
             program_.string()};
    // A parent of the temporary folder the other user cannot enter, or no
    // setpriv: the cases cannot run, and the caller skips them with this.
    std::string probe;
    for (const std::string &a : argv_) probe += Quote(a) + " ";
    probe += "--version 2>&1 >/dev/null";
    FILE *p = popen(probe.c_str(), "r");
    std::string out;
    if (p != nullptr) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    }
    const int st = p != nullptr ? pclose(p) : -1;
    if (st != 0)
      reason_ = "sddconv cannot run as user " + std::string(kNobodyId) + " from " + dir_.string() +
                " (setpriv): " + (out.empty() ? "no message" : out);
  }
  ~ProgramCopy() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ProgramCopy(const ProgramCopy &) = delete;
  ProgramCopy &operator=(const ProgramCopy &) = delete;

  /// Empty when the copy runs as the other user, else why it cannot.
  const std::string &reason() const { return reason_; }
  const std::filesystem::path &dir() const { return dir_; }
  /// The words that run the copy as the other user; the arguments follow.
  const std::vector<std::string> &argv() const { return argv_; }
  /// The same, as one shell command.
  std::string command() const {
    std::string c;
    for (const std::string &a : argv_) c += (c.empty() ? "" : " ") + Quote(a);
    return c;
  }

 private:
  static std::string Quote(const std::string &s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }

  std::filesystem::path dir_, program_;
  std::vector<std::string> argv_;
  std::string reason_;
};

}  // namespace othertest
