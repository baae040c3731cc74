// SPDX-License-Identifier: Apache-2.0
#include "run_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace sddhost {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

void AddRunOptions(CLI::App &sub, RunSettings &s) {
  sub.add_flag("-r,--recursive", s.recursive, "descend into subdirectories");
  sub.add_option("-j,--jobs", s.jobs, "documents converted at once (default: cores)")
      ->check(CLI::Range(1u, kMaxJobs));
  sub.add_option("--encoding", s.encoding,
                 "text encoding of the documents (an iconv name); default: each document's own");
  sub.add_option("--filter", s.filter,
                 "the filter library (default: beside sddconv, else in its ../lib)");
  sub.add_flag("-q,--quiet", s.quiet, "no progress bar and no summary line");
}

void DrawProgress(size_t done, size_t total) {
  const int filled = total ? static_cast<int>(done * kBarWidth / total) : kBarWidth;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done, total);
  std::fflush(stderr);
}

}  // namespace sddhost
