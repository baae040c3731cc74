// SPDX-License-Identifier: Apache-2.0
// A collection of documents as a batch meets it, the one place for what
// every batch front end (the converting commands, html, the Python module
// and so the Dask front end) does the same way: the scan of the paths it is
// given, what each file is by its first bytes, the record kept for every
// input, the manifest of an output directory, and a runner that does jobs in
// parallel and hands their results back in input order.
//
// Manifest lines (docs/manifest.md has the schema, version kManifestVersion):
//   {"manifest":2,"path":"in/a.sdd","size":29184,"sha256":"1015…",
//    "type":"compound file","command":"json","options":[],
//    "status":"converted","reason":null,"outputs":["a.sdd.json"],"sections":1}
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sddhost {

// ---------------------------------------------------------------------------
// The scan

/// One input: its path (bytes, as the file system has them), and the name
/// its outputs take in an output directory (its path below the directory
/// operand it was found in, or its own file name).
struct InputFile {
  std::string path;
  std::string relative;
  bool fromScan = false;  // found in a directory, not named by the caller
  bool standardInput = false;
};

/// The eight bytes every compound file starts with. (Not named as the
/// library's private constant: one name for two inline variables would be
/// one symbol.)
inline constexpr std::string_view kCompoundFileHead = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
/// Directory levels a recursive scan descends at most.
inline constexpr int kMaxScanDepth = 64;

struct ScanOptions {
  bool recursive = false;
  /// Extensions (without the dot, any case) a directory scan keeps; empty:
  /// every file.
  std::vector<std::string> extensions;
};

struct Inputs {
  std::vector<InputFile> files;
  /// One line per directory that could not be read ("DIR: cannot read the
  /// directory: Permission denied") or lies too deep.
  std::vector<std::string> errors;
  /// Directory operands whose own files hold no compound file while their
  /// subdirectories (not scanned without `recursive`) do: the operand and
  /// how many compound files lie below it.
  std::vector<std::pair<std::string, size_t>> below;
};

/// Expands paths: a file stands for itself (whatever its name or content),
/// "-" for standard input; a directory for every regular file in it (and
/// with `recursive` in its subdirectories, at most kMaxScanDepth levels
/// down; symbolic links to directories are not followed) whose extension
/// `options` keeps, in name order. What a file of a scan is gets decided
/// when it is read (DescribeHead): every file is an input and accounted for.
/// A path that does not exist is kept, so that its conversion reports it.
Inputs ExpandInputs(const std::vector<std::string> &paths, const ScanOptions &options);

/// Whether a directory scan keeps `path` by its extension.
bool ExtensionWanted(std::string_view path, const std::vector<std::string> &extensions);

/// One entry of a directory as a DirectoryLister sees it.
struct ListedEntry {
  enum class Kind : uint8_t { kFile, kDirectory, kOther };
  std::string path;          // as the lister takes it back for a directory
  Kind kind = Kind::kOther;  // a symbolic link to a directory is kOther: not followed
};
/// Lists the entries of `dir` into `entries`, or returns false with the
/// reason it cannot be read in `error` ("Permission denied").
using DirectoryLister = std::function<bool(const std::string &dir,
                                           std::vector<ListedEntry> &entries, std::string &error)>;

/// The files of the directory `root` by the scan's rules (those of
/// ExpandInputs: every regular file, subdirectories only with `recursive`
/// and at most kMaxScanDepth levels down, `options`' extensions, name
/// order), listed through `list`: the one walk of this machine's file
/// system and of those another front end reaches (the Dask front end's
/// fsspec URLs). Each directory that cannot be read, or lies too deep, adds
/// a line to `errors`.
std::vector<std::string> ScanDirectory(const std::string &root, const ScanOptions &options,
                                       const DirectoryLister &list,
                                       std::vector<std::string> &errors);

// ---------------------------------------------------------------------------
// What a file is

/// Bytes of a file's start that DescribeHead looks at.
inline constexpr size_t kHeadBytes = 512;

struct Content {
  /// True when the bytes start like a compound file: one to convert.
  bool compound = false;
  /// A short word for the manifest's "type": "compound file", "empty",
  /// "plain text", "zip", "pdf", ... (docs/manifest.md lists them).
  std::string type;
  /// Why it is not a presentation, in words ("not a compound file: plain
  /// text", "not a compound file: zip archive (OpenDocument presentation)");
  /// empty for a compound file DescribeHead has not looked into.
  std::string reason;
  /// A compound file of this format that cannot be read as one (its class
  /// says it is a drawing or presentation, but its drawing stream is not
  /// there): a failure, where another program's file is passed over.
  bool damaged = false;
};

/// Whether `head` starts with the compound-file signature.
inline bool IsCompoundHead(std::string_view head) { return head.starts_with(kCompoundFileHead); }
/// Whether the file at `path` starts with the compound-file signature;
/// `unread` is the answer for a file whose first bytes cannot be read.
bool StartsLikeCompound(const std::string &path, bool unread);

/// What a file is by its first bytes (`head`, up to kHeadBytes; all of a
/// shorter file).
Content DescribeHead(std::string_view head);

/// What a compound file without a drawing stream is, from its root class id
/// and the names of its streams: "another program's compound file (word
/// processor 97–2003)"; or, `damaged` set, one of this format's that lost
/// its drawing stream, or a file that cannot be opened as a compound file.
Content DescribeCompoundFile(const std::string &path);
/// DescribeCompoundFile over a file's bytes in memory.
Content DescribeCompoundBytes(const void *data, size_t size);

// ---------------------------------------------------------------------------
// The record of an input, and the manifest

/// Version of the manifest's lines this library writes. Lines without a
/// "manifest" member are version 1 (no type, command or options).
inline constexpr int kManifestVersion = 2;

/// A picture `images` found in a document: "pictures" of its manifest line.
struct ManifestPicture {
  std::string output;   // the file written, as in `outputs`; empty when none was
  uint32_t slide = 0;   // the slide it is first shown on
  uint32_t number = 0;  // its number among that slide's pictures
  std::string format;   // "png", "jpeg", ... as the picture says it
  uint64_t size = 0;    // its bytes
  std::string sha256;   // of them, lowercase hex
  std::string left;     // why it was not written; empty when it was
  bool operator==(const ManifestPicture &) const = default;
};

// ---------------------------------------------------------------------------
// The pictures of a document, as `images` writes them

struct Document;  // <sddconv/document.h>
struct Picture;

/// One picture of a document: deck.sdd-3-1.png is the first picture first
/// shown on slide 3.
struct PictureFile {
  const Picture *picture = nullptr;
  /// Where it is first shown: the slide (its section's number when the
  /// slide's is not known) and its number among that slide's pictures.
  uint32_t slide = 0, number = 0;
  /// The name's suffix: "-3-1.png".
  std::string suffix;
  /// Empty when it is written; else why not (it was cut short).
  std::string left;
};

/// The suffix of a picture's file name in its format: "png", "jpeg", ...;
/// "bin" for a picture whose format is not known or whose bytes are coded
/// so that they are no file of their format.
std::string PictureExtension(const Picture &p);

/// Pictures of one document written at most; the rest are listed, each
/// with why (a document of endless tiny pictures must not fill a directory).
inline constexpr size_t kMaxPictureFiles = 65536;

/// The document's pictures in the order they are first shown, numbered
/// within their slide; pictures of one SHA-256 once.
std::vector<PictureFile> PictureFiles(const Document &doc);

/// What became of one input in one command.
struct ManifestEntry {
  std::string path;                  // bytes, as the file system has them
  std::optional<uint64_t> size;      // nullopt when the file could not be read
  std::string sha256;                // lowercase hex; empty when not read
  std::string type;                  // Content::type; empty when not read
  std::string command;               // "json", "text", ...; empty: not known (version 1)
  std::vector<std::string> options;  // those that change the output, sorted ("--plain")
  std::string status;                // "converted", "failed", "skipped" or "error"
  std::string reason;                // plain words; empty when converted
  std::vector<std::string> outputs;  // files written, bytes as well
  std::optional<size_t> sections;    // sections of a converted document
  size_t warnings = 0;               // what a converted document warned of (0: clean)
  /// `images`: the document's pictures (converted lines of that command
  /// have the member, an empty list for a document without pictures).
  std::vector<ManifestPicture> pictures = {};
};

/// The entry as one JSON line, ending in "\n". Names that are not UTF-8
/// show U+FFFD in "path" (and "outputs") and are kept exactly in
/// "path_bytes" (and "outputs_bytes"), in hexadecimal.
std::string ManifestLine(const ManifestEntry &entry);
/// A line of ManifestLine (of this version or an earlier one) back, or
/// nullopt when it is not one (a line cut short, say). A version-1 line's
/// command is taken from its outputs' suffix where it tells.
std::optional<ManifestEntry> ParseManifestLine(std::string_view line);

/// A manifest's entries, one per input path and command, the last line of
/// each winning, in the order their first lines came; lines that do not
/// parse, and a last line without its newline, are left out. Empty when the
/// file is missing or cannot be read.
std::vector<ManifestEntry> ReadManifest(const std::string &path);

/// Whether `before` (a line of an earlier run) shows the input of `now`
/// done by the same command with the same options: the same size and
/// SHA-256, and either failed or skipped, or converted with every output
/// still there (outputs are relative to `outputDir`; with it empty, as
/// written).
bool DoneBefore(const ManifestEntry &before, const ManifestEntry &now,
                const std::string &outputDir);

/// The manifest of an output directory: it covers the directory, not one
/// run. open() reads the lines of earlier runs; this run's lines are
/// appended as its inputs are done, each in one write(), so an interrupted
/// run leaves whole lines; finish() rewrites the file with one line per
/// input path and command, this run's lines in place of earlier ones.
class ManifestWriter {
 public:
  ManifestWriter() = default;
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter &) = delete;
  ManifestWriter &operator=(const ManifestWriter &) = delete;

  /// Opens (or creates) the manifest at `path`. False with error() set.
  bool open(const std::string &path);
  /// The line an earlier run left for `path` under `command`, or null.
  const ManifestEntry *earlier(const std::string &path, const std::string &command) const;
  bool append(const ManifestEntry &entry) { return appendLines(ManifestLine(entry)); }
  /// Appends whole lines of ManifestLine, in one write().
  bool appendLines(std::string_view lines);
  /// Rewrites the manifest merged (see the class), under a temporary name
  /// and renamed. False with error() set; the appended file then stays.
  bool finish();
  /// Whether open() found a last line an earlier run left cut short (it
  /// was cut off: the file ends at the line before it).
  bool repairedTornLine() const { return repaired_; }
  bool active() const { return fd_ >= 0; }
  const std::string &error() const { return error_; }

 private:
  std::string path_, error_;
  std::vector<ManifestEntry> earlier_;
  std::map<std::pair<std::string, std::string>, size_t> index_;  // (path, command) -> earlier_
  int fd_ = -1;
  bool repaired_ = false;
};

// ---------------------------------------------------------------------------
// Reading and hashing files

/// Size and SHA-256 of a regular file's content, or false with `error` set.
/// With `head`, the file's first kHeadBytes bytes (fewer when it is
/// shorter) go there too, from the same read. The file streams through in
/// chunks; `stopped`, when given, is asked before each one, and a true
/// answer ends the hash ("interrupted"). A compound file larger than the
/// format allows for its sector size is not read past its header (error:
/// the words of "damaged compound file (...)"), so that a huge file is
/// refused before it is read.
bool HashFile(const std::string &path, uint64_t &size, std::string &sha256, std::string &error,
              std::string *head = nullptr, const std::function<bool()> &stopped = {});
/// The first kHeadBytes of a file (fewer when it is shorter), or false when
/// it cannot be opened.
bool ReadHead(const std::string &path, std::string &head);
/// The whole of a regular file of at most `maxSize` bytes, or false (not
/// there, not regular, larger, or not readable).
bool ReadSmallFile(const std::string &path, uint64_t maxSize, std::string &bytes);
/// SHA-256 of `bytes`, in lowercase hex.
std::string Sha256(std::string_view bytes);
/// Lowercase hexadecimal of `bytes`, and back (nullopt when it is not that).
std::string HexBytes(std::string_view bytes);
std::optional<std::string> UnhexBytes(std::string_view hex);

/// Reads up to `size` bytes from `fd` into `buf`, again after an interrupted
/// read; returns how many it got (fewer at the end of the file or on an error).
size_t ReadFully(int fd, char *buf, size_t size);
/// Writes all of `data` to `fd`, again after an interrupted write; false when
/// a write fails (errno says why) or writes nothing.
bool WriteAll(int fd, std::string_view data);

// ---------------------------------------------------------------------------
// Files written whole or not at all

/// Writes `content` to `path` through a temporary file in the same directory
/// and a rename, creating missing parent directories; no half-written file
/// is left under `path`. Returns false with a message in `error`.
/// `code`, when given, gets the errno of a failure (ENOSPC: the disk is full).
bool WriteFileAtomically(const std::string &path, std::string_view content, std::string &error,
                         int *code = nullptr);

/// WriteFileAtomically for content that comes in pieces: nothing is created
/// before the first write() or commit(), and a writer dropped before a
/// successful commit() leaves nothing behind.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string path) : path_(std::move(path)) {}
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter &) = delete;
  AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

  /// Appends `data`. False once anything failed (see error()).
  bool write(std::string_view data);
  /// Closes the temporary file and renames it to the path. False, with the
  /// file removed, when that or an earlier write failed.
  bool commit();
  /// Closes the temporary file and hands its name over instead of renaming
  /// it: the caller then owns the file. False as commit().
  bool release(std::string &temp);
  const std::string &error() const { return error_; }
  /// The errno of the failure (ENOSPC: the disk is full), or 0.
  int errorCode() const { return code_; }

 private:
  bool open();
  bool fail();

  std::string path_, temp_, error_;
  int fd_ = -1;
  int code_ = 0;
  bool failed_ = false;
};

/// Files that stand or fall together (the pictures of one document): each
/// is written whole under a temporary name beside its path when added;
/// commit() renames them all into place. A set dropped before a successful
/// commit() leaves none of its temporary files behind.
class AtomicFileSet {
 public:
  AtomicFileSet() = default;
  ~AtomicFileSet();
  AtomicFileSet(const AtomicFileSet &) = delete;
  AtomicFileSet &operator=(const AtomicFileSet &) = delete;

  /// Writes `content` for `path`. False once anything failed (see error()).
  bool add(const std::string &path, std::string_view content);
  /// Renames every file into place. False, with the files not yet renamed
  /// removed, when that or an earlier add() failed.
  bool commit();
  const std::string &error() const { return error_; }
  /// The errno of the failure (ENOSPC: the disk is full), or 0.
  int errorCode() const { return code_; }

 private:
  struct Pending {
    std::string temp, path;
  };
  void removeAll();
  std::vector<Pending> files_;
  std::string error_;
  int code_ = 0;
  bool failed_ = false;
};

/// Removes the temporary files (NAME.tmp-PID-N) that runs of this program
/// killed before they could remove them left below `dir`: those whose
/// process is gone, no other file. Returns how many went.
size_t RemoveStaleTemporaries(const std::string &dir);

// ---------------------------------------------------------------------------
// The job runner

/// Jobs at most, whatever the caller asks: each holds one document in memory.
inline constexpr unsigned kMaxJobs = 256;

/// Threads for `jobs` jobs when `asked` were asked for (0: one per core):
/// at least 1, at most kMaxJobs and `jobs`.
unsigned PoolSize(unsigned asked, size_t jobs);

struct RunHooks {
  /// Runs job `i`, on a worker thread (a run of one job, or of jobs on one
  /// thread: on the calling thread, no thread started); must not throw.
  std::function<void(size_t i)> work;
  /// Takes job `i`'s result, on the calling thread, in order of `i`, as
  /// soon as it and every job before it are done.
  std::function<void(size_t i)> deliver;
  /// Asked before each job starts; once true, no new job starts.
  std::function<bool()> stop;
  /// After each round of results delivered, with the jobs finished so far
  /// (delivered or not): a progress bar, the manifest lines of the round.
  std::function<void(size_t finished)> progress;
};

/// Runs `count` jobs on `threads` threads. Returns how many were delivered:
/// all of them, or, once stop() answered true, the first ones (the rest
/// never started, or finished out of order and are dropped unseen).
size_t RunJobs(size_t count, unsigned threads, const RunHooks &hooks);

}  // namespace sddhost
