// SPDX-License-Identifier: Apache-2.0
// One run of a converting command over its inputs: the scan, the plan of its
// outputs, the manifest of the directory, the runner and the summary.
#include "batch.h"

#include <sddconv/collection.h>
#include <sddconv/encoding.h>
#include <sddconv/filter_loader.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "batch_run.h"
#include "stop_signals.h"

namespace sddhost {

bool SlideList::has(size_t number) const {
  if (ranges.empty()) return true;
  for (const auto &[from, to] : ranges)
    if (number >= from && number <= to) return true;
  return false;
}

std::optional<SlideList> ParseSlideList(const std::string &text, std::string &error) {
  SlideList list;
  auto number = [](std::string_view t, size_t &out) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    out = std::stoul(std::string(t));
    return out > 0;
  };
  std::string_view rest = text;
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view item = rest.substr(0, comma);
    const size_t dash = item.find('-');
    size_t from = 0, to = 0;
    const bool ok =
        dash == std::string_view::npos
            ? number(item, from) && (to = from, true)
            : number(item.substr(0, dash), from) && number(item.substr(dash + 1), to) && from <= to;
    if (!ok) {
      error = "--slides: \"" + std::string(item) +
              "\" is not a slide number or range (slides count from 1: 1,3-5)";
      return std::nullopt;
    }
    list.ranges.emplace_back(from, to);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return list;
}

const char *BatchHelpFooter() {
  return R"(Output names (-o DIR): each input keeps its whole name and gets a suffix:
  deck.sdd -> DIR/deck.sdd.json (.txt, .info.txt, .trace.txt), and for svg
  DIR/deck.sdd-1.svg ... DIR/deck.sdd-N.svg, one per section. A file found in
  a directory operand keeps its path below that operand (in/sub/a.sdd ->
  DIR/sub/a.sdd.json); standard input (-) is named "stdin". Two inputs that
  would get one name are refused before anything is converted (exit 2), and
  so are several files into one -o FILE. svg with one single-section input
  and -o FILE.svg (or no -o) writes that one picture; png is named as svg
  (deck.sdd-1.png ...), pdf as json (deck.sdd.pdf, or -o FILE).
  --slides 1,3-5 draws only those slides (svg, png, pdf). images writes each
  picture once into -o DIR, named by the slide it is first shown on and its
  number there, in its own format (deck.sdd-3-1.png, -3-2.jpeg, ...); the
  manifest lists each with slide, format, size and SHA-256.

Directory scans take every regular file, whatever its name; --ext narrows
that by extension. A file that is not a presentation (plain text, a zip, a
PDF, another program's compound file, ...) is listed as skipped with what it
is; named on the command line, it fails.

Manifest: with -o DIR, DIR/manifest.jsonl (or --manifest FILE) keeps one JSON
line per input and command, across runs into that directory: path, size,
sha256, type, command, options, status (converted, failed, skipped, error),
reason, outputs, and the number of warnings of a document that converted
with some. --skip-existing leaves out inputs it lists as done by the same
command and options with the same content (converted with every output
present, failed or skipped).

A document that converts but warns (its drawing stream ends early or is
damaged inside, its document information is cut) is counted apart
("converted with warnings"); with --strict it fails instead, and nothing of
it is written.

Exit status: 0 all converted (with warnings too, unless --strict); 1 some
input failed or a file or directory could not be read or written; 2 usage
error or clashing output names;
130 (143) stopped by SIGINT (SIGTERM) after finishing the documents under way.

Examples:
  sddconv text deck.sdd
  sddconv json -r talks/ -o out/
  sddconv svg deck.sdd -o pages/
  sddconv png --width 400 --slides 1 -r talks/ -o thumbs/
  sddconv pdf deck.sdd -o deck.pdf
  sddconv images -r talks/ -o pictures/
  cat deck.sdd | sddconv json - > deck.json
  sddconv json -r talks/ -o out/ --skip-existing   (go on after Ctrl-C)
  sddconv trace --plain deck.sdd   (the filter's plain calls, without the extended output)
More in sddconv(1).)";
}

int RunBatch(const Settings &s) {
  if (!s.encoding.empty() && !EncodingUsable(s.encoding)) {
    std::fprintf(stderr, "sddconv: unknown encoding \"%s\" (see iconv -l)\n", s.encoding.c_str());
    return kExitUsage;
  }
  if (std::count(s.paths.begin(), s.paths.end(), std::string("-")) > 1) {
    std::fprintf(stderr, "sddconv: standard input (-) can be read once only\n");
    return kExitUsage;
  }
  Inputs found = ExpandInputs(s.paths, {s.recursive, s.extensions});
  std::vector<InputFile> &inputs = found.files;
  Plan plan;
  if (const std::optional<int> status = PlanOutputs(s, s.paths, inputs, plan)) return *status;
  for (const std::string &e : found.errors) std::fprintf(stderr, "sddconv: %s\n", e.c_str());
  if (plan.target == Target::kDirectory)
    if (const size_t n = RemoveStaleTemporaries(s.output))
      std::fprintf(stderr, "sddconv: %s: removed %s left by runs that were killed\n",
                   s.output.c_str(), Counted(n, "temporary file", "temporary files").c_str());
  if (inputs.empty()) {
    SayNoPresentations(found);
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
  const std::string command = CommandName(s.command);
  const std::vector<std::string> options = OutputOptions(s);
  std::vector<Job> jobs(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    jobs[i].input = inputs[i];
    jobs[i].index = i;
    jobs[i].record.path = inputs[i].path;
    jobs[i].record.command = command;
    jobs[i].record.options = options;
  }

  // From here a stop signal ends the run in order: no new input is started,
  // those under way finish, the manifest gets their lines.
  StopSignals signals;
  ManifestWriter manifest;
  if (!plan.manifestPath.empty() && !manifest.open(plan.manifestPath)) {
    std::fprintf(stderr, "sddconv: %s\n", manifest.error().c_str());
    return kExitSomeFailed;
  }
  if (manifest.repairedTornLine())
    std::fprintf(stderr,
                 "sddconv: %s: its last line, cut short by an earlier run, was cut off (that "
                 "input is done again)\n",
                 plan.manifestPath.c_str());
  const std::string outputDir = plan.target == Target::kDirectory ? s.output : std::string();

  // Several inputs on standard output: whose turn it is to write there. The
  // main thread passes it on once a result is out; the runner whose turn
  // it is writes its document as it reads it (after its first 2 MiB), so
  // that a long one does not wait whole in memory.
  std::atomic<size_t> stdoutTurn{0};
  JobRunner runner{s, *lib, plan, manifest.active()};
  if (plan.target == Target::kStdout && plan.several) runner.stdoutTurn = &stdoutTurn;
  const bool bar = plan.several && !s.quiet && isatty(STDERR_FILENO);
  Tally tally;
  // read by the workers' stop check
  std::atomic<bool> writeFailed{false}, noSpace{false};
  // set by the worker that met the full disk, so that the others take no
  // new input while its result waits for those before it
  std::atomic<bool> diskFull{false};
  bool cleared = false;
  std::string pendingLines;
  auto clearBar = [&] {
    if (bar && !cleared) std::fprintf(stderr, "\r\033[K");
    cleared = true;
  };
  auto failOnce = [&](const std::string &message) {
    clearBar();
    std::fprintf(stderr, "sddconv: %s\n", message.c_str());
    writeFailed = true;
  };
  RunHooks hooks;
  hooks.work = [&](size_t i) {
    Job &j = jobs[i];
    if (s.skipExisting && !j.input.standardInput) {
      // resuming: an input the manifest lists as done by this command is
      // left as it is, and so is its line
      if (const ManifestEntry *before = manifest.earlier(j.input.path, command)) {
        uint64_t size = 0;
        std::string hashError;
        ManifestEntry now = j.record;
        if (HashFile(j.input.path, size, now.sha256, hashError, nullptr, Stopped)) now.size = size;
        if (DoneBefore(*before, now, outputDir)) {
          j.outcome = Outcome::kDoneBefore;
          return;
        }
      }
    }
    runner.run(static_cast<uint32_t>(i + 1), j);
    if (j.noSpace) diskFull = true;
    // made here, in parallel; the main thread only writes it
    if (manifest.active()) j.manifestLine = ManifestLine(j.record);
  };
  // images: what the documents held, for the summary
  size_t picturesWritten = 0, picturesLeft = 0, withoutPictures = 0;
  hooks.deliver = [&](size_t i) {
    Job &j = jobs[i];
    Outcome counted = j.outcome;
    if (s.command == Command::kImages &&
        (j.outcome == Outcome::kConverted || j.outcome == Outcome::kWarned)) {
      for (const ManifestPicture &p : j.record.pictures)
        ++(p.output.empty() ? picturesLeft : picturesWritten);
      if (j.record.pictures.empty()) ++withoutPictures;
    }
    if (!j.notes.empty() && !s.quiet &&
        (j.outcome == Outcome::kConverted || j.outcome == Outcome::kWarned)) {
      clearBar();
      // a few lines a document, never a flood
      constexpr size_t kMaxNotesTold = 8;
      for (size_t k = 0; k < j.notes.size() && k < kMaxNotesTold; ++k)
        std::fprintf(stderr, "sddconv: %s: %s\n", j.input.path.c_str(), j.notes[k].c_str());
      if (j.notes.size() > kMaxNotesTold)
        std::fprintf(stderr, "sddconv: %s: and %zu more pictures drawn as their frames\n",
                     j.input.path.c_str(), j.notes.size() - kMaxNotesTold);
    }
    if (!j.stdoutError.empty()) {
      // told as a write of the whole text below would have been
      if (!writeFailed) failOnce(j.stdoutError);
      counted = Outcome::kError;
    } else if (j.outcome == Outcome::kFailed || j.outcome == Outcome::kError) {
      clearBar();
      std::fprintf(stderr, "sddconv: %s: %s\n", j.input.path.c_str(), j.record.reason.c_str());
      // a full disk stops the run as Ctrl-C does, said once
      if (j.noSpace && !noSpace) {
        std::fprintf(stderr, "sddconv: no space left on device: no new input is started\n");
        noSpace = true;
      }
    } else if (!j.text.empty()) {
      // A document whose text could not go out did not convert. Each goes
      // out whole before the next, so a full disk is told at the document
      // it cut, not after the summary.
      if (writeFailed) {
        counted = Outcome::kError;
      } else if (std::fwrite(j.text.data(), 1, j.text.size(), stdout) != j.text.size() ||
                 std::fflush(stdout) != 0) {
        failOnce(std::string("cannot write to standard output: ") + std::strerror(errno));
        counted = Outcome::kError;
      }
    }
    ++tally[counted];
    pendingLines += j.manifestLine;
    j = Job{};  // the result is out; free it
    // the next may write; after a failed write none does
    if (!writeFailed) stdoutTurn.store(i + 1, std::memory_order_release);
  };
  hooks.stop = [&] { return writeFailed || noSpace || diskFull || StopSignals::Received() != 0; };
  hooks.progress = [&](size_t finished) {
    // the lines of every result that went out, in one write
    if (!pendingLines.empty() && !writeFailed && !manifest.appendLines(pendingLines))
      failOnce(manifest.error());
    pendingLines.clear();
    if (bar) DrawProgress(finished, jobs.size());
    cleared = false;
  };
  const unsigned threads = PoolSize(s.jobs, jobs.size());
  const size_t delivered = RunJobs(jobs.size(), threads, hooks);
  if (!writeFailed && std::fflush(stdout) != 0)
    failOnce(std::string("cannot write to standard output: ") + std::strerror(errno));
  if (bar) std::fprintf(stderr, "\r\033[K");
  if (manifest.active() && !manifest.finish()) {
    std::fprintf(stderr, "sddconv: %s\n", manifest.error().c_str());
    writeFailed = true;
  }
  const int signal = StopSignals::Received();
  tally.notStarted = jobs.size() - delivered;
  if (tally[Outcome::kSkipped] == tally.files() && signal == 0) {
    if (!s.quiet && plan.several) std::fprintf(stderr, "sddconv: %s\n", SummaryLine(tally).c_str());
    SayNoPresentations(found);
    return kExitSomeFailed;
  }
  // images says what it found even of one document: one without pictures
  // writes nothing, and that is no failure
  const bool images = s.command == Command::kImages;
  if (((plan.several || images) && !s.quiet) || signal != 0) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string line = SummaryLine(tally);
    if (images) {
      line += "; " + Counted(picturesWritten, "picture", "pictures") + " written";
      if (picturesLeft) line += ", " + std::to_string(picturesLeft) + " not written";
      if (withoutPictures)
        line += ", " + Counted(withoutPictures, "document", "documents") + " without pictures";
    }
    std::fprintf(stderr, "sddconv: %s%s in %.2f s (%s)\n", signal ? "interrupted: " : "",
                 line.c_str(), seconds, Counted(threads, "job", "jobs").c_str());
  }
  if (signal != 0) return kExitSignalBase + signal;
  const bool failed = tally[Outcome::kFailed] != 0 || tally[Outcome::kError] != 0 || writeFailed ||
                      !found.errors.empty();
  return failed ? kExitSomeFailed : kExitOk;
}

}  // namespace sddhost
