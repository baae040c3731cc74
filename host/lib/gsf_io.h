// SPDX-License-Identifier: Apache-2.0
// A compound file opened with libgsf and served to the filter as HostIo
// records: one for the storage, one per stream the filter opens by name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sddfilter.h"

namespace sddhost {

/// Why a file could not be opened as a compound file.
enum class OpenError {
  kNone,
  kMissing,
  kUnreadable,
  kIsDirectory,
  kNotCompound,  // no compound-file signature
  kDamaged,      // the signature, but libgsf cannot read the file behind it
};

/// The eight bytes every compound file starts with.
inline constexpr uint8_t kCompoundSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

/// A compound file's root storage. Not copyable; streams the filter left
/// open are closed with it.
class CompoundFile {
 public:
  ~CompoundFile();
  CompoundFile(const CompoundFile &) = delete;
  CompoundFile &operator=(const CompoundFile &) = delete;

  /// Opens `path`. Returns null and sets `error` (and `detail`, the system's
  /// words for why it cannot be read, never the path, or what is damaged)
  /// when the file is missing, unreadable, not a compound file or a damaged
  /// one.
  static std::unique_ptr<CompoundFile> Open(const std::string &path, OpenError &error,
                                            std::string &detail);
  /// Opens the compound file in `size` bytes at `data`, which must stay
  /// unchanged and alive as long as the returned file. Returns null and sets
  /// `error` when they are not a compound file or a damaged one.
  static std::unique_ptr<CompoundFile> OpenMemory(const void *data, size_t size, OpenError &error);
  /// As above; `detail` says what is damaged (the words for between the
  /// parentheses of "damaged compound file (...)") when error is kDamaged
  /// and the damage has a name.
  static std::unique_ptr<CompoundFile> OpenMemory(const void *data, size_t size, OpenError &error,
                                                  std::string &detail);

  /// The storage record handed to VwStreamOpen.
  HostIo *storage();

  /// What the directory holds under a top-level name.
  enum class Entry {
    kMissing,
    kStorage,
    kUnopenable,  // listed, but libgsf cannot open it (its sectors are damaged)
    kStream,
  };
  Entry entry(const std::string &name) const;

  /// Size of the named top-level stream, or nullopt when there is none
  /// (a storage of that name is no stream).
  std::optional<uint64_t> streamSize(const std::string &name) const;
  /// The first `limit` bytes of the named top-level stream, or nullopt.
  std::optional<std::vector<uint8_t>> readStream(const std::string &name, size_t limit) const;

  /// True when the file is shorter than its own allocation table says: a
  /// file cut short, whose directory libgsf may read only in part.
  bool cutShort() const;

  /// The root entry's class id, or nullopt when it is all zero.
  std::optional<std::array<uint8_t, 16>> classId() const;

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

/// Plain words for an OpenError with the detail Open gave: the system's
/// words for an unreadable file, what is damaged in a damaged one.
std::string Describe(OpenError error, const std::string &detail);

}  // namespace sddhost
