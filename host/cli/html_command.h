// SPDX-License-Identifier: Apache-2.0
// `sddconv html`: a static, browsable catalogue of a collection.
#pragma once

#include <cstdint>

#include "run_options.h"

namespace sddhost {

/// The html command takes the options every converting command has, and
/// what the pages carry besides their own pictures.
struct HtmlSettings : RunSettings {
  /// --thumbnails png: the strip's pictures drawn as PNG (through the
  /// raster module) instead of the slides' SVG files.
  bool pngThumbnails = false;
  /// --pdf: each document's PDF beside its page, linked from the page and
  /// the catalogue.
  bool pdf = false;
};

/// Pixels across of a PNG thumbnail: twice the strip's 7.5rem (120 CSS
/// pixels), so that it stays sharp on a screen of two pixels a point.
inline constexpr uint32_t kThumbnailWidth = 240;

/// Adds the `html` subcommand to `app`, filling `settings` when it is given.
CLI::App *AddHtmlCommand(CLI::App &app, HtmlSettings &settings);

/// What `sddconv html --help` says after the options.
const char *HtmlHelpFooter();

/// Writes the site; the exit status: 0 all converted, 1 some failed (the
/// site still lists them), 2 a usage error.
int RunHtml(const HtmlSettings &settings);

}  // namespace sddhost
