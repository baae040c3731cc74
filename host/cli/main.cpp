// sddconv: converts StarOffice Impress presentations to text, JSON, SVG, a
// metadata summary or a trace of the filter's calls.
#include <sddconv/document.h>
#include <sddconv/encoding.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "output.h"

namespace fs = std::filesystem;
using namespace sddhost;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitSomeFailed = 1;
constexpr int kExitUsage = 2;

// Jobs at most, whatever --jobs says: each holds one document in memory.
constexpr unsigned kMaxJobs = 256;
// Width of the progress bar in characters.
constexpr int kBarWidth = 30;

enum class Command { kText, kJson, kSvg, kInfo, kTrace };

struct Settings {
  Command command = Command::kText;
  std::vector<std::string> paths;
  std::string output;
  bool recursive = false;
  unsigned jobs = 0;
  std::string encoding;
  std::string filter;
  bool quiet = false;
};

enum class Target { kStdout, kFile, kDirectory };

struct Job {
  InputFile input;
  bool ok = false;
  std::string error;
  std::string text;  // for standard output
};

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
    case Command::kSvg:
      break;
  }
  return ".svg";
}

// Text or JSON into a file, section by section, so memory stays flat however
// long the document is. Fills job.ok/error; may throw (RunJob catches).
void StreamToFile(const FilterLibrary &lib, const Settings &s, const std::string &fileName,
                  ConvertOptions opts, Job &job) {
  const bool json = s.command == Command::kJson;
  AtomicFileWriter file(fileName);
  std::string piece, jsonHead;
  size_t sections = 0;
  // The JSON head (file, encoding, metadata, versions) is complete once
  // the first section is: the filter reports metadata on the first only.
  auto head = [](const Document &doc) {
    Document h;
    h.path = doc.path;
    h.typeName = doc.typeName;
    h.encoding = doc.encoding;
    h.properties = doc.properties;
    h.versions = doc.versions;
    h.convertText();
    return JsonTextBegin(h, false);
  };
  opts.onSection = [&](const Document &doc, Section &&section) {
    piece.clear();
    if (json) {
      if (sections == 0) piece = jsonHead = head(doc);
      AppendJsonSection(section, sections, false, piece);
    } else {
      if (sections != 0) piece += '\f';
      AppendSectionText(section, piece);
    }
    ++sections;
    file.write(piece);
  };
  ConvertResult r = ConvertFile(lib.table(), job.input.path, opts);
  if (!r.ok) {
    job.error = r.error;
    return;
  }
  if (json) {
    const std::string finalHead = JsonTextBegin(r.doc, false);
    if (sections == 0) {
      file.write(finalHead);
    } else if (finalHead != jsonHead) {
      job.error = "internal error: document information came after the first section";
      return;
    }
    file.write(JsonTextEnd(sections, false) + "\n");
  }
  if (!file.commit()) {
    job.error = file.error();
    return;
  }
  job.ok = true;
}

// Converts one document and renders it; fills job.ok/error/text. Never throws.
void RunJob(const FilterLibrary &lib, const Settings &s, Target target, bool several,
            uint32_t serial, Job &job) {
  try {
    ConvertOptions opts;
    opts.encoding = s.encoding;
    opts.trace = s.command == Command::kTrace;
    opts.serial = serial;
    const std::string fileName =
        target == Target::kFile
            ? s.output
            : (fs::path(s.output) / OutputName(job.input.relative, Suffix(s.command))).string();
    if ((s.command == Command::kText || s.command == Command::kJson) && target != Target::kStdout) {
      StreamToFile(lib, s, fileName, std::move(opts), job);
      return;
    }
    ConvertResult r = ConvertFile(lib.table(), job.input.path, opts);
    if (!r.ok) {
      job.error = r.error;
      return;
    }
    std::string out;
    const Document &doc = r.doc;
    switch (s.command) {
      case Command::kText:
        out = RenderText(doc);
        break;
      case Command::kJson: {
        const bool lines = target == Target::kStdout && several;
        out = RenderJsonText(doc, lines);
        out += '\n';
        break;
      }
      case Command::kInfo:
        out = RenderInfo(doc);
        break;
      case Command::kTrace:
        out = RenderTrace(doc);
        break;
      case Command::kSvg: {
        const std::vector<std::string> pages = RenderSvg(doc);
        for (size_t i = 0; i < pages.size(); ++i) {
          const fs::path name =
              fs::path(s.output) /
              OutputName(job.input.relative, "-" + std::to_string(i + 1) + ".svg");
          if (!WriteFileAtomically(name.string(), pages[i], job.error)) return;
        }
        job.ok = true;
        return;
      }
    }
    if (target == Target::kStdout) {
      if (several && (s.command == Command::kText || s.command == Command::kTrace))
        out = "==> " + job.input.path + " <==\n" + out;
      if (several && s.command == Command::kInfo) out += "\n";
      job.text = std::move(out);
    } else {
      if (!WriteFileAtomically(fileName, out, job.error)) return;
    }
    job.ok = true;
  } catch (const std::exception &e) {
    job.ok = false;
    job.error = std::string("internal error: ") + e.what();
  }
}

void Progress(size_t done, size_t total) {
  const int filled = total ? static_cast<int>(done * kBarWidth / total) : kBarWidth;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.resize(kBarWidth, '.');
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done, total);
  std::fflush(stderr);
}

int Run(const Settings &s) {
  if (!s.encoding.empty() && !EncodingUsable(s.encoding)) {
    std::fprintf(stderr, "sddconv: unknown encoding \"%s\" (see iconv -l)\n", s.encoding.c_str());
    return kExitUsage;
  }
  std::vector<InputFile> inputs = ExpandInputs(s.paths, s.recursive);
  std::error_code ec;
  bool anyDirectory = false;
  for (const std::string &p : s.paths) anyDirectory |= fs::is_directory(p, ec);
  const bool several = inputs.size() > 1 || anyDirectory;

  Target target = Target::kStdout;
  if (s.command == Command::kSvg) {
    if (s.output.empty() || s.output == "-") {
      std::fprintf(stderr, "sddconv: svg needs an output directory: -o DIR\n");
      return kExitUsage;
    }
    target = Target::kDirectory;
  } else if (!s.output.empty() && s.output != "-") {
    target = (several || fs::is_directory(s.output, ec)) ? Target::kDirectory : Target::kFile;
  }
  if (target == Target::kDirectory) {
    if (fs::exists(s.output, ec) && !fs::is_directory(s.output, ec)) {
      std::fprintf(stderr, "sddconv: %s is not a directory\n", s.output.c_str());
      return kExitUsage;
    }
    fs::create_directories(s.output, ec);
  }
  if (inputs.empty()) {
    std::fprintf(stderr, "sddconv: no presentations found\n");
    return kExitSomeFailed;
  }

  std::string loadError;
  const std::string filterPath = s.filter.empty() ? DefaultFilterPath() : s.filter;
  std::unique_ptr<FilterLibrary> lib = FilterLibrary::Load(filterPath, loadError);
  if (!lib) {
    std::fprintf(stderr, "sddconv: %s\n", loadError.c_str());
    return kExitSomeFailed;
  }

  const auto started = std::chrono::steady_clock::now();
  std::vector<Job> jobs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) jobs[i].input = inputs[i];
  std::vector<char> done(inputs.size(), 0);
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<size_t> next{0};
  size_t finished = 0;

  unsigned threads = s.jobs ? s.jobs : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>({threads, kMaxJobs, inputs.size()}));
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
        RunJob(*lib, s, target, several, static_cast<uint32_t>(i + 1), jobs[i]);
        std::lock_guard lock(mu);
        done[i] = 1;
        ++finished;
        cv.notify_one();
      }
    });

  const bool bar = several && !s.quiet && isatty(STDERR_FILENO);
  size_t failed = 0;
  size_t emitted = 0;
  size_t shown = static_cast<size_t>(-1);
  while (emitted < jobs.size()) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return done[emitted] || finished != shown; });
    lock.unlock();
    // results leave in input order, so standard output follows the command line
    bool cleared = false;
    for (;;) {
      {
        std::lock_guard g(mu);
        if (emitted == jobs.size() || !done[emitted]) break;
      }
      Job &j = jobs[emitted++];
      if (!j.ok) {
        ++failed;
        if (bar && !cleared) std::fprintf(stderr, "\r\033[K"), cleared = true;
        std::fprintf(stderr, "sddconv: %s: %s\n", j.input.path.c_str(), j.error.c_str());
      } else if (!j.text.empty()) {
        std::fwrite(j.text.data(), 1, j.text.size(), stdout);
      }
      j = Job{};  // the result is out; free it
    }
    // Counted after the results went out: jobs that finished meanwhile show
    // too, so the last drawing is always "total/total".
    size_t nowFinished;
    {
      std::lock_guard g(mu);
      nowFinished = finished;
    }
    if (bar && (cleared || nowFinished != shown)) Progress(nowFinished, jobs.size());
    shown = nowFinished;
  }
  for (std::thread &t : workers) t.join();
  std::fflush(stdout);
  if (bar) std::fprintf(stderr, "\r\033[K");
  if (several && !s.quiet) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "sddconv: %zu files: %zu converted, %zu failed in %.2f s (%u jobs)\n",
                 jobs.size(), jobs.size() - failed, failed, seconds, threads);
  }
  return failed == 0 ? kExitOk : kExitSomeFailed;
}

#ifndef SDDCONV_VERSION
#define SDDCONV_VERSION "unknown"
#endif

// sddconv's version, the filter it loads by default with its build date, and
// the libgsf it runs with.
int PrintVersion() {
  std::printf("sddconv %s\n", SDDCONV_VERSION);
  std::string error;
  const std::string path = DefaultFilterPath();
  std::unique_ptr<FilterLibrary> lib = FilterLibrary::Load(path, error);
  if (lib)
    std::printf("filter: %s, built %s\n", path.c_str(), FilterBuildDate(lib->table()).c_str());
  std::printf("libgsf %s\n", LibgsfVersion().c_str());
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "sddconv: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitSomeFailed;
  }
  if (!lib) {
    std::fprintf(stderr, "sddconv: %s\n", error.c_str());
    return kExitSomeFailed;
  }
  return kExitOk;
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app{"sddconv: StarOffice Impress presentations to text, JSON, SVG, info or trace"};
  app.require_subcommand(1, 1);
  const char *footer =
      "Examples:\n"
      "  sddconv text deck.sdd                    the text of one presentation\n"
      "  sddconv json -r --jobs 8 decks/ -o out/  a whole tree to JSON, one file each\n"
      "  sddconv svg deck.sdd -o pictures/        one SVG picture per section\n"
      "A directory stands for its files named *.sdd, *.sda or *.sdp (any case);\n"
      "-r descends into its subdirectories. Files named on the command line are\n"
      "converted whatever their names.\n"
      "Exit status: 0 every input converted, 1 an input failed (or none was found,\n"
      "or the filter did not load), 2 usage error. More in sddconv(1).";
  app.footer(footer);
  bool version = false;
  app.add_flag("--version", version, "the versions of sddconv, its filter and libgsf");
  Settings s;
  struct Cmd {
    const char *name;
    Command command;
    const char *help;
  };
  const Cmd cmds[] = {
      {"text", Command::kText, "the text, section by section, a form feed between sections"},
      {"json", Command::kJson, "one JSON object per file (JSON Lines for several files)"},
      {"svg", Command::kSvg, "one SVG picture per section, into -o DIR"},
      {"info", Command::kInfo, "the metadata, for a person to read"},
      {"trace", Command::kTrace, "every output-routine call the filter made, one per line"},
  };
  for (const Cmd &c : cmds) {
    CLI::App *sub = app.add_subcommand(c.name, c.help);
    sub->footer(footer);
    sub->add_option("files", s.paths, "presentations, or directories holding them")->required();
    sub->add_option("-o,--output", s.output,
                    "output file, directory (several inputs, svg) or - for standard output");
    sub->add_flag("-r,--recursive", s.recursive, "descend into subdirectories");
    sub->add_option("-j,--jobs", s.jobs, "documents converted at once (default: cores)")
        ->check(CLI::Range(1u, kMaxJobs));
    sub->add_option("--encoding", s.encoding,
                    "text encoding of the documents (an iconv name); default: each document's own");
    sub->add_option("--filter", s.filter,
                    "the filter library (default: beside sddconv, else in its ../lib)");
    sub->add_flag("-q,--quiet", s.quiet, "no progress bar and no summary line");
    sub->callback([&s, c] { s.command = c.command; });
  }
  try {
    // --version alone needs no command
    if (argc == 2 && std::string_view(argv[1]) == "--version") return PrintVersion();
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int rc = app.exit(e);
    return rc == 0 ? kExitOk : kExitUsage;
  }
  return Run(s);
}
