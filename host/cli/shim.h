// Error kinds and memory input until libsddconv reports and offers them
// itself; removed once it does.
#pragma once

#include <fcntl.h>
#include <sddconv/document.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "output.h"

namespace sddhost::shim {

// Converts a document held in memory by way of a temporary file, and sorts a failed conversion
// into a kind by the start of its error text. ConvertMemory writes the bytes, runs ConvertFile on
// the temporary path and passes the result to Classify, which may open that path again, so the
// file must still exist then. The sorting depends on the exact wording of the messages: a failure
// worded otherwise ends up as kOther.
enum class ErrorKind { kNone, kNotCompound, kDamaged, kNotPresentation, kOther };

// rfind with position 0 can match only at the start, so the rest of the string is not searched.
inline bool StartsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

inline bool FileHasSignature(const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char head[kCompoundSignature.size()];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A file shorter than the signature gives a shorter view, which compares unequal.
  return std::string_view(head, n) == kCompoundSignature;
}

/// Gives r.error the plain words of its kind; returns the kind.
inline ErrorKind Classify(ConvertResult &r, const std::string &diskPath) {
  if (r.ok) return ErrorKind::kNone;
  if (StartsWith(r.error, "not a compound file")) {
    if (FileHasSignature(diskPath)) {
      r.error = "damaged compound file (cut short or overwritten)";
      return ErrorKind::kDamaged;
    }
    r.error = "not a compound file";
    return ErrorKind::kNotCompound;
  }
  if (StartsWith(r.error, "cannot be read")) {
    // the system's own message names the path again
    const int fd = open(diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
    } else {
      // errno is still that of the failed open(). When the open succeeds, the message is left as
      // it was.
      r.error = std::string("cannot be read: ") + std::strerror(errno);
    }
    return ErrorKind::kOther;
  }
  if (StartsWith(r.error, "lacks the stream \"StarDrawDocument3\"")) {
    r.error = "not a StarOffice drawing or presentation (it has no drawing stream)";
    return ErrorKind::kNotPresentation;
  }
  return ErrorKind::kOther;
}

/// ConvertFile over bytes in memory, through a temporary file.
inline ConvertResult ConvertMemory(const FilterTable &table, const std::string &bytes,
                                   const std::string &name, const ConvertOptions &options,
                                   ErrorKind &kind) {
  const char *tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/sddconv-stdin-XXXXXX";
  // mkstemp creates the file and replaces the six X in `path` itself, so the name is final only
  // after this call.
  const int fd = mkstemp(path.data());
  ConvertResult r;
  r.doc.path = name;
  if (fd < 0) {
    r.error = "cannot make a temporary file for standard input";
    return r;
  }
  // Removes the file on every return below. It is declared after the check of fd, when there is a
  // file to remove.
  struct Remove {
    std::string p;
    ~Remove() { unlink(p.c_str()); }
  } remove{path};
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // write() may take only part of the bytes, so the loop goes on until all are out; a count that
  // falls short here means that it failed.
  if (done != bytes.size()) {
    r.error = "cannot make a temporary file for standard input";
    return r;
  }
  r = ConvertFile(table, path, options);
  kind = Classify(r, path);
  // The assignment from ConvertFile replaced the whole result, so the name is set again in place
  // of the temporary path.
  r.doc.path = name;
  return r;
}

}  // namespace sddhost::shim
