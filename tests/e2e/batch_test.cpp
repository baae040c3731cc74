// SPDX-License-Identifier: Apache-2.0
// Batches through the built sddconv, run as a real process: output names and
// their clashes, directory scans by content, standard input, the manifest and
// --skip-existing, stop signals, failures that must be told, and file names
// that are not UTF-8. Documents are built here, in code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sddconv/encoding.h>
#include <sddconv/utf8.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host_test_util.h"
#include "other_user.h"
#include "process_support.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A child that outlives this is killed: no test waits longer.
constexpr auto kChildTimeout = std::chrono::seconds(300);

using proctest::Q;
using proctest::Result;  // status: exit status, or 128 + the signal that ended it

/// A running sddconv (through `sh -c exec`, so the pid is sddconv's own).
class Child {
 public:
  // The child's output goes to out.txt and err.txt in dir, which must exist beforehand. With
  // pipeStdin the test feeds standard input through write() and ends it with closeStdin().
  // Otherwise the child keeps the test's own standard input unless the command redirects it.
  Child(const std::string &command, const fs::path &dir, bool pipeStdin) : dir_(dir) {
    int fds[2] = {-1, -1};
    if (pipeStdin && pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      if (pipeStdin) {
        // Both original descriptors are closed after the copy. A write end left open in the child
        // would keep its own standard input from ever reaching its end.
        dup2(fds[0], STDIN_FILENO);
        close(fds[0]);
        close(fds[1]);
      }
      // O_TRUNC matters because many runs of one test share the same directory, and text of an
      // earlier, longer run must not remain.
      const int out = open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char *>(nullptr));
      // Reached only when the shell could not be started. A plain exit() would run the test
      // program's exit handlers in the forked copy.
      _exit(127);
    }
    if (pipeStdin) {
      // The parent keeps just the write end, so the child's side holds the reading end alone.
      close(fds[0]);
      stdin_ = fds[1];
    }
  }
  // Covers a test that leaves before wait(), for instance through a failed ASSERT: the child is
  // killed and reaped instead of outliving the test. After wait() the pid may belong to another
  // process, so reaped_ keeps it from being signalled.
  ~Child() {
    closeStdin();
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // One call may accept fewer bytes than asked, so the loop goes on from where it stopped. On an
  // error it gives up silently, and the test then sees the effect in the child's result.
  void write(const std::string &bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(stdin_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  // The child sees the end of its input only after this. Setting -1 makes a second call harmless,
  // which the destructor relies on.
  void closeStdin() {
    if (stdin_ >= 0) close(stdin_);
    stdin_ = -1;
  }
  void signal(int sig) { kill(pid_, sig); }

  // Blocks until the child ends or the timeout passes, and reads the two files only then, so both
  // texts are complete. Call it once, since the pid is no longer the child's afterwards. A child
  // that reads a pipe needs closeStdin() first.
  Result wait() {
    const int status = proctest::WaitFor(pid_, kChildTimeout);
    reaped_ = true;
    Result r;
    r.status = status;
    r.out = hosttest::ReadText((dir_ / "out.txt").string());
    r.err = hosttest::ReadText((dir_ / "err.txt").string());
    return r;
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  // The write end of the pipe, or -1 when there is none or it has been closed.
  int stdin_ = -1;
  bool reaped_ = false;
};

// Returns only lines ended by a newline, without it. "a\nb" gives just "a", so a manifest line
// still being written is not counted while a test polls the file.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

// Parses each finished line on its own. json::parse throws on a line that is not whole JSON, which
// fails the calling test.
std::vector<json> Manifest(const fs::path &path) {
  std::vector<json> out;
  for (const std::string &l : Lines(hosttest::ReadText(path.string())))
    out.push_back(json::parse(l));
  return out;
}

// Names the regular files below root by their relative path, such as "sub/deck.sdd.txt". A root
// that does not exist sets ec and gives an empty set, so tests can compare against {} when nothing
// should have been made.
std::set<std::string> Listing(const fs::path &root) {
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it); ++it)
    if (it->is_regular_file()) names.insert(fs::relative(it->path(), root).string());
  return names;
}

/// The bytes of a document with one slide (and its notes page) per entry of
/// `slides`, each slide one frame holding its paragraphs.
std::string DeckBytes(const std::vector<std::vector<std::string>> &slides,
                      const std::string &title = "") {
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  for (const auto &paragraphs : slides) {
    std::vector<sddtest::Paragraph> ps(paragraphs.begin(), paragraphs.end());
    d.page(1).object(sddtest::Rect{1000, 1000, 27000, 5000}).text(ps).end();
    // Each slide gets a notes page with the same text, which is why the expected text output has
    // "--- notes ---" and "notes" after each slide.
    d.page(2).object(sddtest::Rect{1, 2, 3, 4}).text({"notes"}).end();
  }
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  sddtest::DocumentInfo info;
  info.afterFlag = 1;  // Windows-1252
  info.title = title;
  // WriteCompound works on a path, so the document passes through a temporary folder, and its
  // bytes are read back before the folder goes.
  hosttest::TempDir tmp;
  const std::string path = tmp / "deck.sdd";
  hosttest::WriteCompound(path, {{"StarDrawDocument3", d.finish()},
                                 {"SfxStyleSheets", st.finish()},
                                 {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
  return hosttest::ReadText(path);
}

/// The start of a zip archive: one member stored as it is, as an
/// OpenDocument file starts with its "mimetype" (enough for a file's
/// signature; no central directory).
std::string ZipBytes(const std::string &name, const std::string &content) {
  // Little-endian, low byte first: 8, the length of "mimetype", becomes 08 00. Values above 65535
  // do not fit, so u32 splits its value into two halves before calling this.
  auto u16 = [](size_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  };
  auto u32 = [&](size_t v) { return u16(v & 0xFFFF) + u16(v >> 16); };
  // The fields of a zip local header in their fixed order: signature, version, flags, method 0 for
  // stored, time and date together, checksum, both sizes, name length and extra length. The sizes
  // are equal because nothing is compressed, and the checksum is left at zero.
  return "PK\x03\x04" + u16(10) + u16(0) + u16(0) + u32(0) + u32(0) + u32(content.size()) +
         u32(content.size()) + u16(name.size()) + u16(0) + name + content;
}

// Gives each test its own temporary folder, ready-made documents of one and three slides, and ways
// to place input files and run sddconv on them. conv() and convUnprivileged() share the folder
// "run" for the captured output, so runs come one after another, and each Result holds its own
// copy of the texts.
class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    // readable by the unprivileged user the permission cases run as
    fs::permissions(tmp.path(), fs::perms::all, fs::perm_options::add);
    deck = DeckBytes({{"alpha"}});
    deck3 = DeckBytes({{"one"}, {"two"}, {"three"}});
  }

  fs::path dir() const { return tmp.path(); }
  std::string at(const std::string &name) const { return (tmp.path() / name).string(); }
  // Makes the folders on the way and returns the full path, the form in which sddconv repeats it
  // in messages and in the manifest.
  std::string put(const std::string &name, const std::string &bytes) const {
    const fs::path p = tmp.path() / name;
    fs::create_directories(p.parent_path());
    hosttest::WriteText(p.string(), bytes);
    return p.string();
  }
  /// Another program's compound file: sound, but no drawing stream.
  std::string putForeign(const std::string &name) const {
    const fs::path p = tmp.path() / name;
    fs::create_directories(p.parent_path());
    // A valid container without a drawing: a directory scan passes over it, but naming it on the
    // command line is a failure.
    hosttest::WriteCompound(p.string(), {{"WordDocument", sddtest::Bytes(600, 7)}});
    return p.string();
  }

  // args reach the shell as they are. They may therefore carry redirections such as >/dev/full,
  // which take effect over out.txt, and names with unusual characters must go through Q().
  // Standard input is /dev/null unless another file is given, so a run never waits for the
  // terminal.
  Result conv(const std::string &args, const std::string &stdinFrom = "/dev/null") {
    fs::create_directories(tmp.path() / "run");
    Child c(std::string(SDDCONV) + " " + args + " <" + Q(stdinFrom), tmp.path() / "run", false);
    return c.wait();
  }
  /// Empty when convUnprivileged can run, else why not: as root it runs a
  /// copy of the program as nobody (other_user.h), which needs setpriv and
  /// a temporary folder that nobody reaches.
  std::string unprivilegedUnavailable() {
    // An ordinary user is already subject to permission bits, so no copy is needed. As root the
    // copy is made on the first call and kept for the rest of the test.
    if (geteuid() != 0) return "";
    if (!copy) copy = std::make_unique<othertest::ProgramCopy>(SDDCONV);
    return copy->reason();
  }
  /// As conv, but as an unprivileged user when the tests run as root, for
  /// whom permission bits do not count.
  Result convUnprivileged(const std::string &args) {
    if (geteuid() != 0) return conv(args);
    // An empty Result looks like a run that printed nothing, so callers ask
    // unprivilegedUnavailable() first and leave their case out when it gives a reason.
    if (!unprivilegedUnavailable().empty()) return Result{};
    fs::create_directories(tmp.path() / "run");
    fs::permissions(tmp.path() / "run", fs::perms::all, fs::perm_options::add);
    Child c(copy->command() + " " + args, tmp.path() / "run", false);
    return c.wait();
  }

  hosttest::TempDir tmp;
  // Stays null until a permission case asks for it as root.
  std::unique_ptr<othertest::ProgramCopy> copy;
  std::string deck, deck3;
};

// ---------------------------------------------------------------------------
// Output names

TEST_F(Batch, OutputNamesKeepTheExtensionAndTheLayoutAndClashesAreRefused) {
  put("in/deck.sdd", deck);
  put("in/deck.sda", deck);
  put("in/sub/deck.sdd", deck);
  put("x/deck.sdd", deck);
  put("y/deck.sdd", deck);
  put("y/other.sdd", deck);
  put("p/a.sdd", deck);
  put("q/b.sdd", deck);
  put("p/notes.txt", "not a document");  // one name below p and q, but no input
  put("q/notes.txt", "not a document either");
  const std::string d = dir().string();
  // Status 2 marks a command refused as a whole. In those cases err is the complete message and
  // files is empty.
  struct Case {
    std::string args;
    int status;
    std::set<std::string> files;  // in out/
    std::string err;
  } cases[] = {
      {"json -q " + d + "/in -o " + d + "/out",
       0,
       {"deck.sdd.json", "deck.sda.json", "manifest.jsonl"},
       ""},
      {"text -q -r " + d + "/in -o " + d + "/out",
       0,
       {"deck.sdd.txt", "deck.sda.txt", "sub/deck.sdd.txt", "manifest.jsonl"},
       ""},
      {"info -q " + d + "/x/deck.sdd " + d + "/y/other.sdd -o " + d + "/out/",
       0,
       {"deck.sdd.info.txt", "other.sdd.info.txt", "manifest.jsonl"},
       ""},
      {"text -q " + d + "/p " + d + "/q -o " + d + "/out",
       0,
       {"a.sdd.txt", "b.sdd.txt", "manifest.jsonl"},
       ""},
      // two operands, or two directory operands, with one name below them
      {"json " + d + "/x/deck.sdd " + d + "/y/deck.sdd -o " + d + "/out/",
       2,
       {},
       "sddconv: " + d + "/x/deck.sdd and " + d + "/y/deck.sdd would both be written to " + d +
           "/out/deck.sdd.json; convert them apart\n"},
      {"svg " + d + "/x " + d + "/y -o " + d + "/out",
       2,
       {},
       "sddconv: " + d + "/x/deck.sdd and " + d + "/y/deck.sdd would both be written to " + d +
           "/out/deck.sdd-N.svg; convert them apart\n"},
      {"json " + d + "/x/deck.sdd " + d + "/x/./deck.sdd -o " + d + "/out/",
       2,
       {},
       "sddconv: " + d + "/x/deck.sdd and " + d + "/x/./deck.sdd would both be written to " + d +
           "/out/deck.sdd.json; convert them apart\n"},
      // several files into one name that is not a directory
      {"json " + d + "/x/deck.sdd " + d + "/y/other.sdd -o " + d + "/out",
       2,
       {},
       "sddconv: -o " + d +
           "/out: 2 inputs need an output directory (an existing one, or a name ending in /)\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    // Needed before each case, because an existing directory changes the meaning of -o. A leftover
    // out/ would let the last case, two inputs into a name without a final slash, pass as a valid
    // command.
    fs::remove_all(dir() / "out");
    const Result r = conv(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Listing(dir() / "out"), c.files);
    if (c.status == 2) {
      // Listing() gives an empty set both for an empty directory and for a missing one, so the
      // absence of the directory is checked apart.
      EXPECT_FALSE(fs::exists(dir() / "out"));  // refused before any work
    }
  }
}

TEST_F(Batch, SvgPagesAreNumberedAndListedAndOneSectionGoesIntoOneFile) {
  const std::string three = put("deck.sdd", deck3);
  const std::string one = put("single.sdd", deck);
  // The directory neither exists nor ends in a slash, but with a single input and svg the name is
  // still taken as a directory.
  const Result r = conv("svg " + three + " -o " + at("pages"));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Listing(dir() / "pages"), (std::set<std::string>{"deck.sdd-1.svg", "deck.sdd-2.svg",
                                                             "deck.sdd-3.svg", "manifest.jsonl"}));
  const std::vector<json> m = Manifest(dir() / "pages" / "manifest.jsonl");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["outputs"], json({"deck.sdd-1.svg", "deck.sdd-2.svg", "deck.sdd-3.svg"}));
  // DeckBytes writes six pages for three slides, as each has a notes page. Sections count the
  // slides alone.
  EXPECT_EQ(m[0]["sections"], 3);

  ASSERT_EQ(conv("svg " + one + " -o " + at("one.svg")).status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir() / "one.svg"));
  // Position 0 means the file starts with the XML declaration, with nothing before it.
  EXPECT_EQ(hosttest::ReadText(at("one.svg")).find("<?xml"), 0u);

  const Result many = conv("svg " + three + " -o " + at("many.svg"));
  // How many sections there are is known from the document, so this is a failed conversion with 1
  // and not a refused command line with 2.
  EXPECT_EQ(many.status, 1);
  EXPECT_EQ(many.err, "sddconv: " + three +
                          ": 3 sections do not go into one SVG file; give -o a directory\n");
  EXPECT_FALSE(fs::exists(dir() / "many.svg"));
}

// ---------------------------------------------------------------------------
// Directory scans and standard input

TEST_F(Batch, ScansFindDocumentsByContentAndTellWhatTheyPassOver) {
  put("in/a.sdd", deck);
  put("in/b.vor", deck);
  put("in/c.sdp", deck);
  put("in/noext", deck);
  putForeign("in/letter.doc");
  put("in/fake.sdd", "plain text that only has the name");
  put("in/zip.sdd", ZipBytes("readme.txt", "hello"));
  put("in/odp.sdd", ZipBytes("mimetype", "application/vnd.oasis.opendocument.presentation"));
  put("in/doc.sdd", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
  // 300 bytes keep the signature but not the whole 512-byte header. The file is therefore
  // recognised as a compound file and fails, instead of being passed over as something else.
  const std::string cut = put("in/cut.sda", deck.substr(0, 300));
  const std::string d = dir().string();
  const Result r = conv("json " + d + "/in -o " + d + "/out");
  // The cut file alone causes the 1. Files that are merely passed over leave the status at 0.
  EXPECT_EQ(r.status, 1);
  // The summary goes on with the elapsed time after " in ", which differs from run to run, so the
  // comparison stops there. The counts add up: 4 converted + 1 failed + 5 passed over = 10.
  EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
            "sddconv: " + cut +
                ": damaged compound file (cut short or overwritten)\nsddconv: 10 files: 4 "
                "converted, 1 failed, 5 not presentations");
  EXPECT_EQ(Listing(dir() / "out"), (std::set<std::string>{"a.sdd.json", "b.vor.json", "c.sdp.json",
                                                           "noext.json", "manifest.jsonl"}));
  // Each manifest line is flattened to "name type status reason", with "-" for a null reason. A
  // vector is compared, so the order by file name is checked as well.
  std::vector<std::string> seen;
  for (const json &e : Manifest(dir() / "out" / "manifest.jsonl"))
    seen.push_back(fs::path(e["path"].get<std::string>()).filename().string() + " " +
                   e["type"].get<std::string>() + " " + e["status"].get<std::string>() + " " +
                   (e["reason"].is_null() ? "-" : e["reason"].get<std::string>()));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "a.sdd compound file converted -",
                      "b.vor compound file converted -",
                      "c.sdp compound file converted -",
                      "cut.sda compound file failed damaged compound file (cut short or "
                      "overwritten)",
                      "doc.sdd pdf skipped not a compound file: PDF document",
                      "fake.sdd text skipped not a compound file: plain text",
                      "letter.doc compound file skipped not a StarOffice drawing or presentation: "
                      "another program's compound file (word processor 97\xE2\x80\x93"
                      "2003)",
                      "noext compound file converted -",
                      "odp.sdd zip skipped not a compound file: zip archive (OpenDocument "
                      "presentation)",
                      "zip.sdd zip skipped not a compound file: zip archive",
                  }));
  // nothing of them goes to standard output
  const Result text = conv("text -q " + d + "/in");
  std::vector<std::string> heads;
  // A heading is "==> " + path + " <==". Dropping 4 characters in front and 4 behind, 8 in all,
  // leaves the path.
  for (const std::string &l : Lines(text.out))
    if (l.starts_with("==> ")) heads.push_back(fs::path(l.substr(4, l.size() - 8)).filename());
  EXPECT_EQ(heads, (std::vector<std::string>{"a.sdd", "b.vor", "c.sdp", "noext"}));

  // --ext narrows the scan; named on the command line, the foreign file fails
  const Result narrow = conv("text -q --ext VOR,sdp " + d + "/in -o " + d + "/narrow");
  // The cut .sda file is outside the chosen extensions, so nothing fails. VOR finding b.vor shows
  // that case does not matter.
  EXPECT_EQ(narrow.status, 0) << narrow.err;
  EXPECT_EQ(Listing(dir() / "narrow"),
            (std::set<std::string>{"b.vor.txt", "c.sdp.txt", "manifest.jsonl"}));
  // The messages for named files differ slightly from the scan's reasons: for fake.sdd the text
  // ends at "not a compound file", without the kind of file that the scan adds.
  struct Case {
    std::string file, err;
  } bad[] = {
      {d + "/in/letter.doc",
       "not a StarOffice drawing or presentation: another program's compound file (word "
       "processor 97\xE2\x80\x93"
       "2003)"},
      {d + "/in/fake.sdd", "not a compound file"},
      {cut, "damaged compound file (cut short or overwritten)"},
      {d + "/in/none.sdd", "no such file"},
  };
  for (const Case &c : bad) {
    const Result one = conv("text " + c.file);
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(one.err, "sddconv: " + c.file + ": " + c.err + "\n");
  }
}

TEST_F(Batch, StandardInputIsOneDocument) {
  const std::string file = put("deck.sdd", deck3);
  const Result fromFile = conv("json " + file);
  const Result piped = conv("json -", file);
  ASSERT_EQ(piped.status, 0) << piped.err;
  json a = json::parse(fromFile.out), b = json::parse(piped.out);
  EXPECT_EQ(b["file"], "-");
  // The name is the one member that may differ between the two ways of reading. Once it is
  // removed, everything else must be equal.
  a.erase("file");
  b.erase("file");
  EXPECT_EQ(a, b);
  // A form feed stands between slides and not after the last, so three slides give two of them.
  EXPECT_EQ(conv("text -", file).out,
            "one\n\n--- notes ---\nnotes\n\f\ntwo\n\n--- notes ---\nnotes\n\f\nthree\n\n--- notes "
            "---\nnotes\n");

  // The final slash makes this a directory although it does not exist yet. With no file name to
  // derive one from, the output is called stdin.txt.
  const Result dirMode = conv("text - -o " + at("out") + "/", file);
  ASSERT_EQ(dirMode.status, 0) << dirMode.err;
  EXPECT_EQ(hosttest::ReadText(at("out/stdin.txt")),
            "one\n\n--- notes ---\nnotes\n\f\ntwo\n\n--- notes ---\nnotes\n\f\nthree\n\n--- notes "
            "---\nnotes\n");
  const std::vector<json> m = Manifest(dir() / "out" / "manifest.jsonl");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["path"], "-");
  EXPECT_EQ(m[0]["size"], deck3.size());

  const std::string junk = put("junk", "no document here");
  const Result bad = conv("text -", junk);
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "sddconv: -: not a compound file\n");
  // Standard input can be read only once, so naming it twice is refused as a usage error.
  EXPECT_EQ(conv("text - -").status, 2);
}

// ---------------------------------------------------------------------------
// The manifest, --skip-existing and stop signals

TEST_F(Batch, ManifestLinesDescribeEveryInput) {
  const std::string good = put("in/good.sdd", deck3);
  const std::string bad = put("in/bad.sdd", "broken");
  // With --manifest but no -o the texts go to standard output, which is why the converted entry
  // has an empty list of outputs.
  const Result r =
      conv("text -q " + good + " " + bad + " " + at("gone.sdd") + " --manifest " + at("m.jsonl"));
  EXPECT_EQ(r.status, 1);
  const std::vector<json> m = Manifest(dir() / "m.jsonl");
  ASSERT_EQ(m.size(), 3u);
  // The digest is copied from the line under test, so this comparison covers the other members.
  // The next entry, whose content is fixed, checks a digest by value. "sections" is present only
  // on the converted line.
  EXPECT_EQ(
      m[0],
      json::parse(R"({"path":")" + good + R"(","size":)" + std::to_string(deck3.size()) +
                  R"(,"sha256":")" + m[0]["sha256"].get<std::string>() +
                  R"(","type":"compound file","command":"text","options":[],)"
                  R"("status":"converted","reason":null,"outputs":[],"sections":3,"manifest":2})"));
  // 32 bytes of SHA-256 written as hexadecimal digits.
  EXPECT_EQ(m[0]["sha256"].get<std::string>().size(), 64u);
  // f5267... is the SHA-256 of "broken"
  EXPECT_EQ(
      m[1],
      json::parse(
          R"({"path":")" + bad +
          R"(","size":6,"sha256":"f526795c95399cea27c055c842c3d6ab018ed0fa4f66f701c28ab22dec28237b","type":"text","command":"text","options":[],"status":"failed","reason":"not a compound file","outputs":[],"manifest":2})"))
      << m[1].dump();
  // Nothing could be read from this path, so size, digest and type are null rather than zero or
  // empty.
  EXPECT_EQ(
      m[2],
      json::parse(
          R"({"path":")" + at("gone.sdd") +
          R"(","size":null,"sha256":null,"type":null,"command":"text","options":[],"status":"failed","reason":"no such file","outputs":[],"manifest":2})"));
  // This command writes to standard output and names no manifest, so there is no record of earlier
  // work to go by.
  EXPECT_EQ(conv("text --skip-existing " + good).status, 2);
}

TEST_F(Batch, SkipExistingRedoesOnlyWhatIsMissingOrChanged) {
  for (const char *n : {"a.sdd", "b.sdd", "c.sdd"}) put(std::string("in/") + n, deck);
  put("in/bad.sdd", deck.substr(0, 200));
  put("in/notes.txt", "no presentation, on either run");
  const std::string d = dir().string();
  const std::string cmd = "json " + d + "/in -o " + d + "/out";
  // The status is 1 because of bad.sdd. Its line in the manifest is what the second run has to
  // remember.
  ASSERT_EQ(conv(cmd).status, 1);
  struct stat before {};
  // The inode is taken before the second run, so that a replaced file shows even when its content
  // is the same.
  stat(at("out/b.sdd.json").c_str(), &before);
  fs::remove(dir() / "out/a.sdd.json");  // an output lost
  put("in/c.sdd", deck3);                // an input changed
  const Result r = conv(cmd + " -q --skip-existing");
  // bad.sdd is unchanged and its failure is on record, so it neither runs again nor affects the
  // status.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "") << "failed before, not tried again";
  struct stat after {};
  stat(at("out/b.sdd.json").c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino) << "b was done and must not be written again";
  // A multiset keeps duplicates, so an old line left beside its replacement would show. Lines
  // without "sections" count as 0, and the 3 for c.sdd proves that its line describes the new
  // content.
  std::multiset<std::string> paths;
  for (const json &e : Manifest(dir() / "out/manifest.jsonl"))
    paths.insert(fs::path(e["path"].get<std::string>()).filename().string() + " " +
                 e["status"].get<std::string>() + " " + std::to_string(e.value("sections", 0)));
  EXPECT_EQ(paths, (std::multiset<std::string>{"a.sdd converted 1", "b.sdd converted 1",
                                               "c.sdd converted 3", "bad.sdd failed 0",
                                               "notes.txt skipped 0"}));
  // the summary with -q off says what was left alone
  const Result again = conv("json " + d + "/in -o " + d + "/out --skip-existing");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err.substr(0, again.err.find(" in ")),
            "sddconv: 5 files: 0 converted, 0 failed, 5 done before");
}

// The manifest covers the directory: runs of other commands, other options
// or other inputs into it keep each other's lines, and --skip-existing
// skips only what the same command with the same options did.
TEST_F(Batch, TheManifestCoversTheDirectoryAcrossRuns) {
  const std::string a = put("in/a.sdd", deck), b = put("in/b.sdd", deck3);
  const std::string d = dir().string();
  struct Run {
    std::string args;
    // Empty for runs with -q, which must print nothing at all.
    std::string summary;  // the summary line up to " in "
  };
  struct Case {
    const char *name;
    std::vector<Run> runs;
    std::multiset<std::string> lines;  // "file command options status" of the manifest
    std::set<std::string> files;       // in out/
  } cases[] = {
      {"text, then json",
       {{"text " + d + "/in -o " + d + "/out", "2 files: 2 converted, 0 failed"},
        {"json --skip-existing " + d + "/in -o " + d + "/out", "2 files: 2 converted, 0 failed"}},
       {"a.sdd text - converted", "b.sdd text - converted", "a.sdd json - converted",
        "b.sdd json - converted"},
       {"a.sdd.txt", "b.sdd.txt", "a.sdd.json", "b.sdd.json", "manifest.jsonl"}},
      {"json, then text",
       {{"json " + d + "/in -o " + d + "/out", "2 files: 2 converted, 0 failed"},
        {"text --skip-existing " + d + "/in -o " + d + "/out", "2 files: 2 converted, 0 failed"},
        {"json --skip-existing " + d + "/in -o " + d + "/out",
         "2 files: 0 converted, 0 failed, 2 done before"}},
       {"a.sdd text - converted", "b.sdd text - converted", "a.sdd json - converted",
        "b.sdd json - converted"},
       {"a.sdd.txt", "b.sdd.txt", "a.sdd.json", "b.sdd.json", "manifest.jsonl"}},
      {"one file, then another",
       {{"json -q " + a + " -o " + d + "/out/", ""}, {"json -q " + b + " -o " + d + "/out/", ""}},
       {"a.sdd json - converted", "b.sdd json - converted"},
       {"a.sdd.json", "b.sdd.json", "manifest.jsonl"}},
      {"other options are another conversion",
       {{"text " + d + "/in -o " + d + "/out", "2 files: 2 converted, 0 failed"},
        {"text --no-notes --skip-existing " + d + "/in -o " + d + "/out",
         "2 files: 2 converted, 0 failed"}},
       {"a.sdd text --no-notes converted", "b.sdd text --no-notes converted"},
       {"a.sdd.txt", "b.sdd.txt", "manifest.jsonl"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a manifest, or the lines of the previous case would count as
    // earlier work.
    fs::remove_all(dir() / "out");
    for (const Run &run : c.runs) {
      const Result r = conv(run.args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
                run.summary.empty() ? "" : "sddconv: " + run.summary);
    }
    // Text and JSON of one input have different output names, so both lines stay and two inputs
    // give four. With --no-notes the output names are those of plain text, so the new lines
    // replace the old ones and two remain.
    std::multiset<std::string> lines;
    for (const json &e : Manifest(dir() / "out/manifest.jsonl")) {
      std::string options;
      for (const json &o : e["options"]) options += o.get<std::string>();
      lines.insert(fs::path(e["path"].get<std::string>()).filename().string() + " " +
                   e["command"].get<std::string>() + " " + (options.empty() ? "-" : options) + " " +
                   e["status"].get<std::string>());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(Listing(dir() / "out"), c.files);
  }
  // without its notes, the text is what --no-notes wrote
  EXPECT_EQ(hosttest::ReadText(at("out/a.sdd.txt")), "alpha\n");
}

// A failure of the run (an output that cannot be written) is no failure of
// the document: status "error", tried again by --skip-existing. A killed
// run's temporary files and a manifest line it cut short are cleaned up by
// the next run, and said so.
TEST_F(Batch, TheRunsOwnFailuresAreErrorsAndWhatKilledRunsLeftIsCleanedUp) {
  put("in/a.sdd", deck);
  put("in/b.sdd", deck3);
  const std::string d = dir().string();
  // b's output cannot be made: a directory with something in it holds its name
  fs::create_directories(dir() / "out/b.sdd.json/inside");
  const Result first = conv("json " + d + "/in -o " + d + "/out");
  EXPECT_EQ(first.status, 1);
  // The system's own reason follows the path and is left out of the comparison.
  EXPECT_NE(first.err.find("sddconv: " + d + "/in/b.sdd: cannot write " + d + "/out/b.sdd.json"),
            std::string::npos)
      << first.err;
  // rfind finds the last message, the summary, and 51 is the length of the expected text up to
  // "in", which leaves out the elapsed time.
  EXPECT_EQ(first.err.substr(first.err.rfind("sddconv: "), 51),
            "sddconv: 2 files: 1 converted, 0 failed, 1 error in");
  std::vector<std::string> statuses;
  for (const json &e : Manifest(dir() / "out/manifest.jsonl"))
    statuses.push_back(e["status"].get<std::string>());
  EXPECT_EQ(statuses, (std::vector<std::string>{"converted", "error"}));

  // What a killed run leaves: a temporary file of a process that is gone, a
  // line cut short. A temporary of a live process, and other files, stay.
  fs::remove_all(dir() / "out/b.sdd.json");
  // Yields the number of a process that certainly existed and has ended. Without waitpid it would
  // remain as a zombie, and its number would still look alive.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  // The names follow the pattern output name, ".tmp-", process number, "-", counter. The dead one
  // lies in a subfolder to show that the cleaning goes below the top level, and the live one
  // carries the number of this test, which is running.
  const std::string dead = "out/sub/c.sdd.json.tmp-" + std::to_string(gone) + "-7";
  const std::string live = "out/d.sdd.json.tmp-" + std::to_string(getpid()) + "-1";
  put(dead, "half");
  put(live, "being written");
  // Has "x" where the process number would be, so it does not match the pattern and has to
  // survive.
  put("out/notes.tmp-x-1", "not ours");
  {
    // The inner block closes the stream, which puts the fragment on disk before the next run
    // starts. The fragment lacks its closing quote, brace and newline.
    std::ofstream m(dir() / "out/manifest.jsonl", std::ios::app | std::ios::binary);
    m << R"({"manifest":2,"path":")" << d << "/in/c.sdd";
  }
  const Result again = conv("json " + d + "/in -o " + d + "/out --skip-existing");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("out: removed 1 temporary file left by runs that were killed"),
            std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("manifest.jsonl: its last line, cut short by an earlier run, was cut "
                           "off"),
            std::string::npos)
      << again.err;
  // Only a and b are inputs: a was done, and b had status "error" and is converted now. The
  // fragment's c.sdd does not exist below in/ and adds nothing to the counts.
  EXPECT_NE(again.err.find("2 files: 1 converted, 0 failed, 1 done before"), std::string::npos)
      << again.err;
  EXPECT_FALSE(fs::exists(at(dead)));
  EXPECT_TRUE(fs::exists(at(live)));
  EXPECT_TRUE(fs::exists(at("out/notes.tmp-x-1")));
  statuses.clear();
  // A fragment left in the middle of the file would make json::parse throw here.
  for (const json &e : Manifest(dir() / "out/manifest.jsonl"))  // every line whole
    statuses.push_back(e["status"].get<std::string>());
  EXPECT_EQ(statuses, (std::vector<std::string>{"converted", "converted"}));
}

// The run blocks on standard input, the second of four inputs, while the
// signal comes: that document still finishes, the two after it never start.
TEST_F(Batch, AStopSignalFinishesTheRunningDocumentAndSaysSo) {
  const std::string a = put("a.sdd", deck), c = put("c.sdd", deck), e = put("e.sdd", deck);
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    fs::remove_all(dir() / "out");
    fs::create_directories(dir() / "run");
    // One job keeps the inputs strictly in sequence: a, standard input, c, e. The pipe lets the
    // test decide how long the second one lasts.
    Child child(std::string(SDDCONV) + " text --jobs 1 " + a + " - " + c + " " + e + " -o " +
                    at("out") + "/",
                dir() / "run", true);
    const fs::path manifest = dir() / "out" / "manifest.jsonl";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The first finished line means that a is done and the run is moving on to standard input. The
    // deadline keeps a run that never gets there from hanging the test.
    while (Lines(hosttest::ReadText(manifest.string())).size() < 1 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the read of stdin
    child.signal(sig);
    // Gives the program time to take the signal while its document is still incomplete. Only then
    // do the bytes follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child.write(deck3);
    // The document counts as read only at the end of the input, so without this the child would go
    // on waiting.
    child.closeStdin();
    const Result r = child.wait();
    // 130 for SIGINT (2) and 143 for SIGTERM (15).
    EXPECT_EQ(r.status, 128 + sig);
    // a and standard input are converted, c and e are not started: 2 + 2 = 4 files.
    EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
              "sddconv: interrupted: 4 files: 2 converted, 0 failed, 2 not started");
    EXPECT_EQ(Listing(dir() / "out"),
              (std::set<std::string>{"a.sdd.txt", "stdin.txt", "manifest.jsonl"}));
    EXPECT_EQ(hosttest::ReadText(at("out/stdin.txt")),
              "one\n\n--- notes ---\nnotes\n\f\ntwo\n\n--- notes ---\nnotes\n\f\nthree\n\n--- "
              "notes ---\nnotes\n");
    EXPECT_EQ(Manifest(manifest).size(), 2u);
  }
}

// ---------------------------------------------------------------------------
// Failures that are told

TEST_F(Batch, EveryFailureIsAnErrorLineAndExit1) {
  const std::string why = unprivilegedUnavailable();
  const std::string good = put("in/good.sdd", deck);
  put("in/locked/hidden.sdd", deck);
  fs::permissions(dir() / "in/locked", fs::perms::none);
  const std::string unreadable = put("secret.sdd", deck);
  fs::permissions(unreadable, fs::perms::none);
  fs::create_directories(dir() / "readonly");
  // Readable and searchable for everyone but writable for no one, so the folder can be listed
  // while creating anything in it fails.
  fs::permissions(dir() / "readonly", fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  const std::string d = dir().string();
  struct Case {
    std::string args;
    // Set where the failure comes from permission bits, which do not hold root back.
    bool unprivileged;
    std::string err;
  } cases[] = {
      {"json " + good + " >/dev/full", false,
       "sddconv: cannot write to standard output: No space left on device\n"},
      {"text -q -r " + d + "/in", true,
       "sddconv: " + d + "/in/locked: cannot read the directory: Permission denied\n"},
      {"json -q " + good + " -o " + d + "/readonly/out/", true,
       "sddconv: cannot make the output directory " + d + "/readonly/out/: Permission denied\n"},
      {"json -q " + good + " " + good + "x -o " + d + "/readonly", true,
       "sddconv: cannot write into the output directory " + d + "/readonly: Permission denied\n"},
      {"text " + unreadable, true,
       "sddconv: " + unreadable + ": cannot be read: Permission denied\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args);
    if (c.unprivileged && !why.empty()) continue;
    const Result r = c.unprivileged ? convUnprivileged(c.args) : conv(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
  }
  if (!why.empty()) {
    // The permissions are restored before leaving, so that the temporary folder can be removed
    // with its contents. The macro on the next line returns from the test.
    fs::permissions(dir() / "in/locked", fs::perms::owner_all);
    GTEST_SKIP() << "running as root, and the permission cases need another user: " << why;
  }
  // Both runs aimed at this folder were refused without leaving a file behind.
  EXPECT_TRUE(Listing(dir() / "readonly").empty());
  // the readable part of the scan was still converted
  const Result scan = convUnprivileged("text -q -r " + d + "/in");
  EXPECT_EQ(scan.out, "==> " + good + " <==\nalpha\n\n--- notes ---\nnotes\n");
  // An ordinary user cannot empty a folder without permission bits, so the clean-up of the
  // temporary folder depends on this. The other restricted entries need no such step: one is a
  // plain file and the other an empty folder.
  fs::permissions(dir() / "in/locked", fs::perms::owner_all);
}

// ---------------------------------------------------------------------------
// One long document on standard output

/// Slides enough that the text and the JSON pass the 2 MiB standard output
/// holds back before it writes as the document is read.
std::vector<std::vector<std::string>> LongSlides() {
  // 300 slides of 8 paragraphs with 1000 filler letters each make 2,400,000 bytes, above the
  // 2,097,152 of 2 MiB. Changing these numbers must keep the product above that limit.
  std::vector<std::vector<std::string>> slides(300);
  for (size_t i = 0; i < slides.size(); ++i)
    for (int p = 0; p < 8; ++p)
      slides[i].push_back("slide " + std::to_string(i) + " paragraph " + std::to_string(p) + " " +
                          std::string(1000, static_cast<char>('a' + (i + p) % 26)));
  return slides;
}

// One document streamed onto standard output is what -o FILE holds, byte
// for byte, across the point where holding back ends; one that cannot go
// out is told once, as a whole text that cannot is.
TEST_F(Batch, OneLongDocumentOnStandardOutputIsTheFilesBytes) {
  const std::string deck = put("long.sdd", DeckBytes(LongSlides(), "Long"));
  for (const char *command : {"text", "json", "info", "json --plain", "text --no-notes"}) {
    SCOPED_TRACE(command);
    const std::string file = at("long.out");
    // The same command runs twice, once to standard output and once into a file that each round of
    // the loop writes again.
    const Result printed = conv(std::string(command) + " " + deck);
    ASSERT_EQ(printed.status, 0) << printed.err;
    const Result written = conv(std::string(command) + " " + deck + " -o " + file);
    ASSERT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(printed.out, hosttest::ReadText(file));
    // Makes sure that the comparison really crossed the 2 MiB limit. The info text is exempt from
    // this check.
    if (std::string(command) != "info") {
      EXPECT_GT(printed.out.size(), size_t{2} << 20);
    }
  }
  // a full disk behind standard output: said once, exit 1
  for (const char *command : {"text", "json"}) {
    SCOPED_TRACE(command);
    const Result full = conv(std::string(command) + " " + deck + " >/dev/full");
    EXPECT_EQ(full.status, 1);
    // Exact equality, so a second message from a later write would fail the test.
    EXPECT_EQ(full.err, "sddconv: cannot write to standard output: No space left on device\n");
  }
}

// Several documents on standard output stay in input order, a long one
// among them written as it is read once its turn comes: each text under its
// file's line, each JSON object one line, as each alone prints it.
TEST_F(Batch, SeveralDocumentsOnStandardOutputKeepTheirOrder) {
  const std::string a = put("a.sdd", deck), b = put("b.sdd", deck3);
  const std::string big = put("long.sdd", DeckBytes(LongSlides(), "Long"));
  // The long document stands between short ones and comes twice, and so does a. The same input
  // named again must be printed again in its place.
  const std::vector<std::string> order = {a, big, b, big, a};
  std::string names, text;
  std::vector<nlohmann::ordered_json> objects;  // members in their order
  for (const std::string &f : order) {
    names += " " + f;
    const Result t = conv("text " + f), j = conv("json " + f);
    ASSERT_EQ(t.status, 0) << t.err;
    ASSERT_EQ(j.status, 0) << j.err;
    // A document printed alone has no heading, so the expected text adds one to each single
    // output.
    text += "==> " + f + " <==\n" + t.out;
    // The ordered type keeps the members as they were printed. The plain json type would sort them
    // by name, and dump() would then not match the line.
    objects.push_back(nlohmann::ordered_json::parse(j.out));
  }
  // With three jobs a short document can be finished before the long one ahead of it, and its text
  // has to wait its turn.
  for (const char *jobs : {"1", "3"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    // names starts with a space, so it can follow the number directly.
    const Result t = conv(std::string("text -q --jobs ") + jobs + names);
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(t.out, text);
    const Result j = conv(std::string("json -q --jobs ") + jobs + names);
    EXPECT_EQ(j.status, 0) << j.err;
    const std::vector<std::string> lines = Lines(j.out);
    // Each object must take exactly one line. Stopping here on a mismatch also keeps the index
    // below within both vectors.
    ASSERT_EQ(lines.size(), objects.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i], objects[i].dump()) << i;  // compact, as dump() writes it
    }
  }
}

// ---------------------------------------------------------------------------
// Names that are not UTF-8

TEST_F(Batch, NamesThatAreNotUtf8KeepEveryOutputValid) {
  // The byte E4 would open a three-byte sequence in UTF-8, but "r" cannot continue it, so the name
  // is invalid.
  const std::string name = "M\xE4rz.sdd";  // Latin-1
  const std::string file = put("in/" + name, deck);
  const Result j = conv("json " + Q(file));
  ASSERT_EQ(j.status, 0) << j.err;
  ASSERT_TRUE(sddhost::IsUtf8(j.out));
  const json parsed = json::parse(j.out);
  EXPECT_EQ(parsed["file"], sddhost::ToValidUtf8(file));
  // Only the last part of the path changes, so its start is found from the original lengths. The
  // single bad byte becomes the three bytes EF BF BD, the replacement character.
  EXPECT_EQ(parsed["file"].get<std::string>().substr(file.size() - name.size()),
            "M\xEF\xBF\xBDrz.sdd");
  std::string hex;
  // The unsigned type matters: as a negative char, E4 would be widened to ffffffe4 and no longer
  // give two digits.
  for (unsigned char ch : file) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", ch);
    hex += b;
  }
  // The replacement in "file" cannot be undone, so the exact name is carried as hexadecimal digits
  // beside it.
  EXPECT_EQ(parsed["file_bytes"], hex);

  const std::string d = dir().string();
  ASSERT_EQ(conv("svg -q " + d + "/in -o " + d + "/out").status, 0);
  const std::string svg = at("out/" + name + "-1.svg");
  const std::string picture = hosttest::ReadText(svg);
  ASSERT_FALSE(picture.empty());
  EXPECT_TRUE(sddhost::IsUtf8(picture));
  EXPECT_NE(picture.find("<title>" + sddhost::ToValidUtf8(file) + " \xE2\x80\x94 1</title>"),
            std::string::npos);
  // Needs xmllint on the path. Its exit status 0 means the picture is well-formed XML.
  EXPECT_EQ(std::system(("xmllint --noout " + Q(svg)).c_str()), 0);

  const std::vector<json> m = Manifest(dir() / "out/manifest.jsonl");
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0]["path_bytes"], hex);
  EXPECT_EQ(m[0]["outputs"], json({"M\xEF\xBF\xBDrz.sdd-1.svg"}));
  // The bytes of the output name relative to the directory: 4d e4 72 7a is the start, with E4 kept
  // as it is on disk.
  EXPECT_EQ(m[0]["outputs_bytes"], json({"4de4727a2e7364642d312e737667"}));
  // and --skip-existing finds it again by its bytes
  const Result again = conv("svg " + d + "/in -o " + d + "/out --skip-existing");
  EXPECT_EQ(again.err.substr(0, again.err.find(" in ")),
            "sddconv: 1 file: 0 converted, 0 failed, 1 done before");
}

}  // namespace
