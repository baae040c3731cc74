// TEMPORARY (until the host core library has ConvertMemory): see
// interim_memory.cpp.
#pragma once

#include <sddconv/document.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gsf_io.h"  // private to the library: goes with this file

namespace sddpy_interim {

using sddhost::ConvertOptions;
using sddhost::ConvertResult;
using sddhost::FilterTable;

/// A compound file's root storage. Not copyable; streams the filter left
/// open are closed with it.
class MemoryCompound {
 public:
  ~MemoryCompound();
  MemoryCompound(const MemoryCompound &) = delete;
  MemoryCompound &operator=(const MemoryCompound &) = delete;

  /// Opens the compound file in `size` bytes at `data`, which stay the
  /// caller's and must outlive it. Null when they are not a compound file.
  static std::unique_ptr<MemoryCompound> OpenMemory(const void *data, size_t size);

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
  explicit MemoryCompound(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int openCalls_ = 0;
  friend struct Impl;
};

/// ConvertFile over a document in memory.
ConvertResult ConvertMemory(const FilterTable &table, const void *data, size_t size,
                            const std::string &name, const ConvertOptions &options);

}  // namespace sddpy_interim
