// SPDX-License-Identifier: Apache-2.0
// One run of sddconv over its inputs: the scan, output names, the workers,
// the manifest, signals and the summary.
#pragma once

#include <sddconv/render.h>

#include <string>
#include <vector>

#include "run_options.h"

namespace sddhost {

enum class Command { kText, kJson, kSvg, kInfo, kTrace };

struct Settings : RunSettings {
  Command command = Command::kText;
  std::vector<std::string> extensions;  // --ext
  std::string manifest;                 // --manifest
  bool plain = false;                   // --plain: the filter's plain calls only
  TextOptions text;                     // --no-notes
  SvgOptions svg;                       // --outlines
};

/// Converts what `s` names; returns the exit status.
int RunBatch(const Settings &s);

/// What --help says after the options: names, the scan, exit statuses.
const char *BatchHelpFooter();

}  // namespace sddhost
