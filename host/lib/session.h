// SPDX-License-Identifier: Apache-2.0
// One document in the filter, from VwAllocProc to VwFreeProc, and the
// driver that reads it through a session. Private to libsddconv; the host's
// tests reach it to check what a conversion leaves behind.
#pragma once

#include <sddconv/collector.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/text_stream.h>

#include <cstdint>
#include <string>

#include "gsf_io.h"

namespace sddhost {

/// Installs the host's output routines (routines.cpp) into `proc`: each
/// hands its call to the collector of the calling thread.
void InstallRoutines(const FilterTable &table, FilterProc *proc);

/// The filter's state for one document. The destructor closes the stream
/// (when VwStreamOpen succeeded and close() was not called) and frees the
/// state on every path out, an exception included: the filter's readers
/// point into the compound file's stream records, which go right after.
class FilterSession {
 public:
  /// VwAllocProc; entry points called through the session are noted in
  /// `collector`'s trace.
  FilterSession(const FilterTable &table, HostIo *storage, Collector &collector);
  ~FilterSession();
  FilterSession(const FilterSession &) = delete;
  FilterSession &operator=(const FilterSession &) = delete;

  /// False when VwAllocProc gave no state (out of memory).
  bool allocated() const { return proc_ != nullptr; }
  /// VwLocalUp, the host's routines, the user words, then VwStreamOpen
  /// with the filter's extended output asked for or not (SDD_OPTION_EXTENDED
  /// in the option store the filter reads).
  int32_t open(uint32_t user1, uint32_t user2, FileInfo &info, bool extended);
  int32_t section();
  int32_t read();
  /// The drawing reader's position: VwStreamTell, then the save block's
  /// first word.
  uint32_t position();
  /// VwStreamClose, once.
  void close();

 private:
  const FilterTable &table_;
  HostIo *storage_;
  Collector &collector_;
  FilterProc *proc_ = nullptr;
  bool open_ = false;
};

/// The conversion of an opened compound file; `name` goes into doc.path.
/// ConvertFile and ConvertMemory open the file and call it. Never throws.
/// With `text`, the text is streamed (sddconv/text_stream.h).
ConvertResult ConvertCompound(const FilterTable &table, CompoundFile &file, const std::string &name,
                              const ConvertOptions &options, const TextStream *text = nullptr);

}  // namespace sddhost
