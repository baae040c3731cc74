// SPDX-License-Identifier: Apache-2.0
// What the converting commands (text, json, svg, info, trace and html)
// share: their exit statuses, the options every one of them takes, the
// progress bar and the summary line.
#pragma once

#include <sddconv/collection.h>

#include <cstddef>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sddhost {

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
/// Exit status of a run stopped by a signal: 128 + its number.
inline constexpr int kExitSignalBase = 128;

/// The settings of a run over inputs that every converting command has.
struct RunSettings {
  std::vector<std::string> paths;
  std::string output;
  bool recursive = false;
  unsigned jobs = 0;
  std::string encoding;
  std::string filter;
  bool quiet = false;
  bool skipExisting = false;
};

/// Adds -r, -j, --encoding, --filter and -q to `sub`, filling `s`.
void AddRunOptions(CLI::App &sub, RunSettings &s);

/// Redraws the progress bar on standard error: `done` of `total`.
void DrawProgress(size_t done, size_t total);

/// What became of one input, as the summary counts it. kWarned converted, but
/// the document warned of something (damage in its drawing stream, say);
/// kFailed is the document's own failure (damaged, not a presentation,
/// protected); kError a failure of the run's environment (an output that
/// could not be written, a file that could not be read), which
/// --skip-existing always tries again.
enum class Outcome { kConverted, kFailed, kSkipped, kDoneBefore, kError, kWarned };
inline constexpr size_t kOutcomes = 6;

/// The counts of a run, for its summary line.
struct Tally {
  size_t counts[kOutcomes] = {};
  size_t notStarted = 0;
  size_t &operator[](Outcome o) { return counts[static_cast<size_t>(o)]; }
  size_t operator[](Outcome o) const { return counts[static_cast<size_t>(o)]; }
  size_t files() const;
};

/// "17 files: 13 converted, 1 converted with warnings, 1 failed, 2 not
/// presentations, 1 error, 3 not started".
std::string SummaryLine(const Tally &t);
/// "1 file", "3 files": `n` and the word, in the plural when it is not 1.
std::string Counted(size_t n, const char *one, const char *many);

/// Says that no input was a presentation: for each directory operand whose
/// subdirectories hold some, with the hint to use -r; else in one line.
void SayNoPresentations(const Inputs &found);

}  // namespace sddhost
