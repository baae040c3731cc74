// A compound file opened with libgsf and served to the filter as HostIo
// records: one for the storage, one per stream the filter opens by name.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sddfilter.h"

namespace sddhost {

/// Why a file could not be opened as a compound file.
enum class OpenError { kNone, kMissing, kUnreadable, kIsDirectory, kNotCompound };

/// A compound file's root storage. Not copyable; streams the filter left
/// open are closed with it.
class CompoundFile {
 public:
  ~CompoundFile();
  CompoundFile(const CompoundFile &) = delete;
  CompoundFile &operator=(const CompoundFile &) = delete;

  /// Opens `path`. Returns null and sets `error` (and `detail`, a system
  /// message when there is one) when the file is missing, unreadable or not
  /// a compound file.
  static std::unique_ptr<CompoundFile> Open(const std::string &path, OpenError &error,
                                            std::string &detail);

  /// The storage record handed to VwStreamOpen.
  HostIo *storage();

  /// Size of the named top-level stream, or nullopt when there is none.
  std::optional<uint64_t> streamSize(const std::string &name) const;
  /// The first `limit` bytes of the named top-level stream, or nullopt.
  std::optional<std::vector<uint8_t>> readStream(const std::string &name, size_t limit) const;

  /// Streams opened through the storage and not closed yet.
  int openStreams() const;
  /// Open calls the storage answered, successful or not.
  int openCalls() const { return openCalls_; }

  struct Impl;

 private:
  explicit CompoundFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int openCalls_ = 0;
  friend struct Impl;
};

/// Plain words for an OpenError.
const char *Describe(OpenError error);

}  // namespace sddhost
