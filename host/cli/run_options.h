// SPDX-License-Identifier: Apache-2.0
// What the converting commands (text, json, svg, info, trace and html)
// share: their exit statuses, the options every one of them takes, and the
// progress bar.
#pragma once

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

/// Jobs at most, whatever --jobs says: each holds one document in memory.
inline constexpr unsigned kMaxJobs = 256;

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

}  // namespace sddhost
