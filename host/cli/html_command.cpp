// SPDX-License-Identifier: Apache-2.0
#include "html_command.h"

#include <fcntl.h>
#include <sddconv/collection.h>
#include <sddconv/document.h>
#include <sddconv/encoding.h>
#include <sddconv/filter_loader.h>
#include <sddconv/html.h>
#include <sddconv/raster.h>
#include <sddconv/render_parts.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "output.h"
#include "site.h"
#include "stop_signals.h"

namespace fs = std::filesystem;

namespace sddhost {
namespace {

// The file beside each page that records what it was built from, for
// --skip-existing; written last, so it vouches for a complete page.
constexpr const char *kEntryFile = "entry.json";
// Largest entry file read back; a bigger one is not ours: rebuild.
constexpr uint64_t kMaxEntryBytes = 64u << 20;

struct Job {
  InputFile input;
  std::string name;  // the page's directory below the site
  CatalogEntry entry;
  bool kept = false;     // the page built before was kept
  bool skipped = false;  // a file of a scan that is no presentation
};

// What the pictures beside a page are made as; a page built otherwise is
// built again.
std::string PictureKinds(const HtmlSettings &s) {
  return std::string(s.pngThumbnails ? "png" : "svg") + (s.pdf ? "+pdf" : "");
}

nlohmann::json EntryJson(const HtmlSettings &s, const CatalogEntry &e, const std::string &input,
                         uint64_t size, const std::string &sha256) {
  return {{"format", kSiteFormat},
          {"input", input},
          {"size", size},
          {"sha256", sha256},
          {"pictures", PictureKinds(s)},
          {"kind", e.kind},
          {"title", e.title},
          {"author", e.author},
          {"created", e.created},
          {"modified", e.modified},
          {"slides", e.slides},
          {"words", e.words},
          {"slideWords", e.slideWords},
          {"slideTexts", e.slideTexts}};
}

// The catalogue entry of a page built before from the same input with the
// same content; false when there is none, it is not complete or it differs.
bool ReadEntry(const HtmlSettings &s, const fs::path &dir, const std::string &input, uint64_t size,
               const std::string &sha256, CatalogEntry &out) {
  std::error_code ec;
  std::string text;
  if (!fs::is_regular_file(dir / "index.html", ec) ||
      !ReadSmallFile((dir / kEntryFile).string(), kMaxEntryBytes, text))
    return false;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return false;
  try {
    if (j.at("format").get<int>() != kSiteFormat || j.at("input").get<std::string>() != input ||
        j.at("size").get<uint64_t>() != size || j.at("sha256").get<std::string>() != sha256 ||
        j.at("pictures").get<std::string>() != PictureKinds(s))
      return false;
    CatalogEntry e;
    e.ok = true;
    e.kind = j.at("kind").get<std::string>();
    e.title = j.at("title").get<std::string>();
    e.author = j.at("author").get<std::string>();
    e.created = j.at("created").get<std::string>();
    e.modified = j.at("modified").get<std::string>();
    e.slides = j.at("slides").get<uint64_t>();
    e.words = j.at("words").get<uint64_t>();
    e.slideWords = j.at("slideWords").get<std::vector<std::vector<std::string>>>();
    e.slideTexts = j.at("slideTexts").get<std::vector<std::string>>();
    e.sha256 = sha256;
    if (e.slideWords.size() != e.slides || e.slideTexts.size() != e.slides) return false;
    // the page's PDF must still be there to be linked
    std::error_code ec;
    if (s.pdf && !fs::is_regular_file(dir / kPagePdf, ec)) return false;
    out = std::move(e);
    return true;
  } catch (const nlohmann::json::exception &) {
    return false;  // not ours, or damaged: build the page again
  }
}

// Pictures of an earlier build the page no longer has: slides past the
// document's end (a longer earlier version), thumbnails of the other kind,
// and a PDF not made this time.
void RemoveStalePictures(const HtmlSettings &s, const fs::path &dir, size_t slides) {
  std::error_code ec;
  const std::string kept = s.pngThumbnails ? ".png" : ".svg";
  std::vector<fs::path> stale;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n == kPagePdf) {
      if (!s.pdf) stale.push_back(it->path());
      continue;
    }
    if (n == "index.html" || n == kEntryFile || !IsPageFileName(n)) continue;
    const std::string digits = n.substr(6, n.size() - 10);
    if (n.compare(n.size() - 4, 4, kept) != 0 || digits.size() > 18 || std::stoull(digits) > slides)
      stale.push_back(it->path());
  }
  for (const fs::path &p : stale) {
    std::error_code e2;
    fs::remove(p, e2);
  }
}

// The page's thumbnails: the slides' SVG pictures as they are, or drawn as
// PNG. False with `error` set when one cannot be made or written.
bool WriteThumbnails(const HtmlSettings &s, const Document &doc,
                     const std::vector<std::string> &svgs, const fs::path &dir,
                     std::string &error) {
  // the pictures drawn into pixels, each once for all the thumbnails: held
  // to the pixels their headers state, which the SVG pages are not
  PagePictures pictures;
  for (size_t i = 0; i < svgs.size(); ++i) {
    const std::string k = std::to_string(i + 1);
    if (!s.pngThumbnails) {
      if (!WriteFileAtomically((dir / ("slide-" + k + ".svg")).string(), svgs[i], error))
        return false;
      continue;
    }
    std::string png;
    try {
      png = RenderPngPage(doc, doc.sections[i], i + 1, {}, {kThumbnailWidth, 0}, pictures);
    } catch (const std::exception &e) {
      error = "the thumbnail of slide " + k + " cannot be drawn: " + e.what();
      return false;
    }
    if (!WriteFileAtomically((dir / ("slide-" + k + ".png")).string(), png, error)) return false;
  }
  return true;
}

// The document's PDF beside its page, made as `sddconv pdf` makes it: a
// page per section, streamed to a temporary file. False with `error` set.
bool WritePdf(const Document &doc, const fs::path &path, std::string &error) {
  AtomicFileWriter file(path.string());
  try {
    PdfWriter pdf(doc, [&file](std::string_view bytes) { return file.write(bytes); });
    for (size_t i = 0; i < doc.sections.size(); ++i) pdf.addPage(doc, doc.sections[i], i + 1);
    pdf.finish();
  } catch (const std::exception &e) {
    error =
        file.error().empty() ? std::string("the PDF cannot be made: ") + e.what() : file.error();
    return false;
  }
  if (!file.commit()) {
    error = file.error();
    return false;
  }
  return true;
}

// Builds one document's page. Never throws.
void RunJob(const FilterLibrary &lib, const HtmlSettings &s, uint32_t serial, Job &job) {
  CatalogEntry &e = job.entry;
  try {
    const fs::path dir = fs::path(s.output) / job.name;
    const std::string input = ToValidUtf8(job.input.path);
    uint64_t size = 0;
    std::string sha256, hashError, head;
    // the hash also groups identical documents in the search
    const bool hashed = HashFile(job.input.path, size, sha256, hashError, &head, Stopped);
    if (hashed && s.skipExisting && ReadEntry(s, dir, input, size, sha256, e)) {
      job.kept = true;
      e.file = ToValidUtf8(job.input.relative.empty() ? job.input.path : job.input.relative);
      e.href = UrlPath(job.name) + "/index.html";
      if (s.pdf) e.pdf = UrlPath(job.name) + "/" + kPagePdf;
      return;
    }
    // as the batch commands do: a file of a scan that is no presentation is
    // passed over and told apart, a file named on the command line fails
    if (job.input.fromScan && (hashed || ReadHead(job.input.path, head)) &&
        !DescribeHead(head).compound) {
      job.skipped = true;
      return;
    }
    ConvertOptions opts;
    opts.encoding = s.encoding;
    opts.serial = serial;
    ConvertResult r = ConvertFile(lib.table(), job.input.path, opts);
    if (!r.ok && r.kind == ErrorKind::kNotPresentation && job.input.fromScan) {
      job.skipped = true;
      return;
    }
    if (!r.ok) {
      e.ok = false;
      e.error = ToValidUtf8(r.error);
    } else {
      // the pictures name the input when the document has no title: a
      // name that is not UTF-8 must not make them invalid
      r.doc.path = ToValidUtf8(r.doc.path);
      e = EntryForDocument(r.doc);
      if (hashed) e.sha256 = sha256;
      const std::vector<std::string> svgs = RenderSvg(r.doc);
      std::string error;
      bool written = WriteThumbnails(s, r.doc, svgs, dir, error);
      if (written && s.pdf) written = WritePdf(r.doc, dir / kPagePdf, error);
      PageContext context;
      context.thumbnailSuffix = s.pngThumbnails ? ".png" : ".svg";
      if (s.pdf) context.pdf = kPagePdf;
      context.file = ToValidUtf8(job.input.relative.empty() ? job.input.path : job.input.relative);
      context.input = ToValidUtf8(job.input.path);
      for (const fs::path &part : fs::path(job.name)) {
        (void)part;
        context.root += "../";
      }
      // a page being rebuilt is no longer vouched for
      std::error_code gone;
      fs::remove(dir / kEntryFile, gone);
      // the page after its pictures: a page that is there has them
      if (written)
        written = WriteFileAtomically((dir / "index.html").string(),
                                      RenderHtml(r.doc, svgs, context), error);
      if (written && hashed && s.skipExisting)
        written =
            WriteFileAtomically((dir / kEntryFile).string(),
                                EntryJson(s, e, input, size, sha256)
                                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                                error);
      if (!written) {
        e = CatalogEntry{};
        e.error = error;
      } else {
        RemoveStalePictures(s, dir, svgs.size());
      }
    }
  } catch (const std::exception &ex) {
    e = CatalogEntry{};
    e.error = std::string("internal error: ") + ex.what();
  }
  e.file = ToValidUtf8(job.input.relative.empty() ? job.input.path : job.input.relative);
  e.href = e.ok ? UrlPath(job.name) + "/index.html" : std::string();
  e.pdf = e.ok && s.pdf ? UrlPath(job.name) + "/" + kPagePdf : std::string();
}

}  // namespace

const char *HtmlHelpFooter() {
  return R"(Inputs are found as for the other commands: a file named stands for itself,
a directory for every regular file in it (-r: and below); a file of a scan
that is not a presentation is passed over and counted, one named that cannot
be converted fails and is listed in the catalogue with its reason.
SITE/index.html opens from the file system, with no server.

Exit status: 0 all converted; 1 some input failed or a directory could not
be read (the site lists the rest); 2 usage error; 130 (143) stopped by
SIGINT (SIGTERM) after finishing the pages under way.

Examples:
  sddconv html -r talks/ -o site/
  sddconv html -r talks/ -o site/ --skip-existing   (rebuild only what changed)
  sddconv html -r talks/ -o site/ --pdf   (each page links its document's PDF)
More in sddconv(1).)";
}

CLI::App *AddHtmlCommand(CLI::App &app, HtmlSettings &s) {
  CLI::App *sub = app.add_subcommand(
      "html", "a static site to browse: an index of every document, a page per document");
  sub->add_option("files", s.paths, "presentations, or directories holding them")->required();
  sub->add_option("-o,--output", s.output, "the site's directory")->required();
  AddRunOptions(*sub, s);
  sub->add_flag("--skip-existing", s.skipExisting,
                "keep the page of an input whose content is what it was built from");
  sub->add_option_function<std::string>(
         "--thumbnails", [&s](const std::string &kind) { s.pngThumbnails = kind == "png"; },
         "the strip's pictures: svg (default), the slides' own SVG files; png, drawn at " +
             std::to_string(kThumbnailWidth) + " pixels across")
      ->check(CLI::IsMember({"svg", "png"}));
  sub->add_flag("--pdf", s.pdf, "a PDF of each document beside its page, linked from it");
  return sub;
}

int RunHtml(const HtmlSettings &s) {
  if (!s.encoding.empty() && !EncodingUsable(s.encoding)) {
    std::fprintf(stderr, "sddconv: unknown encoding \"%s\" (see iconv -l)\n", s.encoding.c_str());
    return kExitUsage;
  }
  std::error_code ec;
  if (s.output.empty() || s.output == "-") {
    std::fprintf(stderr, "sddconv: html needs an output directory: -o SITE\n");
    return kExitUsage;
  }
  if (fs::exists(s.output, ec) && !fs::is_directory(s.output, ec)) {
    std::fprintf(stderr, "sddconv: %s is not a directory\n", s.output.c_str());
    return kExitUsage;
  }
  ScanOptions scan;
  scan.recursive = s.recursive;
  Inputs found = ExpandInputs(s.paths, scan);
  std::vector<InputFile> &inputs = found.files;
  for (const InputFile &in : inputs)
    if (in.standardInput) {
      std::fprintf(stderr, "sddconv: html reads files, not standard input\n");
      return kExitUsage;
    }
  // a directory that cannot be read is told, and the site is built from the rest
  for (const std::string &e : found.errors) std::fprintf(stderr, "sddconv: %s\n", e.c_str());
  if (inputs.empty()) {
    SayNoPresentations(found);
    return kExitSomeFailed;
  }
  if (s.pngThumbnails || s.pdf) {
    // the renderer is loaded once, before any page: a site cannot be built
    // as asked without it, and each page would say so again
    try {
      SvgToPng("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\" height=\"1\"/>", 1, 1);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "sddconv: %s\n", e.what());
      return kExitSomeFailed;
    }
  }
  fs::create_directories(s.output, ec);
  if (ec) {
    std::fprintf(stderr, "sddconv: cannot create %s: %s\n", s.output.c_str(), ec.message().c_str());
    return kExitSomeFailed;
  }
  std::string loadError;
  std::unique_ptr<FilterLibrary> lib =
      FilterLibrary::Load(s.filter.empty() ? DefaultFilterPath() : s.filter, loadError);
  if (!lib) {
    std::fprintf(stderr, "sddconv: %s\n", loadError.c_str());
    return kExitSomeFailed;
  }

  const auto started = std::chrono::steady_clock::now();
  std::vector<Job> jobs(inputs.size());
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < inputs.size(); ++i) {
    jobs[i].input = std::move(inputs[i]);
    jobs[i].name = SiteDirectoryName(
        jobs[i].input.relative.empty() ? jobs[i].input.path : jobs[i].input.relative, taken);
  }

  // Ctrl-C as in the batch commands: no new document is started, the pages
  // under way finish, and the catalogue lists the documents done.
  StopSignals signals;
  const bool bar = !s.quiet && isatty(STDERR_FILENO);
  bool cleared = false;
  Tally tally;
  size_t kept = 0;
  std::vector<CatalogEntry> entries;
  entries.reserve(jobs.size());
  RunHooks hooks;
  hooks.work = [&](size_t i) { RunJob(*lib, s, static_cast<uint32_t>(i + 1), jobs[i]); };
  hooks.deliver = [&](size_t i) {
    Job &j = jobs[i];
    if (j.skipped) {
      ++tally[Outcome::kSkipped];
      return;
    }
    if (j.kept) ++kept;
    if (!j.entry.ok) {
      if (bar && !cleared) std::fprintf(stderr, "\r\033[K");
      cleared = true;
      std::fprintf(stderr, "sddconv: %s: %s\n", j.input.path.c_str(), j.entry.error.c_str());
    }
    ++tally[j.entry.ok ? Outcome::kConverted : Outcome::kFailed];
    entries.push_back(std::move(j.entry));
    j = Job{};
  };
  hooks.stop = [] { return StopSignals::Received() != 0; };
  hooks.progress = [&](size_t finished) {
    if (bar) DrawProgress(finished, jobs.size());
    cleared = false;
  };
  const unsigned threads = PoolSize(s.jobs, jobs.size());
  const size_t delivered = RunJobs(jobs.size(), threads, hooks);
  if (bar) std::fprintf(stderr, "\r\033[K");
  tally.notStarted = jobs.size() - delivered;
  jobs.clear();

  // The shared files last, the index page after its data: a site whose
  // index opens has everything it refers to.
  std::string error;
  const fs::path site(s.output);
  bool ok = true;
  for (const SiteFile &f : SiteAssets())
    ok = ok && WriteFileAtomically((site / f.path).string(), std::string(f.content), error);
  ok =
      ok && WriteFileAtomically((site / "data/catalog.js").string(), CatalogScript(entries), error);
  ok = ok && WriteFileAtomically((site / "data/search.js").string(), SearchScript(entries), error);
  ok = ok && WriteFileAtomically((site / "index.html").string(), IndexPage(entries), error);
  if (!ok) {
    std::fprintf(stderr, "sddconv: %s\n", error.c_str());
    return kExitSomeFailed;
  }
  const int signal = StopSignals::Received();
  if (!s.quiet || signal != 0) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // pages kept from an earlier build count as converted, and are named too
    std::string line = SummaryLine(tally);
    if (kept) line += " (" + std::to_string(kept) + " kept)";
    std::fprintf(stderr, "sddconv: %s%s in %.2f s (%s); open %s\n", signal ? "interrupted: " : "",
                 line.c_str(), seconds, Counted(threads, "job", "jobs").c_str(),
                 (site / "index.html").c_str());
  }
  if (signal != 0) return kExitSignalBase + signal;
  return tally[Outcome::kFailed] == 0 && found.errors.empty() ? kExitOk : kExitSomeFailed;
}

}  // namespace sddhost
