// SPDX-License-Identifier: Apache-2.0
#include <dlfcn.h>
#include <sddconv/filter_loader.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace sddhost {

// Loads the filter shared library at run time and turns the untyped routine array it fills into a
// table of typed function pointers. Load opens the library, looks up its one exported entry, lets
// that entry fill the array and passes the result here for casting and checking. A FilterLibrary
// owns the library handle, so the table's pointers are valid only while that object lives.
// DefaultFilterPath picks a path that can be given to Load.
bool TableFromRoutines(void *const *r, FilterTable &t) {
  t.streamOpen = reinterpret_cast<SddStreamOpenFn>(r[SDD_RTN_STREAM_OPEN]);
  t.streamSection = reinterpret_cast<SddStreamFn>(r[SDD_RTN_STREAM_SECTION]);
  t.streamRead = reinterpret_cast<SddStreamFn>(r[SDD_RTN_STREAM_READ]);
  t.streamTell = reinterpret_cast<SddStreamFn>(r[SDD_RTN_STREAM_TELL]);
  t.streamSeek = reinterpret_cast<SddStreamFn>(r[SDD_RTN_STREAM_SEEK]);
  t.getInfo = reinterpret_cast<SddGetInfoFn>(r[SDD_RTN_GET_INFO]);
  t.getData = reinterpret_cast<SddDataFn>(r[SDD_RTN_GET_DATA]);
  t.setData = reinterpret_cast<SddDataFn>(r[SDD_RTN_SET_DATA]);
  t.localUp = reinterpret_cast<SddLocalUpFn>(r[SDD_RTN_LOCAL_UP]);
  t.localDown = reinterpret_cast<SddLocalDownFn>(r[SDD_RTN_LOCAL_DOWN]);
  t.allocProc = reinterpret_cast<SddAllocProcFn>(r[SDD_RTN_ALLOC_PROC]);
  t.freeProc = reinterpret_cast<SddFreeProcFn>(r[SDD_RTN_FREE_PROC]);
  t.setUser = reinterpret_cast<SddSetUserFn>(r[SDD_RTN_SET_USER]);
  t.setSoRtn = reinterpret_cast<SddSetSoRtnFn>(r[SDD_RTN_SET_SO_RTN]);
  t.streamClose = reinterpret_cast<SddStreamCloseFn>(r[SDD_RTN_STREAM_CLOSE]);
  // streamSeek, getInfo, setData and localDown may be null, so a caller has to test them first, as
  // FilterBuildDate does with getInfo.
  return t.streamOpen && t.streamSection && t.streamRead && t.streamTell && t.getData &&
         t.localUp && t.allocProc && t.freeProc && t.setUser && t.setSoRtn && t.streamClose;
}

FilterLibrary::~FilterLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

std::unique_ptr<FilterLibrary> FilterLibrary::Load(const std::string &path, std::string &error) {
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *why = dlerror();
    error = "cannot load the filter " + path + ": " + (why ? why : "unknown reason");
    return nullptr;
  }
  auto getRtns = reinterpret_cast<SddGetRtnsFn>(dlsym(handle, "VwGetRtns"));
  if (getRtns == nullptr) {
    dlclose(handle);
    error = path + " is not a filter: it has no VwGetRtns";
    return nullptr;
  }
  // Zeroed so that a slot the filter leaves unset reads as null, which TableFromRoutines relies
  // on.
  void *routines[SDD_RTN_TABLE_SIZE] = {};
  getRtns(routines, kInterfaceLevel);
  std::unique_ptr<FilterLibrary> lib(new FilterLibrary);
  // From here the object owns the handle: the early return below closes the library through the
  // destructor.
  lib->handle_ = handle;
  lib->path_ = path;
  if (!TableFromRoutines(routines, lib->table_)) {
    error = path + ": the filter's routine table lacks entry points";
    return nullptr;
  }
  // dlsym on the filter's handle also searches the libraries it links
  lib->table_.setOption =
      reinterpret_cast<decltype(FilterTable::setOption)>(dlsym(handle, "UTSetGlobalOption"));
  return lib;
}

std::string FilterBuildDate(const FilterTable &table) {
  if (table.getInfo == nullptr) return {};
  char date[32] = {};  // the filter writes 12 bytes
  // Only a result of 1 counts as success; an absent routine or another result gives an empty
  // string.
  if (table.getInfo(date, 8) != 1) return {};
  date[sizeof date - 1] = 0;
  return date;
}

#ifndef SDD_BIN_TO_LIB
#define SDD_BIN_TO_LIB "../lib"
#endif
#ifndef SDD_FILTER_SONAME
#define SDD_FILTER_SONAME "libsddfilter.so.1"
#endif

std::string DefaultFilterPath() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // A bare file name leaves the search to the dynamic loader's usual directories.
  if (ec) return SDD_FILTER_SONAME;
  // Beside the program in the build directory; in the library directory of
  // an installed tree, wherever that tree is.
  const fs::path dir = self.parent_path();
  // The first existing candidate wins, and with ec passed a failed lookup counts as absent instead
  // of throwing.
  for (const fs::path &p :
       {dir / "libsddfilter.so", dir / SDD_FILTER_SONAME, dir / SDD_BIN_TO_LIB / SDD_FILTER_SONAME})
    if (fs::exists(p, ec)) return p.lexically_normal().string();
  // Nothing was found, so the installed location is returned anyway: with the default macros, a
  // program in /opt/x/bin gives /opt/x/lib/libsddfilter.so.1.
  return (dir / SDD_BIN_TO_LIB / SDD_FILTER_SONAME).lexically_normal().string();
}

}  // namespace sddhost
