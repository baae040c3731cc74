// SPDX-License-Identifier: Apache-2.0
// Where a batch's outputs go: standard output, one file or a directory;
// names that would clash; the output directory made and checked before any
// work; the manifest's place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "batch_run.h"
#include "output.h"

namespace fs = std::filesystem;

namespace sddhost {
namespace {

bool EndsWithNoCase(const std::string &name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  std::string ext = name.substr(name.size() - suffix.size());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == suffix;
}

// Checks that files can be made in `dir`, by making one.
bool Writable(const std::string &dir, std::string &error) {
  const std::string probe =
      (fs::path(dir) / (".sddconv-probe-" + std::to_string(getpid()))).string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

}  // namespace

const char *CommandName(Command c) {
  switch (c) {
    case Command::kText:
      return "text";
    case Command::kJson:
      return "json";
    case Command::kSvg:
      return "svg";
    case Command::kInfo:
      return "info";
    case Command::kTrace:
      return "trace";
    case Command::kPng:
      return "png";
    case Command::kPdf:
      return "pdf";
    case Command::kImages:
      return "images";
  }
  return "text";
}

bool PerPage(Command c) { return c == Command::kSvg || c == Command::kPng; }

bool DrawsPictures(Command c) { return PerPage(c) || c == Command::kPdf; }

std::vector<std::string> OutputOptions(const Settings &s) {
  std::vector<std::string> o;
  if (!s.encoding.empty()) o.push_back("--encoding=" + s.encoding);
  if (s.command == Command::kText && !s.text.notes) o.push_back("--no-notes");
  if (DrawsPictures(s.command) && s.svg.outlines) o.push_back("--outlines");
  if (DrawsPictures(s.command) && !s.slides.ranges.empty()) {
    std::string list;
    for (const auto &[from, to] : s.slides.ranges)
      list += (list.empty() ? "" : ",") + std::to_string(from) +
              (to != from ? "-" + std::to_string(to) : std::string());
    o.push_back("--slides=" + list);
  }
  if (s.command == Command::kPng && s.png.width)
    o.push_back("--width=" + std::to_string(s.png.width));
  if (s.command == Command::kPng && s.png.dpi > 0) {
    char dpi[32];
    std::snprintf(dpi, sizeof dpi, "--dpi=%g", s.png.dpi);
    o.push_back(dpi);
  }
  if (s.command == Command::kJson && s.json.placeholders) o.push_back("--placeholders");
  if (s.command == Command::kJson && s.tikaKeys) o.push_back("--keys=tika");
  if (s.plain) o.push_back("--plain");
  // not the output, but whether there is one: a strict run's failures are
  // not a lenient run's
  if (s.strict) o.push_back("--strict");
  std::sort(o.begin(), o.end());
  return o;
}

const char *Suffix(Command c) {
  switch (c) {
    case Command::kText:
      return ".txt";
    case Command::kJson:
      return ".json";
    case Command::kInfo:
      return ".info.txt";
    case Command::kTrace:
      return ".trace.txt";
    case Command::kPdf:
      return ".pdf";
    case Command::kPng:
      return ".png";
    case Command::kImages:
      return ".FORMAT";  // only named so in messages: each picture has its own
    case Command::kSvg:
      break;
  }
  return ".svg";
}

std::string PageSuffix(Command c, size_t page) { return "-" + std::to_string(page) + Suffix(c); }

std::optional<int> PlanOutputs(const Settings &s, const std::vector<std::string> &operands,
                               std::vector<InputFile> &inputs, Plan &plan) {
  std::error_code ec;
  bool anyDirectory = false;
  for (const std::string &p : operands) anyDirectory |= p != "-" && fs::is_directory(p, ec);
  plan.several = inputs.size() > 1 || anyDirectory;
  const bool toDisk = !s.output.empty() && s.output != "-";
  // "-o out/" is a directory even for one input
  const bool namesDirectory = toDisk && (s.output.back() == '/' || fs::is_directory(s.output, ec));
  if (toDisk && plan.several && !namesDirectory && !anyDirectory && s.command != Command::kImages) {
    // "-o all.json" for several files: one file cannot take them
    std::fprintf(stderr,
                 "sddconv: -o %s: %zu inputs need an output directory (an existing one, or a name "
                 "ending in /)\n",
                 s.output.c_str(), inputs.size());
    return kExitUsage;
  }
  if (PerPage(s.command)) {
    // one SVG may go to standard output; PNG pictures, being binary, not
    const char *name = CommandName(s.command);
    if (!toDisk && (plan.several || s.command == Command::kPng)) {
      std::fprintf(stderr, "sddconv: %s needs an output directory%s: -o DIR\n", name,
                   s.command == Command::kPng ? "" : " for several inputs");
      return kExitUsage;
    }
    plan.target = !toDisk ? Target::kStdout
                  : !plan.several && EndsWithNoCase(s.output, Suffix(s.command)) && !namesDirectory
                      ? Target::kFile
                      : Target::kDirectory;
  } else if (s.command == Command::kImages) {
    // pictures in their own formats: never standard output, never one file
    if (!toDisk) {
      std::fprintf(stderr, "sddconv: images needs an output directory: -o DIR\n");
      return kExitUsage;
    }
    plan.target = Target::kDirectory;
  } else if (s.command == Command::kPdf && !toDisk) {
    std::fprintf(stderr, "sddconv: pdf needs an output file or directory: -o OUT\n");
    return kExitUsage;
  } else if (toDisk) {
    plan.target = plan.several || namesDirectory ? Target::kDirectory : Target::kFile;
  }
  plan.manifestPath = !s.manifest.empty() ? s.manifest
                      : plan.target == Target::kDirectory
                          ? (fs::path(s.output) / "manifest.jsonl").string()
                          : std::string();
  if (s.skipExisting && plan.manifestPath.empty()) {
    std::fprintf(stderr, "sddconv: --skip-existing needs a manifest: -o DIR or --manifest FILE\n");
    return kExitUsage;
  }
  if (plan.target != Target::kDirectory) return std::nullopt;

  // Files of a scan are not known to be inputs until their signature is
  // read: one of a pair that is not a compound file clashes with nothing.
  std::vector<bool> passedOver(inputs.size(), false);
  std::optional<std::pair<size_t, size_t>> clash;
  while ((clash = FindNameClash(inputs, passedOver))) {
    auto notCompound = [&](size_t i) {
      return inputs[i].fromScan && !StartsLikeCompound(inputs[i].path, true);
    };
    // still an input, listed as skipped: it writes nothing under the name
    if (notCompound(clash->second))
      passedOver[clash->second] = true;
    else if (notCompound(clash->first))
      passedOver[clash->first] = true;
    else
      break;
  }
  if (clash) {
    const InputFile &a = inputs[clash->first], &b = inputs[clash->second];
    const std::string name =
        OutputName(a.relative, s.command == Command::kImages ? std::string("-N-N.FORMAT")
                               : PerPage(s.command)          ? std::string("-N") + Suffix(s.command)
                                                             : std::string(Suffix(s.command)));
    std::fprintf(stderr, "sddconv: %s and %s would both be written to %s; convert them apart\n",
                 a.path.c_str(), b.path.c_str(), (fs::path(s.output) / name).c_str());
    return kExitUsage;
  }
  if (fs::exists(s.output, ec) && !fs::is_directory(s.output, ec)) {
    std::fprintf(stderr, "sddconv: %s is not a directory\n", s.output.c_str());
    return kExitUsage;
  }
  fs::create_directories(s.output, ec);
  if (ec) {
    std::fprintf(stderr, "sddconv: cannot make the output directory %s: %s\n", s.output.c_str(),
                 ec.message().c_str());
    return kExitSomeFailed;
  }
  std::string why;
  if (!Writable(s.output, why)) {
    std::fprintf(stderr, "sddconv: cannot write into the output directory %s: %s\n",
                 s.output.c_str(), why.c_str());
    return kExitSomeFailed;
  }
  return std::nullopt;
}

}  // namespace sddhost
