// SPDX-License-Identifier: Apache-2.0
#include "run_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>

namespace sddhost {
namespace {

// Binds the shared command-line options to a RunSettings and words what a run tells its user. The
// progress bar and the message about finding nothing go straight to standard error, while the
// summary is returned as a string for the caller to print. SummaryLine takes its total from
// Tally::files, so the tally must be complete before it is called.
constexpr int kBarWidth = 30;

}  // namespace

// CLI11 keeps references to the fields of `s` and fills them when it parses, so `s` must live
// until then.
void AddRunOptions(CLI::App &sub, RunSettings &s) {
  sub.add_flag("-r,--recursive", s.recursive, "descend into subdirectories");
  // The range is checked only for a value that was given: without -j, jobs keeps its 0, while "-j
  // 0" is refused.
  sub.add_option("-j,--jobs", s.jobs, "documents converted at once (default: cores)")
      ->check(CLI::Range(1u, kMaxJobs));
  sub.add_option("--encoding", s.encoding,
                 "text encoding of the documents (an iconv name); default: each document's own");
  sub.add_option("--filter", s.filter,
                 "the filter library (default: beside sddconv, else in its ../lib)");
  sub.add_flag("-q,--quiet", s.quiet, "no progress bar and no summary line");
}

void DrawProgress(size_t done, size_t total) {
  // Multiplying first keeps the fraction: 5 of 20 gives 5 * 30 / 20 = 7 marks. A total of 0 draws
  // a full bar instead of dividing by zero.
  const int filled = total ? static_cast<int>(done * kBarWidth / total) : kBarWidth;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done, total);
  std::fflush(stderr);
}

// What is said when no input was a presentation: the directory operands
// whose subdirectories hold some name them, with the hint; else one line.
void SayNoPresentations(const Inputs &found) {
  for (const auto &[dir, below] : found.below)
    std::fprintf(stderr, "sddconv: %s: no presentations here (%zu in subdirectories: use -r)\n",
                 dir.c_str(), below);
  if (found.below.empty() && found.errors.empty())
    std::fprintf(stderr, "sddconv: no presentations found\n");
}

size_t Tally::files() const {
  size_t n = notStarted;
  for (const size_t c : counts) n += c;
  return n;
}

std::string Counted(size_t n, const char *one, const char *many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string SummaryLine(const Tally &t) {
  std::string line = Counted(t.files(), "file", "files") + ": " +
                     std::to_string(t[Outcome::kConverted]) + " converted, ";
  // Converted and failed are shown even at 0; the other counts appear only when there is something
  // to tell.
  if (const size_t n = t[Outcome::kWarned])
    line += std::to_string(n) + " converted with warnings, ";
  line += std::to_string(t[Outcome::kFailed]) + " failed";
  if (const size_t n = t[Outcome::kSkipped])
    line += ", " + Counted(n, "not a presentation", "not presentations");
  if (const size_t n = t[Outcome::kError]) line += ", " + Counted(n, "error", "errors");
  if (const size_t n = t[Outcome::kDoneBefore]) line += ", " + std::to_string(n) + " done before";
  if (t.notStarted) line += ", " + std::to_string(t.notStarted) + " not started";
  return line;
}

}  // namespace sddhost
