// SPDX-License-Identifier: Apache-2.0
// `sddconv html`: a static, browsable catalogue of a collection.
#pragma once

#include "run_options.h"

namespace sddhost {

/// The html command takes the options every converting command has, and no
/// more.
using HtmlSettings = RunSettings;

/// Adds the `html` subcommand to `app`, filling `settings` when it is given.
CLI::App *AddHtmlCommand(CLI::App &app, HtmlSettings &settings);

/// What `sddconv html --help` says after the options.
const char *HtmlHelpFooter();

/// Writes the site; the exit status: 0 all converted, 1 some failed (the
/// site still lists them), 2 a usage error.
int RunHtml(const HtmlSettings &settings);

}  // namespace sddhost
