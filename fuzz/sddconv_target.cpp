// SPDX-License-Identifier: Apache-2.0
// Fuzz target: sddconv's path on whole files. The input is written to a file
// and converted exactly as `sddconv` converts one: libgsf opens the compound
// file, the host loads the filter library by path and drives it through its
// routine table (ConvertFile). The same bytes then go through ConvertMemory,
// which must come to the same result.
//
// Checked: the conversion ends in a document or in one error line, never in
// one of the host's safety stops (a filter that runs away, floods the host
// or makes no progress) or an internal error; every call carried the user
// words; the output calls per document stay within the bound per section.
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fuzz_check.h"
#include "sink/text.h"

namespace {

// The per-call bound of the whole-filter target (docs/robustness.md), per
// section of the document: the host's routines answer as sddconv does.
constexpr uint64_t kCallsPerByte = 16;
constexpr uint64_t kCallsBase = 4096;
// The field-text allowance of one read: the base plus its grant per
// object-record byte walked, each drawing byte at most twice.
constexpr uint64_t kFieldTextPerByte = 2 * sdd::kFieldTextPerRecordByte;

const sddhost::FilterLibrary &Library() {
  static const sddhost::FilterLibrary *lib = [] {
    std::string error;
    auto l = sddhost::FilterLibrary::Load(SDD_FUZZ_FILTER_PATH, error);
    FUZZ_CHECK(l != nullptr, "cannot load %s: %s", SDD_FUZZ_FILTER_PATH, error.c_str());
    return l.release();  // lives for the process, as in sddconv
  }();
  return *lib;
}

// The file each input is written to, removed when the process ends
// normally. One object owns both, so the path outlives its removal.
struct InputFile {
  std::string path;
  ~InputFile() { std::remove(path.c_str()); }
};

const std::string &InputPath() {
  static const InputFile file{[] {
    // In memory where there is a tmpfs: a disk's write-back stalls would
    // show up as inputs that take over a second. SDD_FUZZ_DIR (tests) first.
    const char *dir = std::getenv("SDD_FUZZ_DIR");
    if (dir == nullptr) dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/sddfuzz-" + std::to_string(getpid()) + ".sdd";
  }()};
  return file.path;
}

// ConvertFile takes the filter's routine table, or the loaded library in
// older hosts.
template <typename Lib>
sddhost::ConvertResult Convert(const Lib &lib, const std::string &path,
                               const sddhost::ConvertOptions &options) {
  if constexpr (requires { sddhost::ConvertFile(lib.table(), path, options); })
    return sddhost::ConvertFile(lib.table(), path, options);
  else
    return sddhost::ConvertFile(lib, path, options);
}

}  // namespace

// Loads the filter before the fuzzer starts, so its coverage counts from the
// first input on.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Library();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const sddhost::FilterLibrary &lib = Library();
  {
    FILE *f = std::fopen(InputPath().c_str(), "wb");
    FUZZ_CHECK(f != nullptr, "cannot write %s", InputPath().c_str());
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size, "short write");
    std::fclose(f);
  }
  sddhost::ConvertOptions options;
  const sddhost::ConvertResult r = Convert(lib, InputPath(), options);
  if (std::getenv("SDD_FUZZ_VERBOSE"))
    std::fprintf(stderr, "ok=%d error=%s sections=%zu calls=%llu\n", r.ok, r.error.c_str(),
                 r.doc.sections.size(), (unsigned long long)r.doc.calls);
  if (!r.ok) {
    FUZZ_CHECK(!r.error.empty(), "a failed conversion without a reason");
    FUZZ_CHECK(r.error.find('\n') == std::string::npos, "error of more than one line: %s",
               r.error.c_str());
    FUZZ_CHECK(r.error.find("stopped") == std::string::npos &&
                   r.error.find("internal error") == std::string::npos &&
                   r.error.find("out of memory") == std::string::npos,
               "the host had to stop the filter: %s", r.error.c_str());
  }
  FUZZ_CHECK(r.ok == (r.kind == sddhost::ErrorKind::kNone), "ok=%d with kind %d", r.ok,
             static_cast<int>(r.kind));
  // The same bytes from memory (as the library's other callers read them):
  // the same result, word for word.
  const sddhost::ConvertResult m =
      sddhost::ConvertMemory(lib.table(), data, size, InputPath(), options);
  FUZZ_CHECK(m.ok == r.ok && m.kind == r.kind && m.error == r.error && m.doc.calls == r.doc.calls &&
                 m.doc.sections.size() == r.doc.sections.size(),
             "from memory: ok=%d error=%s calls=%llu; from the file: ok=%d error=%s calls=%llu",
             m.ok, m.error.c_str(), (unsigned long long)m.doc.calls, r.ok, r.error.c_str(),
             (unsigned long long)r.doc.calls);
  FUZZ_CHECK(r.doc.protocolErrors == 0, "%d calls with wrong user words", r.doc.protocolErrors);
  const uint64_t sections = r.doc.sections.size() + 1;
  const uint64_t bound = sections * (kCallsPerByte * size + kCallsBase + sdd::kFieldTextBase +
                                     kFieldTextPerByte * size);
  FUZZ_CHECK(r.doc.calls <= bound, "%llu output calls for a %zu-byte file in %llu sections",
             (unsigned long long)r.doc.calls, size, (unsigned long long)(sections - 1));
  return 0;
}
