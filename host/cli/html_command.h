// `sddconv html`: a static, browsable catalogue of a collection.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace sddhost {

struct HtmlSettings {
  std::vector<std::string> paths;
  std::string output;
  bool recursive = false;
  unsigned jobs = 0;
  std::string encoding;
  std::string filter;
  bool quiet = false;
  bool skipExisting = false;
};

/// Adds the `html` subcommand to `app`, filling `settings` when it is given.
CLI::App *AddHtmlCommand(CLI::App &app, HtmlSettings &settings);

/// Writes the site; the exit status: 0 all converted, 1 some failed (the
/// site still lists them), 2 a usage error.
int RunHtml(const HtmlSettings &settings);

}  // namespace sddhost
