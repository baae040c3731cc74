// SPDX-License-Identifier: Apache-2.0
// sddconv: converts StarOffice Impress presentations to text, JSON, SVG, a
// metadata summary or a trace of the filter's calls.
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "batch.h"
#include "grep_command.h"
#include "html_command.h"

using namespace sddhost;

namespace {

#ifndef SDDCONV_VERSION
// Used only when the build defines no SDDCONV_VERSION of its own, so that the file still compiles.
#define SDDCONV_VERSION "unknown"
#endif

// sddconv's version, the filter it loads by default with its build date, and
// the libgsf it runs with.
int PrintVersion() {
  std::printf("sddconv %s\n", SDDCONV_VERSION);
  std::string error;
  const std::string path = DefaultFilterPath();
  // A null result is not returned on at once: the libgsf version is still printed, and the reason
  // in error is reported after it.
  std::unique_ptr<FilterLibrary> lib = FilterLibrary::Load(path, error);
  if (lib)
    std::printf("filter: %s, built %s\n", path.c_str(), FilterBuildDate(lib->table()).c_str());
  std::printf("libgsf %s\n", LibgsfVersion().c_str());
  // printf may only have filled stdout's buffer, so a full disk or closed pipe can show up as late
  // as the flush. Without this check a lost version text would still exit with success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "sddconv: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitSomeFailed;
  }
  // Comes after the flush, so the versions that could be found are already out when the command
  // fails for want of its filter.
  if (!lib) {
    std::fprintf(stderr, "sddconv: %s\n", error.c_str());
    return kExitSomeFailed;
  }
  return kExitOk;
}

}  // namespace

// Under LeakSanitizer: fontconfig keeps its caches, built when librsvg first
// sets text, until the process ends; they are not leaks of sddconv's.
extern "C" __attribute__((used, visibility("default"))) const char *__lsan_default_suppressions() {
  // The sanitizer matches this pattern against the frames of a leak's stack, module names
  // included, so leaks with no fontconfig frame are still reported.
  return "leak:libfontconfig.so\n";
}

// Registers every subcommand first, then answers --version and misspelt commands, then parses. The
// options' targets and the callbacks refer to locals of this function, so these must outlive
// app.parse.
int main(int argc, char **argv) {
  CLI::App app{
      "sddconv: StarOffice Impress presentations to text, JSON, SVG, PNG, PDF, info or trace, "
      "and the pictures in them"};
  // At least one and at most one subcommand: parsing fails without one, which is why --version
  // alone is answered before it.
  app.require_subcommand(1, 1);
  const char *footer = BatchHelpFooter();
  app.footer(footer);
  // handled before parsing; listed for --help
  app.add_flag("--version")->description("the versions of sddconv, its filter and libgsf");
  // One object serves all the commands of the table below. They can share it because a run accepts
  // a single subcommand, whose callback records which one it was.
  Settings s;
  struct Cmd {
    const char *name;
    Command command;
    const char *help;
  };
  const Cmd cmds[] = {
      {"text", Command::kText, "the text, section by section, notes after their slide"},
      {"json", Command::kJson, "one JSON object per file (JSON Lines for several files)"},
      {"svg", Command::kSvg, "one SVG picture per section, into -o DIR"},
      {"png", Command::kPng, "one PNG picture per section, into -o DIR"},
      {"pdf", Command::kPdf, "one PDF per file, a page per section, into -o FILE or DIR"},
      {"info", Command::kInfo, "the metadata, for a person to read"},
      {"trace", Command::kTrace, "every output-routine call the filter made, one per line"},
      {"images", Command::kImages,
       "each embedded picture once, in its own format (deck.sdd-3-1.png), into -o DIR"},
  };
  for (const Cmd &c : cmds) {
    CLI::App *sub = app.add_subcommand(c.name, c.help);
    sub->footer(footer);
    sub->add_option("files", s.paths, "presentations, directories holding them, or - (stdin)")
        ->required();
    sub->add_option("-o,--output", s.output,
                    "output file, directory (several inputs, svg, or a name ending in /) or - "
                    "for standard output");
    AddRunOptions(*sub, s);
    // The delimiter splits one argument, and allow_extra_args(false) stops the option from taking
    // the words after it. In "--ext sdd,vor talks/" the extensions are sdd and vor, and talks/
    // stays an input.
    sub->add_option("--ext", s.extensions,
                    "extensions a directory scan keeps (sdd,vor,...); default: every file that "
                    "is a compound file")
        ->delimiter(',')
        ->allow_extra_args(false);
    sub->add_option("--manifest", s.manifest,
                    "write one JSON line per input to FILE (with -o DIR: DIR/manifest.jsonl)");
    sub->add_flag("--skip-existing", s.skipExisting,
                  "leave out inputs the manifest lists as done with the same content");
    sub->add_flag("--strict", s.strict,
                  "a document that converts with warnings (damage in its drawing stream, say) "
                  "fails, and nothing of it is written");
    // the pictures come in the extended output only
    if (c.command != Command::kImages)
      sub->add_flag("--plain", s.plain,
                    "the filter's plain output only: no pages, object kinds, notes or fields in "
                    "place (trace then shows the plain calls)");
    if (c.command == Command::kJson)
      sub->add_option_function<std::string>(
             "--keys", [&s](const std::string &keys) { s.tikaKeys = keys == "tika"; },
             "sddconv (default): docs/json.md's form; tika: the content-extraction server's "
             "metadata list")
          ->check(CLI::IsMember({"sddconv", "tika"}));
    if (c.command == Command::kText)
      sub->add_flag(
          "--no-notes", [&s](int64_t) { s.text.notes = false; }, "leave the slides' notes out");
    // The three commands that take --slides, --outlines and the drawing form of --placeholders.
    const bool picture =
        c.command == Command::kSvg || c.command == Command::kPng || c.command == Command::kPdf;
    if (picture) {
      sub->add_flag("--outlines", s.svg.outlines, "draw a grey box around every frame");
      sub->add_option_function<std::string>(
          "--slides",
          [&s](const std::string &text) {
            // A bad list is rethrown as CLI11's ValidationError, a ParseError, so it ends in the
            // catch below as a usage error before any input is opened.
            std::string error;
            std::optional<SlideList> list = ParseSlideList(text, error);
            if (!list) throw CLI::ValidationError(error);
            s.slides = std::move(*list);
          },
          "only these slides, counted from 1: 1,3-5");
    }
    if (c.command == Command::kPng) {
      // The pointer is kept so that --dpi can exclude this option: both set the size of the
      // picture, and giving the two together is a usage error.
      CLI::Option *width =
          sub->add_option("--width", s.png.width, "pixels across (default: 96 dots per inch)")
              ->check(CLI::Range(1u, kMaxPngSide));
      sub->add_option("--dpi", s.png.dpi, "dots per inch of the stored page size")
          ->check(CLI::Range(1.0, 2400.0))
          ->excludes(width);
    }
    if (picture)
      sub->add_flag("--placeholders", s.svg.placeholders,
                    "draw the prompts of empty presentation placeholders in grey");
    // The same flag name as for the picture commands, but bound to the JSON settings. The two
    // conditions must stay disjoint, since CLI11 throws when a subcommand gets one name twice.
    if (c.command == Command::kJson)
      sub->add_flag("--placeholders", s.json.placeholders,
                    "list empty presentation placeholders too (\"Click to add notes\"), marked "
                    "\"placeholder\": true");
    // Runs only for the subcommand given, during app.parse. c is copied, so the callback does not
    // depend on the loop's variable, while s must be the shared object itself.
    sub->callback([&s, c] { s.command = c.command; });
  }
  // html and grep fill settings of their own and set no s.command, so they are told apart after
  // parsing by parsed().
  HtmlSettings html;
  CLI::App *htmlCommand = AddHtmlCommand(app, html);
  htmlCommand->footer(HtmlHelpFooter());
  GrepSettings grep;
  CLI::App *grepCommand = AddGrepCommand(app, grep);
  try {
    // --version alone needs no command
    if (argc == 2 && std::string_view(argv[1]) == "--version") return PrintVersion();
    // a first word that is no option and no command is a command misspelt
    if (argc >= 2 && argv[1][0] != '-') {
      bool known = false;
      std::string names;
      // The empty filter asks for all registered subcommands; without an argument CLI11 would list
      // only those parsed, and nothing is parsed yet.
      for (const CLI::App *sub : app.get_subcommands({})) {
        // Does not stop at a match, as the same loop gathers the names for the message.
        known |= sub->get_name() == argv[1];
        names += (names.empty() ? "" : ", ") + sub->get_name();
      }
      // Only the first word is checked, and only if it does not start with a dash: "sddconv txt
      // a.sdd" ends here, while "sddconv -x" goes on to the parser.
      if (!known) {
        std::fprintf(stderr, "sddconv: unknown command '%s' (the commands: %s; see --help)\n",
                     argv[1], names.c_str());
        return kExitUsage;
      }
    }
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    // CLI11 also throws for --help. exit prints the help or the error and returns 0 for help
    // alone; its other codes are folded into kExitUsage to keep to the documented statuses.
    const int rc = app.exit(e);
    return rc == 0 ? kExitOk : kExitUsage;
  }
  if (htmlCommand->parsed()) return RunHtml(html);
  if (grepCommand->parsed()) return RunGrep(grep);
  // Reached only for a command of the table, as parsing demands one subcommand and the other two
  // have returned, so s.command has been set by its callback.
  return RunBatch(s);
}
