// SPDX-License-Identifier: Apache-2.0
#include "batch.h"

#include <fcntl.h>
#include <sddconv/document.h>
#include <sddconv/encoding.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "manifest.h"
#include "output.h"

namespace fs = std::filesystem;

namespace sddhost {
namespace {

// Width of the progress bar in characters.
// Standard input is read whole before it is converted; past this it is refused.
constexpr size_t kMaxStandardInput = size_t{1} << 30;
// Files up to this size are read into memory whole when they are hashed, and
// converted from there; larger ones are hashed as they stream by and
// converted from the disk, so that a long deck (the 10,000-slide one is
// 54 MB) does not sit in memory beside its conversion, once per job.
constexpr uint64_t kMaxReadWhole = uint64_t{8} << 20;

// The signal that asked the run to stop, or 0. Set by the handler only.
std::atomic<int> gStopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnStopSignal(int sig) { gStopSignal.store(sig); }

// SIGINT and SIGTERM stop the run from taking new files; a second one ends
// the process at once (the handler is reset once it has run).
class StopSignals {
 public:
  StopSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~StopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

 private:
  struct sigaction oldInt_ {
  }, oldTerm_{};
};

enum class Target { kStdout, kFile, kDirectory };

// kNotInput: a file of a directory scan that is no compound file; not an
// input at all, so neither counted nor listed.
enum class Outcome { kConverted, kFailed, kSkipped, kDoneBefore, kNotInput };
constexpr size_t kOutcomes = 5;

struct Job {
  InputFile input;
  Outcome outcome = Outcome::kFailed;
  std::string error;
  std::string text;                  // for standard output
  std::vector<std::string> outputs;  // as the manifest names them
  size_t sections = 0;
  std::optional<uint64_t> size;
  std::string sha256;
  std::optional<std::string> bytes;  // the document, when read into memory
  std::string manifestLine;
};

ManifestEntry EntryOf(const Job &j) {
  ManifestEntry e;
  e.path = j.input.path;
  e.size = j.size;
  e.sha256 = j.sha256;
  e.status = j.outcome == Outcome::kConverted ? "converted"
             : j.outcome == Outcome::kSkipped ? "skipped"
                                              : "failed";
  if (j.outcome != Outcome::kConverted) e.reason = j.error;
  e.outputs = j.outputs;
  if (j.outcome == Outcome::kConverted) e.sections = j.sections;
  return e;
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
    case Command::kSvg:
      break;
  }
  return ".svg";
}

// Commands that write one picture per section.
bool PerPage(Command c) { return c == Command::kSvg || c == Command::kPng; }

// The name page `page` (from 1) of an SVG or PNG run gets.
std::string PageSuffix(Command c, size_t page) { return "-" + std::to_string(page) + Suffix(c); }

bool EndsWith(const std::string &name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  std::string ext = name.substr(name.size() - suffix.size());
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == suffix;
}

struct Run {
  const Settings &s;
  const FilterLibrary &lib;
  Target target;
  bool several;
  bool hashInputs;  // for the manifest

  // Where output `name` (relative to the output directory) goes, and the
  // name the manifest gives it.
  std::string diskName(const std::string &name) const {
    return target == Target::kFile ? s.output : (fs::path(s.output) / name).string();
  }
  std::string manifestName(const std::string &name) const {
    return target == Target::kDirectory ? name : s.output;
  }

  ConvertResult convert(Job &job, const ConvertOptions &opts) const {
    ConvertResult r = job.bytes ? ConvertMemory(lib.table(), job.bytes->data(), job.bytes->size(),
                                                job.input.path, opts)
                                : ConvertFile(lib.table(), job.input.path, opts);
    job.bytes.reset();
    // another program's compound file met in a directory is not ours to read
    if (r.kind == ErrorKind::kNotPresentation && job.input.fromScan)
      job.outcome = Outcome::kSkipped;
    return r;
  }

  // Text or JSON into a file, section by section, so memory stays flat
  // however long the document is. May throw (runJob catches).
  void streamToFile(const std::string &outName, ConvertOptions opts, Job &job) const {
    const bool json = s.command == Command::kJson;
    AtomicFileWriter file(diskName(outName));
    std::string piece, jsonHead;
    size_t sections = 0;
    opts.onSection = [&](const Document &doc, Section &&section) {
      piece.clear();
      if (json) {
        if (sections == 0) piece = jsonHead = JsonTextBegin(HeadOf(doc, job), false);
        AppendJsonSection(section, sections, false, piece, s.json);
      } else {
        if (sections != 0) AppendSectionSeparator(piece);
        AppendSectionText(section, piece, s.text);
      }
      ++sections;
      file.write(piece);
    };
    ConvertResult r = convert(job, opts);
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
      file.write(JsonTextEnd(sections, false, r.doc.warnings) + "\n");
    }
    if (!file.commit()) {
      job.error = file.error();
      return;
    }
    job.sections = sections;
    job.outputs.push_back(manifestName(outName));
    job.outcome = Outcome::kConverted;
  }

  // The document without its sections, its text UTF-8: complete once the
  // first section is, because the filter reports the metadata on the first
  // only.
  static Document HeadOf(const Document &doc, const Job &job) {
    Document h;
    h.path = job.input.path;
    h.typeName = doc.typeName;
    h.documentClass = doc.documentClass;
    h.encoding = doc.encoding;
    h.properties = doc.properties;
    h.versions = doc.versions;
    h.extended = doc.extended;
    h.convertHeadText();
    return h;
  }

  // The picture of one page, SVG or PNG.
  std::string pagePicture(const Document &head, const Section &section, size_t page) const {
    return s.command == Command::kPng ? RenderPngPage(head, section, page, s.svg, s.png)
                                      : RenderSvgPage(head, section, page, s.svg);
  }

  // One picture per section (of those --slides names) into the output
  // directory, each written as its section ends; they are renamed into place
  // once the whole document converted, and none is left when it did not.
  // May throw (runJob catches).
  void streamPages(ConvertOptions opts, Job &job) const {
    AtomicFileSet files;
    std::optional<Document> head;
    std::vector<std::string> names;
    size_t sections = 0;
    opts.onSection = [&](const Document &doc, Section &&section) {
      if (!head) head = HeadOf(doc, job);
      const size_t page = ++sections;
      if (!s.slides.has(page)) return;
      names.push_back(OutputName(job.input.relative, PageSuffix(s.command, page)));
      files.add(diskName(names.back()), pagePicture(*head, section, page));
    };
    const ConvertResult r = convert(job, opts);
    if (!r.ok) {
      job.error = r.error;
      return;
    }
    if (names.empty() && sections != 0) {
      job.error = "none of the slides asked for: it has " + std::to_string(sections);
      return;
    }
    if (!files.commit()) {
      job.error = files.error();
      return;
    }
    job.sections = sections;
    for (const std::string &name : names) job.outputs.push_back(manifestName(name));
    job.outcome = Outcome::kConverted;
  }

  // One PDF per document, a page per section (of those --slides names),
  // written to a temporary file as each section ends: memory stays flat
  // however long the deck. May throw (runJob catches).
  void streamPdf(const std::string &outName, ConvertOptions opts, Job &job) const {
    AtomicFileWriter file(diskName(outName));
    std::optional<Document> head;
    std::unique_ptr<PdfWriter> pdf;
    auto start = [&](const Document &doc) {
      head = HeadOf(doc, job);
      pdf = std::make_unique<PdfWriter>(
          *head, [&file](std::string_view bytes) { return file.write(bytes); });
    };
    size_t sections = 0;
    opts.onSection = [&](const Document &doc, Section &&section) {
      if (!pdf) start(doc);
      const size_t page = ++sections;
      if (s.slides.has(page)) pdf->addPage(*head, section, page, s.svg);
    };
    const ConvertResult r = convert(job, opts);
    if (!r.ok) {
      job.error = r.error;
      return;
    }
    if (!pdf) start(r.doc);
    if (pdf->pages() == 0 && sections != 0) {
      job.error = "none of the slides asked for: it has " + std::to_string(sections);
      return;
    }
    try {
      pdf->finish();
    } catch (const std::runtime_error &e) {
      job.error = file.error().empty() ? e.what() : file.error();
      return;
    }
    if (!file.commit()) {
      job.error = file.error();
      return;
    }
    job.sections = sections;
    job.outputs.push_back(manifestName(outName));
    job.outcome = Outcome::kConverted;
  }

  void readStandardInput(Job &job) const {
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;  // a stop signal: this input still finishes
      if (n < 0) {
        job.error = std::string("cannot read standard input: ") + std::strerror(errno);
        return;
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<size_t>(n) > kMaxStandardInput) {
        job.error = "more than 1 GiB on standard input; not read";
        return;
      }
      bytes.append(buf, static_cast<size_t>(n));
    }
    job.size = bytes.size();
    job.sha256 = Sha256(bytes);
    job.bytes = std::move(bytes);
  }

  // Converts one document and renders it. Never throws.
  void runJob(uint32_t serial, Job &job) const {
    try {
      if (job.input.standardInput) {
        readStandardInput(job);
        if (!job.bytes) return;
      } else if (!job.size && hashInputs) {
        // read once, for the hash and the conversion both; a large file is
        // hashed as it streams by and converted from the disk
        uint64_t size = 0;
        std::string hashError, head, bytes;
        if (ReadSmallFile(job.input.path, kMaxReadWhole, bytes)) {
          job.size = bytes.size();
          job.sha256 = Sha256(bytes);
          head = bytes.substr(0, kCompoundFileHead.size());
          job.bytes = std::move(bytes);
        } else if (HashFile(job.input.path, size, job.sha256, hashError, &head)) {
          job.size = size;
        }
        if (job.size) {
          // the scan left the signature to be checked here, in parallel
          if (job.input.fromScan && head != kCompoundFileHead) {
            job.outcome = Outcome::kNotInput;
            return;
          }
        }
      } else if (job.input.fromScan && !StartsLikeCompound(job.input.path)) {
        job.outcome = Outcome::kNotInput;
        return;
      }
      ConvertOptions opts;
      opts.encoding = s.encoding;
      opts.trace = s.command == Command::kTrace;
      opts.serial = serial;
      opts.extended = !s.plain;
      const std::string outName = OutputName(job.input.relative, Suffix(s.command));
      // the content-extraction layout holds the whole text in one string
      if ((s.command == Command::kText || (s.command == Command::kJson && !s.tikaKeys)) &&
          target != Target::kStdout) {
        streamToFile(outName, std::move(opts), job);
        return;
      }
      if (PerPage(s.command) && target == Target::kDirectory) {
        streamPages(std::move(opts), job);
        return;
      }
      if (s.command == Command::kPdf) {
        streamPdf(outName, std::move(opts), job);
        return;
      }
      ConvertResult r = convert(job, opts);
      if (!r.ok) {
        job.error = r.error;
        return;
      }
      std::string out;
      const Document &doc = r.doc;
      job.sections = doc.sections.size();
      switch (s.command) {
        case Command::kText:
          out = RenderText(doc, s.text);
          break;
        case Command::kJson:
          out = s.tikaKeys ? RenderTikaText(doc, target == Target::kStdout && several)
                           : RenderJsonText(doc, target == Target::kStdout && several, s.json);
          out += '\n';
          break;
        case Command::kInfo:
          out = RenderInfo(doc);
          break;
        case Command::kTrace:
          out = RenderTrace(doc);
          break;
        case Command::kSvg:
        case Command::kPng: {
          // one picture into -o FILE: the whole document decides whether it fits
          std::vector<size_t> pages;
          for (size_t i = 0; i < doc.sections.size(); ++i)
            if (s.slides.has(i + 1)) pages.push_back(i);
          if (pages.size() != 1) {
            job.error = std::to_string(pages.size()) + " sections do not go into one " +
                        (s.command == Command::kPng ? "PNG" : "SVG") + " file; give -o a directory";
            return;
          }
          const std::string name =
              OutputName(job.input.relative, PageSuffix(s.command, pages[0] + 1));
          if (!WriteFileAtomically(diskName(name),
                                   pagePicture(doc, doc.sections[pages[0]], pages[0] + 1),
                                   job.error))
            return;
          job.outputs.push_back(manifestName(name));
          job.outcome = Outcome::kConverted;
          return;
        }
        case Command::kPdf:
          return;  // streamed above
      }
      if (target == Target::kStdout) {
        if (several && (s.command == Command::kText || s.command == Command::kTrace))
          out = "==> " + job.input.path + " <==\n" + out;
        if (several && s.command == Command::kInfo) out += "\n";
        job.text = std::move(out);
      } else {
        if (!WriteFileAtomically(diskName(outName), out, job.error)) return;
        job.outputs.push_back(manifestName(outName));
      }
      job.outcome = Outcome::kConverted;
    } catch (const std::exception &e) {
      job.outcome = Outcome::kFailed;
      job.error = std::string("internal error: ") + e.what();
    }
  }
};

// Whether the run that wrote `e` left `job`'s input done: same content, and
// every output still there.
bool DoneBefore(const ManifestEntry &e, const Job &job, const Settings &s, Target target) {
  if (!job.size || !e.size || *e.size != *job.size || e.sha256 != job.sha256) return false;
  if (e.status == "failed" || e.status == "skipped") return true;
  if (e.status != "converted") return false;
  for (const std::string &o : e.outputs) {
    std::error_code ec;
    const fs::path p = target == Target::kDirectory ? fs::path(s.output) / o : fs::path(o);
    if (!fs::is_regular_file(p, ec)) return false;
  }
  return true;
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
  would get one name are refused before anything is converted (exit 2).
  svg with one single-section input and -o FILE.svg writes that file; png is
  named as svg (deck.sdd-1.png ...), pdf as json (deck.sdd.pdf, or -o FILE).
  --slides 1,3-5 draws only those slides (svg, png, pdf).

Directory scans take every regular file that starts with the compound-file
signature, whatever its name (.sdd, .sda, .sdp, .vor, none); --ext narrows
that by extension. A compound file of another program found so is skipped.

Manifest: with -o DIR, DIR/manifest.jsonl (or --manifest FILE) gets one JSON
line per input: path, size, sha256, status (converted, failed, skipped),
reason, outputs. --skip-existing leaves out inputs it already lists with the
same content (converted with every output present, failed or skipped).

Exit status: 0 all converted; 1 some input failed or a file or directory
could not be read or written; 2 usage error or clashing output names;
130 (143) stopped by SIGINT (SIGTERM) after finishing the documents under way.

Examples:
  sddconv text deck.sdd
  sddconv json -r talks/ -o out/
  sddconv svg deck.sdd -o pages/
  sddconv png --width 400 --slides 1 -r talks/ -o thumbs/
  sddconv pdf deck.sdd -o deck.pdf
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
  Inputs found = ExpandInputs(s.paths, {s.recursive, s.extensions, false});
  std::vector<InputFile> &inputs = found.files;
  std::error_code ec;
  bool anyDirectory = false;
  for (const std::string &p : s.paths) anyDirectory |= p != "-" && fs::is_directory(p, ec);
  const bool several = inputs.size() > 1 || anyDirectory;

  Target target = Target::kStdout;
  const bool toDisk = !s.output.empty() && s.output != "-";
  // "-o out/" is a directory even for one input
  const bool namesDirectory = toDisk && (s.output.back() == '/' || fs::is_directory(s.output, ec));
  if (PerPage(s.command)) {
    const char *name = s.command == Command::kPng ? "png" : "svg";
    if (!toDisk) {
      std::fprintf(stderr, "sddconv: %s needs an output directory: -o DIR\n", name);
      return kExitUsage;
    }
    target = !several && EndsWith(s.output, Suffix(s.command)) && !namesDirectory
                 ? Target::kFile
                 : Target::kDirectory;
  } else if (s.command == Command::kPdf && !toDisk) {
    std::fprintf(stderr, "sddconv: pdf needs an output file or directory: -o OUT\n");
    return kExitUsage;
  } else if (toDisk) {
    target = several || namesDirectory ? Target::kDirectory : Target::kFile;
  }
  const std::string manifestPath = !s.manifest.empty() ? s.manifest
                                   : target == Target::kDirectory
                                       ? (fs::path(s.output) / "manifest.jsonl").string()
                                       : std::string();
  if (s.skipExisting && manifestPath.empty()) {
    std::fprintf(stderr, "sddconv: --skip-existing needs a manifest: -o DIR or --manifest FILE\n");
    return kExitUsage;
  }
  if (target == Target::kDirectory) {
    // Files of a scan are not known to be inputs until their signature is
    // read: one of a pair that is not a compound file clashes with nothing.
    std::optional<std::pair<size_t, size_t>> clash;
    while ((clash = FindNameClash(inputs))) {
      const size_t drop =
          inputs[clash->second].fromScan && !StartsLikeCompound(inputs[clash->second].path)
              ? clash->second
          : inputs[clash->first].fromScan && !StartsLikeCompound(inputs[clash->first].path)
              ? clash->first
              : inputs.size();
      if (drop == inputs.size()) break;
      inputs.erase(inputs.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    if (clash) {
      const InputFile &a = inputs[clash->first], &b = inputs[clash->second];
      const std::string name =
          OutputName(a.relative, PerPage(s.command) ? std::string("-N") + Suffix(s.command)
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
    std::string why;
    if (ec) {
      std::fprintf(stderr, "sddconv: cannot make the output directory %s: %s\n", s.output.c_str(),
                   ec.message().c_str());
      return kExitSomeFailed;
    }
    if (!Writable(s.output, why)) {
      std::fprintf(stderr, "sddconv: cannot write into the output directory %s: %s\n",
                   s.output.c_str(), why.c_str());
      return kExitSomeFailed;
    }
  }
  for (const std::string &e : found.errors) std::fprintf(stderr, "sddconv: %s\n", e.c_str());
  if (inputs.empty()) {
    if (found.errors.empty()) std::fprintf(stderr, "sddconv: no presentations found\n");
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

  // Resuming: the inputs the manifest already lists as done keep their
  // lines and are not converted again; every other line of theirs goes.
  // From here a stop signal ends the run in order: the manifest is rewritten
  // whole or not at all, and no new file is started.
  StopSignals signals;
  ManifestWriter manifest;
  if (!manifestPath.empty()) {
    std::vector<ManifestEntry> kept;
    if (s.skipExisting) {
      std::map<std::string, ManifestEntry> before = ReadManifest(manifestPath);
      for (Job &j : jobs) {
        if (gStopSignal.load() != 0) break;  // the lines not looked at stay as they are
        if (j.input.standardInput) {
          before.erase(j.input.path);  // read again: its line is written anew
          continue;
        }
        uint64_t size = 0;
        std::string hashError;
        if (HashFile(j.input.path, size, j.sha256, hashError)) j.size = size;
        const auto it = before.find(j.input.path);
        if (it == before.end()) continue;
        if (DoneBefore(it->second, j, s, target)) {
          j.outcome = Outcome::kDoneBefore;
          kept.push_back(std::move(it->second));
        }
        before.erase(it);
      }
      // lines of inputs this run does not name stay as they were
      for (auto &[path, e] : before) kept.push_back(std::move(e));
    }
    if (!manifest.start(manifestPath, kept)) {
      std::fprintf(stderr, "sddconv: %s\n", manifest.error().c_str());
      return kExitSomeFailed;
    }
  }

  std::vector<char> done(inputs.size(), 0);
  std::mutex mu;
  std::condition_variable cv;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  size_t finished = 0;

  unsigned threads = s.jobs ? s.jobs : std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<size_t>({threads, kMaxJobs, inputs.size()}));
  unsigned running = threads;
  const Run run{s, *lib, target, several, manifest.active()};
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w)
    workers.emplace_back([&] {
      for (size_t i;
           !stop.load() && gStopSignal.load() == 0 && (i = next.fetch_add(1)) < jobs.size();) {
        Job &j = jobs[i];
        if (j.outcome != Outcome::kDoneBefore) {
          run.runJob(static_cast<uint32_t>(i + 1), j);
          // made here, in parallel; the main thread only writes it
          if (manifest.active() && j.outcome != Outcome::kNotInput)
            j.manifestLine = ManifestLine(EntryOf(j));
        }
        std::lock_guard lock(mu);
        done[i] = 1;
        ++finished;
        cv.notify_one();
      }
      std::lock_guard lock(mu);
      --running;
      cv.notify_one();
    });

  const bool bar = several && !s.quiet && isatty(STDERR_FILENO);
  size_t counts[kOutcomes] = {};
  size_t emitted = 0;
  size_t shown = static_cast<size_t>(-1);
  bool writeFailed = false;
  std::string pendingLines;
  auto failOnce = [&](const std::string &message) {
    if (bar) std::fprintf(stderr, "\r\033[K");
    std::fprintf(stderr, "sddconv: %s\n", message.c_str());
    writeFailed = true;
    stop = true;
  };
  while (emitted < jobs.size()) {
    {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return done[emitted] || finished != shown || running == 0; });
      if (!done[emitted] && running == 0) break;  // stopped: the rest never started
    }
    // results leave in input order, so standard output follows the command line
    bool cleared = false;
    for (;;) {
      {
        std::lock_guard g(mu);
        if (emitted == jobs.size() || !done[emitted]) break;
      }
      Job &j = jobs[emitted++];
      ++counts[static_cast<int>(j.outcome)];
      if (j.outcome == Outcome::kFailed) {
        if (bar && !cleared) std::fprintf(stderr, "\r\033[K"), cleared = true;
        std::fprintf(stderr, "sddconv: %s: %s\n", j.input.path.c_str(), j.error.c_str());
      } else if (!j.text.empty() && !writeFailed) {
        if (std::fwrite(j.text.data(), 1, j.text.size(), stdout) != j.text.size())
          failOnce(std::string("cannot write to standard output: ") + std::strerror(errno));
      }
      pendingLines += j.manifestLine;
      j = Job{};  // the result is out; free it
    }
    // the lines of every result that went out, in one write
    if (!pendingLines.empty() && !writeFailed && !manifest.appendLines(pendingLines))
      failOnce(manifest.error());
    pendingLines.clear();
    // Counted after the results went out: jobs that finished meanwhile show
    // too, so the last drawing is always "total/total".
    size_t nowFinished;
    {
      std::lock_guard g(mu);
      nowFinished = finished;
    }
    if (bar && (cleared || nowFinished != shown)) DrawProgress(nowFinished, jobs.size());
    shown = nowFinished;
  }
  for (std::thread &t : workers) t.join();
  if (!writeFailed && std::fflush(stdout) != 0)
    failOnce(std::string("cannot write to standard output: ") + std::strerror(errno));
  if (bar) std::fprintf(stderr, "\r\033[K");
  const int signal = gStopSignal.load();
  const size_t notStarted = jobs.size() - emitted;
  const size_t seen = jobs.size() - counts[static_cast<int>(Outcome::kNotInput)];
  if (seen == 0 && signal == 0) {
    if (found.errors.empty()) std::fprintf(stderr, "sddconv: no presentations found\n");
    return kExitSomeFailed;
  }
  if ((several && !s.quiet) || signal != 0) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string line = std::to_string(seen) +
                       " files: " + std::to_string(counts[static_cast<int>(Outcome::kConverted)]) +
                       " converted, " + std::to_string(counts[static_cast<int>(Outcome::kFailed)]) +
                       " failed";
    if (const size_t n = counts[static_cast<int>(Outcome::kSkipped)])
      line += ", " + std::to_string(n) + " skipped";
    if (const size_t n = counts[static_cast<int>(Outcome::kDoneBefore)])
      line += ", " + std::to_string(n) + " done before";
    if (notStarted) line += ", " + std::to_string(notStarted) + " not started";
    std::fprintf(stderr, "sddconv: %s%s in %.2f s (%u jobs)\n", signal ? "interrupted: " : "",
                 line.c_str(), seconds, threads);
  }
  if (signal != 0) return kExitSignalBase + signal;
  const bool failed =
      counts[static_cast<int>(Outcome::kFailed)] != 0 || writeFailed || !found.errors.empty();
  return failed ? kExitSomeFailed : kExitOk;
}

}  // namespace sddhost
