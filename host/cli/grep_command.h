// SPDX-License-Identifier: Apache-2.0
// `sddconv grep`: lines of presentations that match a pattern, as
// FILE:SLIDE:LINE:TEXT, with the conventions of grep (-r -i -w -F -e -l -c,
// exit 0 found, 1 none, 2 an error).
#pragma once

#include <string>
#include <vector>

#include "run_options.h"

namespace CLI {
class App;
}

namespace sddhost {

struct GrepSettings : RunSettings {
  std::vector<std::string> patterns;  // -e, or the first operand
  bool ignoreCase = false;            // -i
  bool word = false;                  // -w
  bool fixed = false;                 // -F
  bool filesWithMatches = false;      // -l
  bool count = false;                 // -c
  bool json = false;                  // --json
  bool fold = false;                  // --fold
  bool noNotes = false;               // --no-notes
  std::string color = "auto";         // --color
};

/// Adds the `grep` subcommand to `app`, filling `settings` when it is given.
CLI::App *AddGrepCommand(CLI::App &app, GrepSettings &settings);

/// Searches; the exit status: 0 a line matched, 1 none did, 2 an error (a
/// bad pattern or option, a file that could not be read or converted).
int RunGrep(GrepSettings settings);

}  // namespace sddhost
