// SPDX-License-Identifier: Apache-2.0
// Where results go: input lists from files and directories, output names,
// and files written under a temporary name and then renamed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// One document to convert: its path, and the name its outputs take in an
/// output directory (its path below the directory operand it was found in,
/// or its own file name).
struct InputFile {
  std::string path;
  std::string relative;
  bool fromScan = false;  // found in a directory, not named on the command line
  bool standardInput = false;
};

/// The eight bytes every compound file starts with. (Not named as the
/// library's own constant: one name for two inline variables would be one
/// symbol, and the library would read this one's bytes.)
inline constexpr std::string_view kCompoundFileHead = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
/// Directory levels a recursive scan descends at most.
inline constexpr int kMaxScanDepth = 64;

struct ScanOptions {
  bool recursive = false;
  /// Extensions (without the dot, any case) a directory scan keeps; empty:
  /// every file.
  std::vector<std::string> extensions;
  /// Whether the scan itself checks each file's signature; when false, every
  /// regular file is listed and whoever converts it checks (StartsLikeCompound).
  bool checkSignature = true;
};

/// Reads up to `size` bytes from `fd` into `buf`, again after an interrupted
/// read; returns how many it got (fewer at the end of the file or on an error).
size_t ReadFully(int fd, char *buf, size_t size);

/// Writes all of `data` to `fd`, again after an interrupted write; false when
/// a write fails (errno says why) or writes nothing.
bool WriteAll(int fd, std::string_view data);

/// True when the file starts with the compound-file signature, or cannot be
/// opened (its conversion then says why).
bool StartsLikeCompound(const std::string &path);

struct Inputs {
  std::vector<InputFile> files;
  /// One line per directory that could not be read ("DIR: cannot read the
  /// directory: Permission denied").
  std::vector<std::string> errors;
};

/// Expands the command line's paths: a file stands for itself (whatever its
/// name or content), "-" for standard input; a directory for the regular
/// files in it (and with `recursive` in its subdirectories; symbolic links
/// to directories are not followed) that start with the compound-file
/// signature, in name order. A file of a scan that cannot be opened is kept,
/// so that its conversion reports it; so is a path that does not exist.
Inputs ExpandInputs(const std::vector<std::string> &paths, const ScanOptions &options);

/// The output name of an input: `relative` with `suffix` appended, the
/// input's extension kept ("deck.sdd" and ".json": "deck.sdd.json"), so that
/// inputs of distinct names never share an output.
std::string OutputName(const std::string &relative, const std::string &suffix);

/// Two inputs whose outputs would have one name: their indexes in `inputs`,
/// the first such pair in input order, or nullopt.
std::optional<std::pair<size_t, size_t>> FindNameClash(const std::vector<InputFile> &inputs);

/// Writes `content` to `path` through a temporary file in the same directory
/// and a rename, creating missing parent directories; no half-written file
/// is left under `path`. Returns false with a message in `error`.
bool WriteFileAtomically(const std::string &path, const std::string &content, std::string &error);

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

 private:
  bool open();
  bool fail();

  std::string path_, temp_, error_;
  int fd_ = -1;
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

 private:
  struct Pending {
    std::string temp, path;
  };
  void removeAll();
  std::vector<Pending> files_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace sddhost
