// SPDX-License-Identifier: Apache-2.0
// One run of sddconv over its inputs: the scan, output names, the workers,
// the manifest, signals and the summary.
#pragma once

#include <sddconv/raster.h>
#include <sddconv/render_parts.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_options.h"

namespace sddhost {

enum class Command { kText, kJson, kSvg, kInfo, kTrace, kPng, kPdf, kImages };

/// Slides a picture command draws (--slides "1,3-5"): ranges of section
/// numbers from 1; empty is every one.
struct SlideList {
  std::vector<std::pair<size_t, size_t>> ranges;
  bool has(size_t number) const;
};
/// "1,3-5" as a SlideList, or nullopt with `error` set.
std::optional<SlideList> ParseSlideList(const std::string &text, std::string &error);

struct Settings : RunSettings {
  Command command = Command::kText;
  std::vector<std::string> extensions;  // --ext
  std::string manifest;                 // --manifest
  bool plain = false;                   // --plain: the filter's plain calls only
  bool tikaKeys = false;                // json --keys=tika
  TextOptions text;                     // --no-notes
  SvgOptions svg;                       // --outlines
  PngOptions png;                       // --width, --dpi
  SlideList slides;                     // --slides
  JsonOptions json;                     // --placeholders
  bool strict = false;                  // --strict: a document that warns fails
};

/// Converts what `s` names; returns the exit status.
int RunBatch(const Settings &s);

/// What --help says after the options: names, the scan, exit statuses.
const char *BatchHelpFooter();

}  // namespace sddhost
