// SPDX-License-Identifier: Apache-2.0
// The manifest of a run: one JSON line per input seen, what became of it
// and the files written for it; read back by --skip-existing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// What became of one input.
struct ManifestEntry {
  std::string path;                  // bytes, as the file system has them
  std::optional<uint64_t> size;      // nullopt when the file could not be read
  std::string sha256;                // lowercase hex; empty when not read
  std::string status;                // "converted", "failed" or "skipped"
  std::string reason;                // plain words; empty when converted
  std::vector<std::string> outputs;  // files written, bytes as well
  std::optional<size_t> sections;    // sections of a converted document
};

/// The entry as one JSON line, ending in "\n". Names that are not UTF-8
/// show U+FFFD in "path" (and "outputs") and are kept exactly in
/// "path_bytes" (and "outputs_bytes"), in hexadecimal.
std::string ManifestLine(const ManifestEntry &entry);
/// A line of ManifestLine back, or nullopt when it is not one (a line cut
/// short, say).
std::optional<ManifestEntry> ParseManifestLine(std::string_view line);

/// The entries of a manifest file by path, the last line of a path winning;
/// lines that do not parse are left out. Empty when the file cannot be read.
std::map<std::string, ManifestEntry> ReadManifest(const std::string &path);

/// Size and SHA-256 of a regular file's content, or false with `error` set.
/// With `head`, the file's first eight bytes (fewer when it is shorter) go
/// there too: its signature, from the same read.
bool HashFile(const std::string &path, uint64_t &size, std::string &sha256, std::string &error,
              std::string *head = nullptr);
/// The whole of a regular file of at most `maxSize` bytes, or false (not
/// there, not regular, larger, or not readable).
bool ReadSmallFile(const std::string &path, uint64_t maxSize, std::string &bytes);
/// SHA-256 of `bytes`, in lowercase hex.
std::string Sha256(std::string_view bytes);

/// The manifest being written: each line goes out in one write() on a file
/// opened for appending, so an interrupted run leaves whole lines only.
class ManifestWriter {
 public:
  ManifestWriter() = default;
  ~ManifestWriter();
  ManifestWriter(const ManifestWriter &) = delete;
  ManifestWriter &operator=(const ManifestWriter &) = delete;

  /// Starts the manifest at `path` holding `kept` (the lines of a run being
  /// resumed), replacing what was there: written to a temporary file and
  /// renamed, then opened for appending. False with error() set.
  bool start(const std::string &path, const std::vector<ManifestEntry> &kept);
  bool append(const ManifestEntry &entry) { return appendLines(ManifestLine(entry)); }
  /// Appends whole lines of ManifestLine, in one write().
  bool appendLines(std::string_view lines);
  bool active() const { return fd_ >= 0; }
  const std::string &error() const { return error_; }

 private:
  std::string path_, error_;
  int fd_ = -1;
};

}  // namespace sddhost
