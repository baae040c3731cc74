// SPDX-License-Identifier: Apache-2.0
// Loads libsddfilter.so and holds the routine table it fills. Every call of
// the filter goes through this table.
#pragma once

#include <memory>
#include <string>

#include "sddfilter.h"

namespace sddhost {

/// Interface level the host asks for.
inline constexpr uint16_t kInterfaceLevel = 30;

/// The filter's entry points as the routine table gave them.
struct FilterTable {
  SddStreamOpenFn streamOpen = nullptr;
  SddStreamFn streamSection = nullptr;
  SddStreamFn streamRead = nullptr;
  SddStreamFn streamTell = nullptr;
  SddStreamFn streamSeek = nullptr;
  SddGetInfoFn getInfo = nullptr;
  SddDataFn getData = nullptr;
  SddDataFn setData = nullptr;
  SddLocalUpFn localUp = nullptr;
  SddLocalDownFn localDown = nullptr;
  SddAllocProcFn allocProc = nullptr;
  SddFreeProcFn freeProc = nullptr;
  SddSetUserFn setUser = nullptr;
  SddSetSoRtnFn setSoRtn = nullptr;
  SddStreamCloseFn streamClose = nullptr;
  /// UTSetGlobalOption of the option store the filter reads, or null when
  /// the filter brought none (then no option can be set).
  int32_t (*setOption)(uint32_t id, const void *value, uint32_t size) = nullptr;
};

/// Fills `table` from a routine table that VwGetRtns filled. Returns false
/// when an entry the host needs is null.
bool TableFromRoutines(void *const *routines, FilterTable &table);

class FilterLibrary {
 public:
  ~FilterLibrary();
  FilterLibrary(const FilterLibrary &) = delete;
  FilterLibrary &operator=(const FilterLibrary &) = delete;

  /// dlopens `path` and asks VwGetRtns for level 30; the option store is
  /// the one the filter itself links. Returns null with a
  /// message in `error` when the library or its table is not usable.
  static std::unique_ptr<FilterLibrary> Load(const std::string &path, std::string &error);

  const FilterTable &table() const { return table_; }
  const std::string &path() const { return path_; }

 private:
  FilterLibrary() = default;
  void *handle_ = nullptr;
  FilterTable table_;
  std::string path_;
};

/// The build date the filter reports (VwGetInfo 8: "Mmm dd yyyy"), or empty.
std::string FilterBuildDate(const FilterTable &table);

/// The filter the program loads unless told otherwise: libsddfilter.so beside
/// it (the build directory), else the installed one in the library directory
/// next to its bin directory.
std::string DefaultFilterPath();

}  // namespace sddhost
