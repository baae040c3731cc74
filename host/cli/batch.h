// One run of sddconv over its inputs: the scan, output names, the workers,
// the manifest, signals and the summary.
#pragma once

#include <sddconv/render.h>

#include <string>
#include <vector>

namespace sddhost {

enum class Command { kText, kJson, kSvg, kInfo, kTrace };

inline constexpr int kExitOk = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;
/// Exit status of a run stopped by a signal: 128 + its number.
inline constexpr int kExitSignalBase = 128;

/// Jobs at most, whatever --jobs says: each holds one document in memory.
inline constexpr unsigned kMaxJobs = 256;

struct Settings {
  Command command = Command::kText;
  std::vector<std::string> paths;
  std::string output;
  bool recursive = false;
  unsigned jobs = 0;
  std::string encoding;
  std::string filter;
  bool quiet = false;
  std::vector<std::string> extensions;  // --ext
  std::string manifest;                 // --manifest
  bool skipExisting = false;
  bool plain = false;  // --plain: the filter's plain calls only
  TextOptions text;    // --no-notes
  SvgOptions svg;      // --outlines
};

/// Converts what `s` names; returns the exit status.
int RunBatch(const Settings &s);

/// What --help says after the options: names, the scan, exit statuses.
const char *BatchHelpFooter();

}  // namespace sddhost
