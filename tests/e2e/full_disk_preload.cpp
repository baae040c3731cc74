// SPDX-License-Identifier: Apache-2.0
// A file system that fills up, for the batch tests, where no test may mount
// one: preloaded into sddconv (LD_PRELOAD), it lets the writes into one
// directory, SDD_FULL_DIR (absolute, as the program names its files), take
// SDD_FULL_BYTES bytes in all. Past them a write stores what still fits and
// returns short, the next one fails with ENOSPC, and so does a rename into
// the directory, as on a disk with no block left. Removing a file gives
// nothing back: this disk only fills.
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>

namespace {

using WriteFn = ssize_t (*)(int, const void *, size_t);
using RenameFn = int (*)(const char *, const char *);

struct Disk {
  std::string dir;                 // with its trailing '/'; empty: not armed
  std::atomic<long long> left{0};  // bytes that still fit
  WriteFn write = nullptr;
  RenameFn rename = nullptr;

  Disk() {
    write = reinterpret_cast<WriteFn>(dlsym(RTLD_NEXT, "write"));
    rename = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "rename"));
    const char *d = getenv("SDD_FULL_DIR");
    const char *bytes = getenv("SDD_FULL_BYTES");
    if (d == nullptr || bytes == nullptr || d[0] != '/') return;
    dir = d;
    if (dir.back() != '/') dir += '/';
    left = strtoll(bytes, nullptr, 10);
  }

  bool inside(const char *path) const {
    return !dir.empty() && path != nullptr && strncmp(path, dir.c_str(), dir.size()) == 0;
  }
  bool inside(int fd) const {
    if (dir.empty()) return false;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    return inside(target);
  }
};

Disk &TheDisk() {
  static Disk disk;  // made on the first call, by whichever thread
  return disk;
}

}  // namespace

extern "C" ssize_t write(int fd, const void *buf, size_t count) {
  Disk &disk = TheDisk();
  if (count == 0 || !disk.inside(fd)) return disk.write(fd, buf, count);
  long long left = disk.left.load();
  long long take = 0;
  do {
    take = static_cast<long long>(count) < left ? static_cast<long long>(count) : left;
  } while (take > 0 && !disk.left.compare_exchange_weak(left, left - take));
  if (take <= 0) {
    errno = ENOSPC;
    return -1;
  }
  const ssize_t n = disk.write(fd, buf, static_cast<size_t>(take));
  if (n >= 0 && n < take) disk.left += take - n;  // what did not go is still free
  return n;
}

extern "C" int rename(const char *from, const char *to) {
  Disk &disk = TheDisk();
  if (disk.inside(to) && disk.left.load() <= 0) {
    errno = ENOSPC;
    return -1;
  }
  return disk.rename(from, to);
}
