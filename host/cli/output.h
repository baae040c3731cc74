// Where results go: input lists from files and directories, output names,
// and files written under a temporary name and then renamed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// One document to convert: its path, and the name its outputs take in an
/// output directory (its path below the directory it was found in).
struct InputFile {
  std::string path;
  std::string relative;
};

/// Expands the command line's paths: a file stands for itself (whatever its
/// name); a directory for the presentations (*.sdd, *.sda, *.sdp) in it, and
/// with `recursive` in its subdirectories too, in name order. A path that
/// does not exist is kept, so that its conversion reports it.
std::vector<InputFile> ExpandInputs(const std::vector<std::string> &paths, bool recursive);

/// `relative` with its extension replaced by `suffix` (".json", "-2.svg").
std::string OutputName(const std::string &relative, const std::string &suffix);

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
  const std::string &error() const { return error_; }

 private:
  bool open();
  bool fail();

  std::string path_, temp_, error_;
  int fd_ = -1;
  bool failed_ = false;
};

}  // namespace sddhost
