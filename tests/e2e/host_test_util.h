// SPDX-License-Identifier: Apache-2.0
// Helpers for the host's unit tests: temporary directories and compound
// files written with libgsf.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "testing/compound_writer.h"
#include "testing/test_host.h"

namespace hosttest {

/// A fresh directory, removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "sddhost-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Writes a compound file holding `streams` (top level).
inline void WriteCompound(const std::string &path,
                          const std::map<std::string, sddtest::Bytes> &streams) {
  std::vector<sddtest::NamedStream> named;
  for (const auto &[name, bytes] : streams) named.push_back({name, &bytes});
  std::string error;
  if (!sddtest::WriteCompoundFile(path, named, error))
    throw std::runtime_error("cannot write " + path + ": " + error);
}

/// The whole file's bytes; empty when it cannot be read.
inline std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create " + path);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace hosttest
