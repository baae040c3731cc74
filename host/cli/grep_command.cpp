// SPDX-License-Identifier: Apache-2.0
// `sddconv grep`. Every input is read whole and hashed, so that identical
// documents (the same SHA-256) are searched once and their other paths named
// as copies of the first; documents are searched in parallel, section by
// section as the filter hands them over, and printed in input order. A slide's lines are those of
// its text as `sddconv text` prints it (frames apart by an empty line), its notes' lines counted on
// their own; empty placeholders are no text at all.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "grep_command.h"

#include <pcre2.h>
#include <sddconv/collection.h>
#include <sddconv/document.h>
#include <sddconv/encoding.h>
#include <sddconv/filter_loader.h>
#include <sddconv/fold.h>
#include <sddconv/html.h>
#include <sddconv/render_parts.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "output.h"

namespace sddhost {
namespace {

// grep's exit statuses, which are not the converting commands'.
constexpr int kFound = 0;
constexpr int kNotFound = 1;
constexpr int kError = 2;

// Largest standard input taken: a document is read in memory.
constexpr size_t kMaxStdinBytes = size_t{1} << 30;
// Files up to this size are read whole, hashed and converted from memory
// (one read); larger ones are hashed and converted from the disk.
constexpr uint64_t kMaxReadWhole = uint64_t{8} << 20;

// SGR colours as grep draws them: file name, numbers, separators, the
// notes mark, a match.
constexpr const char *kColourFile = "\033[35m";
constexpr const char *kColourNumber = "\033[32m";
constexpr const char *kColourSeparator = "\033[36m";
constexpr const char *kColourNotes = "\033[33m";
constexpr const char *kColourMatch = "\033[01;31m";
constexpr const char *kColourEnd = "\033[m";

// Escapes every ASCII character of a fixed string that a pattern gives a
// meaning; other code points stand for themselves in UTF mode.
std::string EscapeFixed(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80 && !std::isalnum(b)) out += '\\';
    out += c;
  }
  return out;
}

// Folds the literal characters of a regular expression and leaves its
// escapes alone (\W is not \w, \p{Lu} keeps its name).
std::string FoldPattern(std::string_view p) {
  std::string out;
  for (size_t i = 0; i < p.size();) {
    if (p[i] != '\\' || i + 1 >= p.size()) {
      const Utf8Char d = DecodeUtf8(p, i);
      AppendFolded(d.ok ? d.cp : kReplacementCodePoint, out);
      i += d.size;
      continue;
    }
    const Utf8Char next = DecodeUtf8(p, i + 1);
    size_t end = i + 1 + next.size;
    // \p{..} \x{..} \o{..} \N{..} \g{..} \k{..}: the braces belong to it
    if (end < p.size() && p[end] == '{' && std::strchr("pPxoNgk", p[i + 1]) != nullptr) {
      const size_t close = p.find('}', end);
      end = close == std::string_view::npos ? p.size() : close + 1;
    }
    out.append(p.substr(i, end - i));
    i = end;
  }
  return out;
}

struct Span {
  size_t start, end;  // bytes of the line
};

// The compiled pattern: PCRE2 in UTF mode with Unicode properties (so -i
// and -w know every script), compiled once and shared by the threads; each
// thread brings its own match data.
class Matcher {
 public:
  Matcher(const GrepSettings &s, std::string &error) : fold_(s.fold) {
    std::string alternatives;
    for (size_t i = 0; i < s.patterns.size(); ++i) {
      std::string p = s.fixed ? EscapeFixed(s.fold ? FoldText(s.patterns[i]) : s.patterns[i])
                              : (s.fold ? FoldPattern(s.patterns[i]) : s.patterns[i]);
      if (s.patterns.size() > 1) p = "(?:" + p + ")";
      alternatives += (i ? "|" : "") + p;
    }
    if (s.word) alternatives = "(?<!\\w)(?:" + alternatives + ")(?!\\w)";
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    if (s.ignoreCase || s.fold) options |= PCRE2_CASELESS;
    int code = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(alternatives.data()), alternatives.size(),
                          options, &code, &offset, nullptr);
    if (code_ == nullptr) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(code, message, sizeof message);
      error = std::string(reinterpret_cast<const char *>(message));
      if (!s.fixed && !s.fold && s.patterns.size() == 1)
        error += " at offset " + std::to_string(offset);
      return;
    }
    // the interpreter when the JIT is not there: slower, the same answers
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
  }
  ~Matcher() { pcre2_code_free(code_); }
  Matcher(const Matcher &) = delete;
  Matcher &operator=(const Matcher &) = delete;
  bool ok() const { return code_ != nullptr; }

  /// One thread's state.
  struct Scratch {
    explicit Scratch(const pcre2_code *code)
        : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
    ~Scratch() { pcre2_match_data_free(data); }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    pcre2_match_data *data;
    std::string folded;
    std::vector<uint32_t> offsets;
  };
  std::unique_ptr<Scratch> scratch() const { return std::make_unique<Scratch>(code_); }

  /// The matches in `line` (bytes of the line itself, also when folded);
  /// false with `error` set when the pattern gave up (too much backtracking).
  bool find(std::string_view line, Scratch &sc, std::vector<Span> &spans,
            std::string &error) const {
    spans.clear();
    std::string_view subject = line;
    if (fold_) {
      FoldTextWithOffsets(line, sc.folded, sc.offsets);
      subject = sc.folded;
    }
    for (size_t at = 0; at <= subject.size();) {
      const int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                 subject.size(), at, 0, sc.data, nullptr);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      if (rc < 0) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(rc, message, sizeof message);
        error = std::string("the pattern gave up: ") + reinterpret_cast<const char *>(message);
        return false;
      }
      const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(sc.data);
      const size_t start = ov[0], end = ov[1];
      spans.push_back(fold_
                          ? Span{Original(start, line, sc.offsets), Original(end, line, sc.offsets)}
                          : Span{start, end});
      if (end > start) {
        at = end;
        continue;
      }
      // an empty match: go on from the next code point
      if (start >= subject.size()) break;
      at = start + DecodeUtf8(subject, start).size;
    }
    return true;
  }

 private:
  // Where byte `i` of the folded line falls in the line itself: the start
  // of the code point it came from, or the end of that code point when the
  // match ends inside what one code point folded to ("ß" to "ss").
  static size_t Original(size_t i, std::string_view line, const std::vector<uint32_t> &off) {
    if (i >= off.size()) return line.size();
    if (i == 0 || off[i] != off[i - 1]) return off[i];
    return off[i] + DecodeUtf8(line, off[i]).size;
  }

  pcre2_code *code_ = nullptr;
  bool fold_;
};

struct Hit {
  uint32_t slide = 0;
  uint32_t line = 0;
  bool notes = false;
  std::string text;
  std::vector<Span> spans;
};

// What searching one document gave; shared by the inputs of its content.
struct Result {
  bool done = false;
  bool skipped = false;  // another program's compound file met in a directory
  std::string error;     // why it could not be searched
  std::vector<Hit> hits;
  size_t count = 0;   // matching lines
  std::string first;  // the path its lines are shown under, once delivered
};

struct Job {
  InputFile input;
  std::string bytes;  // the file read whole, until it is searched
  std::string error;  // standard input that could not be read
  std::shared_ptr<Result> result;
};

class Search {
 public:
  Search(const GrepSettings &s, const Matcher &m, const FilterLibrary &lib)
      : s_(s), matcher_(m), lib_(lib) {}

  // Searches one document, from `bytes` when it was read whole; never throws.
  void run(const InputFile &input, const std::string *bytes, uint32_t serial, Result &out) const {
    try {
      std::unique_ptr<Matcher::Scratch> sc = matcher_.scratch();
      ConvertOptions opts;
      opts.encoding = s_.encoding;
      opts.serial = serial;
      size_t index = 0;
      std::string failure;
      std::vector<Span> spans;
      std::string text;
      opts.onSection = [&](const Document &, Section &&section) {
        const uint32_t slide =
            section.slide != 0 ? section.slide : static_cast<uint32_t>(index + 1);
        ++index;
        if (!failure.empty() || (s_.filesWithMatches && out.count != 0)) return;
        text.clear();
        AppendSectionText(section, text, TextOptions{false});
        lines(out, slide, false, text, *sc, spans, failure);
        if (s_.noNotes) return;
        Section notes;
        notes.frames = std::move(section.notes);
        text.clear();
        AppendSectionText(notes, text, TextOptions{false});
        lines(out, slide, true, text, *sc, spans, failure);
      };
      ConvertResult r =
          bytes ? ConvertMemory(lib_.table(), bytes->data(), bytes->size(), input.path, opts)
                : ConvertFile(lib_.table(), input.path, opts);
      if (!r.ok) {
        out.hits.clear();
        out.count = 0;
        if (r.kind == ErrorKind::kNotPresentation && input.fromScan)
          out.skipped = true;
        else
          out.error = r.error;
      } else if (!failure.empty()) {
        out.error = failure;
      }
    } catch (const std::exception &e) {
      out.error = std::string("internal error: ") + e.what();
    }
  }

 private:
  void lines(Result &out, uint32_t slide, bool notes, std::string_view text, Matcher::Scratch &sc,
             std::vector<Span> &spans, std::string &failure) const {
    uint32_t number = 0;
    for (size_t from = 0; from < text.size();) {
      size_t nl = text.find('\n', from);
      if (nl == std::string_view::npos) nl = text.size();
      const std::string_view line = text.substr(from, nl - from);
      from = nl + 1;
      ++number;
      if (!matcher_.find(line, sc, spans, failure)) {
        failure += " (slide " + std::to_string(slide) + ")";
        return;
      }
      if (spans.empty()) continue;
      ++out.count;
      if (s_.filesWithMatches) return;
      if (!s_.count) out.hits.push_back({slide, number, notes, std::string(line), spans});
    }
  }

  const GrepSettings &s_;
  const Matcher &matcher_;
  const FilterLibrary &lib_;
};

class Printer {
 public:
  Printer(const GrepSettings &s, bool colour) : s_(s), colour_(colour) {}

  /// The lines of `r` under `path`, or, when `r` was shown under another
  /// path already, `path` as a copy of it.
  void document(const std::string &path, const Result &r) {
    if (r.skipped) return;
    if (!r.error.empty()) {
      std::fprintf(stderr, "sddconv: %s: %s\n", path.c_str(), r.error.c_str());
      return;
    }
    const bool copy = r.first != path;
    if (s_.json) {
      json(path, r, copy);
      return;
    }
    const std::string sep = paint(kColourSeparator, ":");
    if (s_.filesWithMatches) {
      if (r.count != 0) out_ += paint(kColourFile, path) + "\n";
      return;
    }
    if (s_.count) {
      out_ += paint(kColourFile, path) + sep + std::to_string(r.count) + "\n";
      return;
    }
    if (copy) {
      if (r.count != 0)
        out_ += paint(kColourFile, path) + sep + " the same document as " +
                paint(kColourFile, r.first) + "\n";
      return;
    }
    for (const Hit &h : r.hits) {
      out_ += paint(kColourFile, path) + sep + paint(kColourNumber, std::to_string(h.slide)) + sep;
      if (h.notes) out_ += paint(kColourNotes, "notes") + sep;
      out_ += paint(kColourNumber, std::to_string(h.line)) + sep;
      size_t at = 0;
      for (const Span &sp : h.spans) {
        if (sp.end <= sp.start || sp.start < at) continue;
        out_.append(h.text, at, sp.start - at);
        out_ += paint(kColourMatch, std::string_view(h.text).substr(sp.start, sp.end - sp.start));
        at = sp.end;
      }
      out_.append(h.text, at, std::string::npos);
      out_ += '\n';
    }
  }

  /// Writes what has gathered; false when standard output failed.
  bool flush() {
    const bool ok = out_.empty() || std::fwrite(out_.data(), 1, out_.size(), stdout) == out_.size();
    out_.clear();
    return ok;
  }

 private:
  std::string paint(const char *colour, std::string_view text) const {
    if (!colour_) return std::string(text);
    return std::string(colour) + std::string(text) + kColourEnd;
  }

  static void name(nlohmann::ordered_json &j, const std::string &key, const std::string &path) {
    j[key] = ToValidUtf8(path);
    if (!IsUtf8(path)) j[key + "_bytes"] = HexBytes(path);
  }

  void json(const std::string &path, const Result &r, bool copy) {
    auto emit = [&](const nlohmann::ordered_json &j) {
      out_ += j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    };
    if (s_.filesWithMatches && r.count == 0) return;
    if (s_.filesWithMatches || s_.count || copy) {
      if (copy && !s_.count && r.count == 0) return;
      nlohmann::ordered_json j;
      name(j, "file", path);
      if (s_.count) j["count"] = r.count;
      if (copy) name(j, "same_as", r.first);
      emit(j);
      return;
    }
    for (const Hit &h : r.hits) {
      nlohmann::ordered_json j;
      name(j, "file", path);
      j["slide"] = h.slide;
      j["line"] = h.line;
      j["notes"] = h.notes;
      j["text"] = h.text;
      nlohmann::ordered_json spans = nlohmann::ordered_json::array();
      for (const Span &sp : h.spans)
        spans.push_back({{"start", sp.start},
                         {"end", sp.end},
                         {"match", h.text.substr(sp.start, sp.end - sp.start)}});
      j["matches"] = spans;
      emit(j);
    }
  }

  const GrepSettings &s_;
  bool colour_;
  std::string out_;
};

bool ReadStandardInput(std::string &bytes, std::string &error) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::string("cannot read standard input: ") + std::strerror(errno);
      return false;
    }
    if (bytes.size() + static_cast<size_t>(n) > kMaxStdinBytes) {
      error = "standard input is larger than 1 GiB";
      return false;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

CLI::App *AddGrepCommand(CLI::App &app, GrepSettings &s) {
  CLI::App *sub = app.add_subcommand(
      "grep", "lines of presentations that match a pattern: FILE:SLIDE:LINE:TEXT");
  sub->add_option("args", s.paths,
                  "PATTERN (unless -e gives it), then presentations, directories or - (stdin)");
  sub->add_option("-e,--regexp", s.patterns, "a pattern (again for more: a line matches any)")
      ->allow_extra_args(false);
  sub->add_flag("-r,--recursive", s.recursive, "descend into subdirectories");
  sub->add_flag("-i,--ignore-case", s.ignoreCase, "letters of any case match");
  sub->add_flag("-w,--word-regexp", s.word, "the match must be a whole word");
  sub->add_flag("-F,--fixed-strings", s.fixed, "patterns are strings, not regular expressions");
  CLI::Option *files =
      sub->add_flag("-l,--files-with-matches", s.filesWithMatches, "only the names of files");
  sub->add_flag("-c,--count", s.count, "only a count of matching lines per file")->excludes(files);
  sub->add_flag("--json", s.json, "one JSON object per matching line");
  sub->add_flag(
      "--fold", s.fold,
      "fold accents, case and compatibility forms on both sides (marz finds M\xC3\xA4rz)");
  sub->add_flag("--no-notes", s.noNotes, "leave the slides' notes out of the search");
  sub->add_option("--color,--colour", s.color,
                  "colour the output: auto (a terminal), never, always")
      ->check(CLI::IsMember({"auto", "never", "always"}));
  sub->add_option("-j,--jobs", s.jobs, "documents read at once (default: cores)")
      ->check(CLI::Range(1u, kMaxJobs));
  sub->add_option("--encoding", s.encoding,
                  "text encoding of the documents (an iconv name); default: each document's own");
  sub->add_option("--filter", s.filter,
                  "the filter library (default: beside sddconv, else in its ../lib)");
  sub->footer(R"(Each matching line is printed as FILE:SLIDE:LINE:TEXT, a line of the notes as
FILE:SLIDE:notes:LINE:TEXT; LINE counts the lines of the slide's text (or of
its notes) as `sddconv text` prints it. Empty placeholders are never searched.
Identical documents (the same SHA-256) are read once: their lines are shown
under the first path, and each other path, in its place among the inputs, as
"PATH: the same document as FIRST" (with -l and -c every path gets its line).
A directory contributes its compound files, as for the other commands.

Exit status: 0 a line matched, 1 none matched, 2 an error (a file that could
not be read or converted, a bad pattern), as grep's.

Examples:
  sddconv grep -r -i budget talks/
  sddconv grep -r --fold -w marz talks/      (finds "März", "MARZ", ...)
  sddconv grep -l -e Q1 -e Q2 a.sdd b.sdd
  sddconv grep --json -F "1.2 million" deck.sdd)");
  return sub;
}

int RunGrep(GrepSettings s) {
  if (s.patterns.empty()) {
    if (s.paths.empty()) {
      std::fprintf(stderr, "sddconv grep: a PATTERN and at least one PATH are needed\n");
      return kError;
    }
    s.patterns.push_back(s.paths.front());
    s.paths.erase(s.paths.begin());
  }
  if (s.paths.empty()) {
    std::fprintf(stderr,
                 "sddconv grep: no file or directory to search (give a PATH, or - for standard "
                 "input)\n");
    return kError;
  }
  if (!s.encoding.empty() && !EncodingUsable(s.encoding)) {
    std::fprintf(stderr, "sddconv: unknown encoding \"%s\" (see iconv -l)\n", s.encoding.c_str());
    return kError;
  }
  std::string error;
  const Matcher matcher(s, error);
  if (!matcher.ok()) {
    std::fprintf(stderr, "sddconv grep: bad pattern: %s\n", error.c_str());
    return kError;
  }
  ScanOptions scan;
  scan.recursive = s.recursive;
  Inputs found = ExpandInputs(s.paths, scan);
  // (the scan lists every file; the workers pass over those of a directory
  // that are no compound files, by their first bytes)
  bool failed = !found.errors.empty() || !found.below.empty();
  for (const std::string &e : found.errors) std::fprintf(stderr, "sddconv: %s\n", e.c_str());
  for (const auto &[dir, below] : found.below)
    std::fprintf(stderr, "sddconv: %s: no presentations here (%zu in subdirectories: use -r)\n",
                 dir.c_str(), below);
  std::vector<Job> jobs(found.files.size());
  size_t stdinCount = 0;
  for (size_t i = 0; i < jobs.size(); ++i) {
    jobs[i].input = std::move(found.files[i]);
    if (jobs[i].input.standardInput && stdinCount++ == 0)
      ReadStandardInput(jobs[i].bytes, jobs[i].error);
  }
  if (stdinCount > 1) {
    std::fprintf(stderr, "sddconv grep: standard input (-) can be read once\n");
    return kError;
  }
  std::unique_ptr<FilterLibrary> lib =
      FilterLibrary::Load(s.filter.empty() ? DefaultFilterPath() : s.filter, error);
  if (!lib) {
    std::fprintf(stderr, "sddconv: %s\n", error.c_str());
    return kError;
  }
  const unsigned threads = PoolSize(s.jobs, jobs.size());
  const bool colour =
      s.color == "always" ||
      (s.color == "auto" && isatty(STDOUT_FILENO) &&
       std::string_view(std::getenv("TERM") ? std::getenv("TERM") : "dumb") != "dumb");
  const Search search(s, matcher, *lib);
  Printer printer(s, colour);

  // Each input is read whole and hashed; the first to bring a content
  // searches it, the others of that content wait for its result. The
  // result is shown under the first of them in input order, whichever
  // searched it; the others are named as its copies.
  std::mutex mu;
  std::condition_variable searched;
  std::unordered_map<std::string, std::shared_ptr<Result>> byContent;
  bool matched = false, writeFailed = false;
  RunHooks hooks;
  hooks.work = [&](size_t i) {
    Job &job = jobs[i];
    std::string sha256;
    bool read = job.input.standardInput;
    if (!read) read = ReadSmallFile(job.input.path, kMaxReadWhole, job.bytes);
    if (!read) job.bytes.clear();
    if (read) {
      sha256 = Sha256(job.bytes);
    } else {
      // too large to hold, or not readable: hashed from the disk, or
      // searched on its own so that its conversion says why
      uint64_t size = 0;
      std::string hashError;
      if (!HashFile(job.input.path, size, sha256, hashError)) sha256.clear();
    }
    // a file a directory scan met that is no compound file is no
    // presentation: passed over, as the converting commands do
    const bool compound =
        read ? IsCompoundHead(job.bytes) : StartsLikeCompound(job.input.path, true);
    if (job.input.fromScan && !job.input.standardInput && !compound) {
      job.bytes.clear();
      job.result = std::make_shared<Result>();
      job.result->skipped = true;
      std::lock_guard lock(mu);
      job.result->done = true;
      searched.notify_all();
      return;
    }
    bool mine = true;
    if (job.error.empty() && !sha256.empty()) {
      std::lock_guard lock(mu);
      std::shared_ptr<Result> &r = byContent[sha256];
      mine = r == nullptr;
      if (mine) r = std::make_shared<Result>();
      job.result = r;
    } else {
      job.result = std::make_shared<Result>();
      job.result->error = job.error;
    }
    if (!mine || !job.error.empty()) {
      job.bytes.clear();
      if (job.error.empty()) return;
    } else {
      Result r;
      search.run(job.input, read ? &job.bytes : nullptr, static_cast<uint32_t>(i + 1), r);
      job.bytes.clear();
      job.bytes.shrink_to_fit();
      r.done = true;
      std::lock_guard lock(mu);
      r.first = std::move(job.result->first);
      *job.result = std::move(r);
    }
    std::lock_guard lock(mu);
    job.result->done = true;
    searched.notify_all();
  };
  hooks.deliver = [&](size_t i) {
    Job &job = jobs[i];
    std::shared_ptr<Result> r = job.result;
    {
      std::unique_lock lock(mu);
      if (r->first.empty()) r->first = job.input.path;
      searched.wait(lock, [&] { return r->done; });
    }
    printer.document(job.input.path, *r);
    if (!r->error.empty()) failed = true;
    if (r->error.empty() && r->count != 0) matched = true;
    if (!printer.flush()) writeFailed = true;
    // the lines go once the first path has shown them
    if (r->first == job.input.path && !s.count && !s.filesWithMatches) {
      std::lock_guard lock(mu);
      r->hits.clear();
      r->hits.shrink_to_fit();
    }
    job.result.reset();
  };
  RunJobs(jobs.size(), threads, hooks);
  if (writeFailed || std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "sddconv: cannot write to standard output: %s\n", std::strerror(errno));
    return kError;
  }
  if (failed) return kError;
  return matched ? kFound : kNotFound;
}

}  // namespace sddhost
