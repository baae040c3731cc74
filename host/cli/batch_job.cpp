// SPDX-License-Identifier: Apache-2.0
// One input of a batch: read (and hashed, for the manifest), told apart
// from files that are not presentations, converted and rendered to its
// outputs or to standard output.
#include <fcntl.h>
#include <sddconv/document.h>
#include <sddconv/raster.h>
#include <sddconv/render_parts.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "batch_run.h"
#include "output.h"
#include "stop_signals.h"

namespace fs = std::filesystem;

namespace sddhost {
namespace {

// Standard input is read whole before it is converted; past this it is refused.
constexpr size_t kMaxStandardInput = size_t{1} << 30;
// Files up to this size are read into memory whole (and hashed there when
// the manifest wants it) and converted from there; larger ones are hashed
// as they stream by and converted from the disk, so that a long deck (the
// 10,000-slide one is 54 MB) does not sit in memory beside its conversion,
// once per job.
constexpr uint64_t kMaxReadWhole = uint64_t{8} << 20;

Document HeadOf(const Document &doc, const Job &job) { return DocumentHead(doc, job.input.path); }

// Standard output of one document streamed: this much is held back first,
// so that a document that fails before its output grows past it leaves
// nothing on standard output, as every short one did when it was written
// whole.
constexpr size_t kHoldBack = size_t{2} << 20;

// One document's text or JSON on standard output as its sections come:
// held until kHoldBack bytes have gathered (all of it with `holdAll`) and,
// among several inputs, until its turn (`turn` reaches `index`: every
// input before it is out), then written as it comes.
class StdoutStream {
 public:
  StdoutStream(bool holdAll, const std::atomic<size_t> *turn, size_t index)
      : turn_(turn), index_(index), holdAll_(holdAll) {}

  /// False when standard output could not take it (see error()).
  bool write(std::string_view piece) {
    if (!streaming_) {
      held_ += piece;
      if (holdAll_ || held_.size() < kHoldBack) return true;
      if (turn_ != nullptr && turn_->load(std::memory_order_acquire) != index_) return true;
      streaming_ = true;
      const bool ok = put(held_);
      std::string().swap(held_);
      return ok;
    }
    return put(piece);
  }
  /// What is still held, for the run to write in its turn; empty once the
  /// stream went out itself (then flushed, false when that failed).
  bool finish(std::string &held) {
    if (!streaming_) {
      held = std::move(held_);
      return true;
    }
    if (failed_) return false;
    if (std::fflush(stdout) != 0) return fail();
    return true;
  }
  bool streamed() const { return streaming_; }
  const std::string &error() const { return error_; }
  int errorCode() const { return code_; }

 private:
  bool put(std::string_view bytes) {
    if (failed_) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return fail();
    return true;
  }
  bool fail() {
    code_ = errno;
    error_ = std::string("cannot write to standard output: ") + std::strerror(code_);
    failed_ = true;
    return false;
  }

  std::string held_, error_;
  const std::atomic<size_t> *turn_;
  size_t index_;
  bool holdAll_, streaming_ = false, failed_ = false;
  int code_ = 0;
};

}  // namespace

// Where output `name` (relative to the output directory) goes, and the
// name the manifest gives it.
std::string JobRunner::diskName(const std::string &name) const {
  return plan.target == Target::kFile ? s.output : (fs::path(s.output) / name).string();
}
std::string JobRunner::manifestName(const std::string &name) const {
  return plan.target == Target::kDirectory ? name : s.output;
}

bool JobRunner::writeOutput(Job &job, const std::string &name, const std::string &bytes) const {
  std::string why;
  int code = 0;
  if (!WriteFileAtomically(diskName(name), bytes, why, &code)) {
    error(job, why, code);
    return false;
  }
  job.record.outputs.push_back(manifestName(name));
  return true;
}

void JobRunner::fail(Job &job, std::string reason) const {
  // a file of a scan found to be no presentation stays skipped, and the
  // run's own failure stays one
  if (job.outcome == Outcome::kSkipped || job.outcome == Outcome::kError) return;
  job.outcome = Outcome::kFailed;
  job.record.reason = std::move(reason);
  job.record.outputs.clear();
}

void JobRunner::error(Job &job, std::string reason, int code) const {
  job.outcome = Outcome::kError;
  job.record.reason = std::move(reason);
  job.record.outputs.clear();
  job.noSpace = code == ENOSPC;
}

bool JobRunner::refused(Job &job, const Document &doc) const {
  if (!s.strict || doc.warnings.empty()) return false;
  const size_t n = doc.warnings.size();
  fail(job, Counted(n, "warning", "warnings") + " with --strict: " + doc.warnings.front() +
                (n > 1 ? " (and " + std::to_string(n - 1) + " more)" : ""));
  return true;
}

void JobRunner::converted(Job &job, size_t sections, const Document &doc,
                          const PagePictures *drawn) const {
  job.outcome = doc.warnings.empty() ? Outcome::kConverted : Outcome::kWarned;
  job.record.sections = sections;
  job.record.warnings = doc.warnings.size();
  if (DrawsPictures(s.command) && s.command != Command::kImages)
    job.notes = drawn ? PicturesDrawnAsFrames(doc, *drawn) : PicturesDrawnAsFrames(doc);
}

// Reads what the manifest and the triage need: size and SHA-256 (with the
// document itself when it is small), and the first bytes. False when the
// input is not to be converted: a file of a scan that is no compound file,
// or standard input that could not be read.
bool JobRunner::read(Job &job) const {
  ManifestEntry &rec = job.record;
  std::string head;
  bool haveHead = false;
  if (job.input.standardInput) {
    std::string bytes;
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;  // a stop signal: this input still finishes
      if (n < 0) {
        error(job, std::string("cannot read standard input: ") + std::strerror(errno));
        return false;
      }
      if (n == 0) break;
      if (bytes.size() + static_cast<size_t>(n) > kMaxStandardInput) {
        fail(job, "more than 1 GiB on standard input; not read");
        return false;
      }
      bytes.append(buf, static_cast<size_t>(n));
    }
    rec.size = bytes.size();
    rec.sha256 = Sha256(bytes);
    head = bytes.substr(0, kHeadBytes);
    haveHead = true;
    job.bytes = std::move(bytes);
  } else if (hashInputs) {
    // read once, for the hash and the conversion both; a large file is
    // hashed as it streams by and converted from the disk
    uint64_t size = 0;
    std::string hashError, bytes;
    if (ReadSmallFile(job.input.path, kMaxReadWhole, bytes)) {
      rec.size = bytes.size();
      rec.sha256 = Sha256(bytes);
      head = bytes.substr(0, kHeadBytes);
      haveHead = true;
      job.bytes = std::move(bytes);
    } else if (HashFile(job.input.path, size, rec.sha256, hashError, &head, Stopped)) {
      rec.size = size;
      haveHead = true;
    }
  } else {
    // read once and converted from memory as well: the compound file's
    // reader makes hundreds of small reads and seeks of a file on disk
    std::string bytes;
    if (ReadSmallFile(job.input.path, kMaxReadWhole, bytes)) {
      head = bytes.substr(0, kHeadBytes);
      haveHead = true;
      job.bytes = std::move(bytes);
    } else {
      haveHead = ReadHead(job.input.path, head);
    }
  }
  if (!haveHead) return true;  // the conversion says why it cannot be read
  const Content content = DescribeHead(head);
  rec.type = content.type;
  // Named by the caller, it is converted and fails in the conversion's
  // words; found in a directory, it is listed as what it is.
  if (job.input.fromScan && !content.compound) {
    job.outcome = Outcome::kSkipped;
    rec.reason = content.reason;
    job.bytes.reset();
    return false;
  }
  return true;
}

ConvertResult JobRunner::convert(Job &job, const ConvertOptions &opts,
                                 const TextStream *text) const {
  ConvertResult r = text != nullptr
                        ? (job.bytes ? ConvertMemory(lib.table(), job.bytes->data(),
                                                     job.bytes->size(), job.input.path, opts, *text)
                                     : ConvertFile(lib.table(), job.input.path, opts, *text))
                        : (job.bytes ? ConvertMemory(lib.table(), job.bytes->data(),
                                                     job.bytes->size(), job.input.path, opts)
                                     : ConvertFile(lib.table(), job.input.path, opts));
  // A file that could not be read, or an output that failed while the
  // document was read: the run's failure, not the document's.
  if (r.kind == ErrorKind::kUnreadable || r.kind == ErrorKind::kIo) {
    job.outcome = Outcome::kError;
    job.record.reason = r.error;
    job.noSpace = r.error.find(std::strerror(ENOSPC)) != std::string::npos;
  }
  // another program's compound file met in a directory is not ours to read
  if (r.kind == ErrorKind::kNotPresentation && job.input.fromScan) {
    job.outcome = Outcome::kSkipped;
    job.record.reason = r.error;
  }
  job.bytes.reset();
  return r;
}

// Text or JSON section by section, so memory stays flat however long the
// document is: into a file (written whole or not at all), or onto standard
// output (held back at first, and among several inputs until its turn; see
// StdoutStream). May throw (run catches).
void JobRunner::streamText(const std::string &outName, ConvertOptions opts, Job &job) const {
  const bool json = s.command == Command::kJson;
  const bool toStdout = plan.target == Target::kStdout;
  // several documents on standard output: JSON Lines, or texts under a line
  // naming their file
  const bool lines = toStdout && plan.several;
  std::optional<AtomicFileWriter> file;
  if (!toStdout) file.emplace(diskName(outName));
  // --strict decides at the end whether anything goes out
  StdoutStream out(s.strict, lines ? stdoutTurn : nullptr, job.index);
  if (lines && !json) out.write("==> " + job.input.path + " <==\n");  // held: cannot fail
  // false when standard output failed (a file's failure is told by commit())
  auto put = [&](std::string_view piece) {
    return file ? (file->write(piece), true) : out.write(piece);
  };
  std::string piece, jsonHead;
  size_t sections = 0;
  // text needs no section's frames: its text comes written as it is read;
  // nor the file's class, which it does not show
  TextStream text{s.text, {}, false};
  std::optional<JsonSectionWriter> jsonSections;
  if (json) {
    jsonSections.emplace(lines, s.json);
    opts.onSection = [&](const Document &doc, Section &&section) {
      // the section goes out from the writer's own buffer, not copied
      if (sections == 0 && !put(jsonHead = JsonTextBegin(HeadOf(doc, job), lines)))
        throw std::runtime_error(out.error());  // ends the conversion
      if (!put(jsonSections->write(section, sections++))) throw std::runtime_error(out.error());
    };
  } else {
    text.onText = [&](const Document &, std::string_view sectionText) {
      piece.clear();
      if (sections != 0) AppendSectionSeparator(piece);
      piece.append(sectionText);
      ++sections;
      if (!put(piece)) throw std::runtime_error(out.error());
    };
  }
  ConvertResult r = convert(job, opts, json ? nullptr : &text);
  if (!out.error().empty()) job.stdoutError = out.error();
  if (!r.ok) {
    // what went out stays; the next document's line starts a line of its own
    if (lines && out.streamed() && out.write("\n")) out.finish(job.text);
    return fail(job, r.error);
  }
  if (refused(job, r.doc)) return;  // the temporary file goes with `file`, the held text with `out`
  if (json) {
    const std::string finalHead = JsonTextBegin(r.doc, lines);
    if (sections != 0 && finalHead != jsonHead)
      return fail(job, "internal error: document information came after the first section");
    if ((sections == 0 && !put(finalHead)) ||
        !put(JsonTextEnd(sections, lines, r.doc, s.json) + "\n")) {
      job.stdoutError = out.error();
      return error(job, out.error(), out.errorCode());
    }
  }
  if (file) {
    if (!file->commit()) return error(job, file->error(), file->errorCode());
    job.record.outputs.push_back(manifestName(outName));
  } else if (!out.finish(job.text)) {
    job.stdoutError = out.error();
    return error(job, out.error(), out.errorCode());
  }
  converted(job, sections, r.doc);
}

// The metadata, the sections counted as they go by and not kept. May throw
// (run catches).
void JobRunner::streamInfo(ConvertOptions opts, Job &job) const {
  size_t sections = 0, frames = 0;
  opts.onSection = [&](const Document &, Section &&section) {
    ++sections;
    frames += section.frames.size();
  };
  ConvertResult r = convert(job, opts);
  if (!r.ok) return fail(job, r.error);
  if (refused(job, r.doc)) return;
  std::string out = RenderInfo(r.doc, sections, frames);
  if (plan.target == Target::kStdout) {
    if (plan.several) out += "\n";
    job.text = std::move(out);
  } else if (!writeOutput(job, OutputName(job.input.relative, Suffix(s.command)), out)) {
    return;
  }
  converted(job, sections, r.doc);
}

// The picture of one page, SVG or PNG.
std::string JobRunner::pagePicture(const Document &head, const Section &section, size_t page,
                                   PagePictures &pictures) const {
  return s.command == Command::kPng ? RenderPngPage(head, section, page, s.svg, s.png, pictures)
                                    : RenderSvgPage(head, section, page, s.svg, pictures);
}

// One picture per section (of those --slides names) into the output
// directory, each written as its section ends; they are renamed into place
// once the whole document converted, and none is left when it did not. May
// throw (run catches).
void JobRunner::streamPages(ConvertOptions opts, Job &job) const {
  AtomicFileSet files;
  std::optional<Document> head;
  std::vector<std::string> names;
  PagePictures pictures;  // each converted once for all the pages
  size_t sections = 0;
  opts.onSection = [&](const Document &doc, Section &&section) {
    if (!head) head = HeadOf(doc, job);
    const size_t page = ++sections;
    if (!s.slides.has(page)) return;
    CatchUpPictures(*head, doc);
    names.push_back(OutputName(job.input.relative, PageSuffix(s.command, page)));
    files.add(diskName(names.back()), pagePicture(*head, section, page, pictures));
  };
  const ConvertResult r = convert(job, opts);
  if (!r.ok) return fail(job, r.error);
  if (refused(job, r.doc)) return;
  if (names.empty() && sections != 0)
    return fail(job, "none of the slides asked for: it has " + std::to_string(sections));
  if (!files.commit()) return error(job, files.error(), files.errorCode());
  for (const std::string &name : names) job.record.outputs.push_back(manifestName(name));
  converted(job, sections, r.doc, &pictures);
}

// One PDF per document, a page per section (of those --slides names),
// written to a temporary file as each section ends: memory stays flat
// however long the deck. May throw (run catches).
void JobRunner::streamPdf(const std::string &outName, ConvertOptions opts, Job &job) const {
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
    if (!s.slides.has(page)) return;
    CatchUpPictures(*head, doc);
    pdf->addPage(*head, section, page, s.svg);
  };
  const ConvertResult r = convert(job, opts);
  if (!r.ok) return fail(job, r.error);
  if (refused(job, r.doc)) return;
  if (!pdf) start(r.doc);
  if (pdf->pages() == 0 && sections != 0)
    return fail(job, "none of the slides asked for: it has " + std::to_string(sections));
  try {
    pdf->finish();
  } catch (const std::runtime_error &e) {
    if (file.error().empty()) return fail(job, e.what());
    return error(job, file.error(), file.errorCode());
  }
  if (!file.commit()) return error(job, file.error(), file.errorCode());
  job.record.outputs.push_back(manifestName(outName));
  converted(job, sections, r.doc, &pdf->pictures());
}

// Each picture of the document once, in its own format, beside the others
// of the run; all of a document's or none of them. The sections are not
// kept (only the pictures, which the model caps). May throw (run catches).
void JobRunner::writePictures(ConvertOptions opts, Job &job) const {
  size_t sections = 0;
  opts.onSection = [&sections](const Document &, Section &&) { ++sections; };
  const ConvertResult r = convert(job, opts);
  if (!r.ok) return fail(job, r.error);
  if (refused(job, r.doc)) return;
  AtomicFileSet files;
  for (const PictureFile &f : PictureFiles(r.doc)) {
    const Picture &p = *f.picture;
    ManifestPicture m{{}, f.slide, f.number, p.formatName(), p.bytes.size(), p.sha256, f.left};
    if (f.left.empty()) {
      const std::string name = OutputName(job.input.relative, f.suffix);
      files.add(diskName(name),
                std::string_view(reinterpret_cast<const char *>(p.bytes.data()), p.bytes.size()));
      m.output = manifestName(name);
      job.record.outputs.push_back(m.output);
    }
    job.record.pictures.push_back(std::move(m));
  }
  if (!files.commit()) {
    job.record.pictures.clear();
    return error(job, files.error(), files.errorCode());
  }
  converted(job, sections, r.doc);
}

// A whole converted document into its output, or into job.text for
// standard output.
void JobRunner::render(ConvertResult &r, Job &job) const {
  std::string out;
  const Document &doc = r.doc;
  const bool toStdout = plan.target == Target::kStdout;
  if (refused(job, doc)) return;
  switch (s.command) {
    case Command::kText:
      out = RenderText(doc, s.text);
      break;
    case Command::kJson:
      out = s.tikaKeys ? RenderTikaText(doc, toStdout && plan.several)
                       : RenderJsonText(doc, toStdout && plan.several, s.json);
      out += '\n';
      break;
    case Command::kInfo:
      return;  // streamInfo
    case Command::kTrace:
      out = RenderTrace(doc);
      break;
    case Command::kSvg:
    case Command::kPng: {
      // one picture into -o FILE or standard output: the whole document
      // decides whether it fits
      std::vector<size_t> pages;
      for (size_t i = 0; i < doc.sections.size(); ++i)
        if (s.slides.has(i + 1)) pages.push_back(i);
      if (pages.size() != 1)
        return fail(job, std::to_string(pages.size()) + " sections do not go into one " +
                             (s.command == Command::kPng ? "PNG" : "SVG") +
                             (toStdout ? " picture on standard output" : " file") +
                             "; give -o a directory");
      PagePictures pictures;
      const std::string picture = pagePicture(doc, doc.sections[pages[0]], pages[0] + 1, pictures);
      if (toStdout) {
        job.text = picture;
        return converted(job, doc.sections.size(), doc, &pictures);
      }
      if (!writeOutput(job, OutputName(job.input.relative, PageSuffix(s.command, pages[0] + 1)),
                       picture))
        return;
      return converted(job, doc.sections.size(), doc, &pictures);
    }
    case Command::kPdf:
    case Command::kImages:
      return;  // streamed
  }
  if (toStdout) {
    if (plan.several && (s.command == Command::kText || s.command == Command::kTrace))
      out = "==> " + job.input.path + " <==\n" + out;
    job.text = std::move(out);
  } else if (!writeOutput(job, OutputName(job.input.relative, Suffix(s.command)), out)) {
    return;
  }
  converted(job, doc.sections.size(), doc);
}

void JobRunner::run(uint32_t serial, Job &job) const {
  try {
    if (read(job)) {
      ConvertOptions opts;
      opts.encoding = s.encoding;
      opts.trace = s.command == Command::kTrace;
      opts.serial = serial;
      opts.extended = !s.plain;
      // The content-extraction layout holds the whole text in one string.
      const bool streams =
          s.command == Command::kText || (s.command == Command::kJson && !s.tikaKeys);
      if (streams) {
        streamText(OutputName(job.input.relative, Suffix(s.command)), std::move(opts), job);
      } else if (s.command == Command::kInfo) {
        streamInfo(std::move(opts), job);
      } else if (PerPage(s.command) && plan.target == Target::kDirectory) {
        streamPages(std::move(opts), job);
      } else if (s.command == Command::kImages) {
        opts.extended = true;  // the pictures are extended output
        writePictures(std::move(opts), job);
      } else if (s.command == Command::kPdf) {
        streamPdf(OutputName(job.input.relative, Suffix(s.command)), std::move(opts), job);
      } else {
        ConvertResult r = convert(job, opts);
        if (r.ok)
          render(r, job);
        else
          fail(job, r.error);
      }
    }
  } catch (const std::exception &e) {
    job.outcome = Outcome::kFailed;
    job.record.reason = std::string("internal error: ") + e.what();
    job.record.outputs.clear();
  }
  ManifestEntry &rec = job.record;
  const bool done = job.outcome == Outcome::kConverted || job.outcome == Outcome::kWarned;
  rec.status = done                               ? "converted"
               : job.outcome == Outcome::kSkipped ? "skipped"
               : job.outcome == Outcome::kError   ? "error"
                                                  : "failed";
  if (done) rec.reason.clear();
  if (!done) {
    rec.sections.reset();
    rec.warnings = 0;
    rec.pictures.clear();
  }
}

}  // namespace sddhost
