// SPDX-License-Identifier: Apache-2.0
// Reading, hashing and writing the files of a batch: whole reads and writes
// that survive interruptions, SHA-256 through Nettle, and files that
// appear whole or not at all.
#include <dlfcn.h>
#include <fcntl.h>
#include <nettle/sha2.h>
#include <sddconv/collection.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <type_traits>

#include "compound_check.h"

namespace fs = std::filesystem;

namespace sddhost {
namespace {

// Bytes read at a time while hashing.
constexpr size_t kHashChunk = 1 << 16;

// Tells apart the temporary files of one process: the names also carry the process id, and two
// writers for the same path, even on two threads, get different numbers.
std::atomic<unsigned> gTempSerial{0};

// SHA-256 through Nettle, which takes the processor's SHA instructions
// where there are some (hashing must not slow a batch down) and has no
// start-up work of its own. It is loaded on the first hash rather than
// linked: binding its symbols at start would cost every process 0.55 M
// instructions, a twentieth of `sddconv text FILE`, that hashes nothing.
struct Nettle {
  // `decltype` takes the types from Nettle's header without referring to the functions themselves,
  // so nothing here has to be linked.
  decltype(&nettle_sha256_init) init = nullptr;
  decltype(&nettle_sha256_update) update = nullptr;
  decltype(&nettle_sha256_digest) digest = nullptr;
};

// Null when Nettle cannot be loaded. Loaded once and kept for the process.
const Nettle *LoadNettle() {
  // The static is initialised once even when several threads hash for the first time together. A
  // failed load is kept as well and is not tried again.
  static const Nettle nettle = [] {
    Nettle n;
    // The handle is not closed, because the function pointers are used for as long as the process
    // runs.
    void *lib = dlopen(SDD_NETTLE_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) return n;
    auto find = [lib](auto &fn, const char *name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(lib, name));
      return fn != nullptr;
    };
    // `init` doubles as the mark of a complete load: if any of the three symbols is missing it is
    // nulled, and LoadNettle returns null.
    if (!(find(n.init, "nettle_sha256_init") && find(n.update, "nettle_sha256_update") &&
          find(n.digest, "nettle_sha256_digest")))
      n.init = nullptr;
    return n;
  }();
  return nettle.init != nullptr ? &nettle : nullptr;
}

class Sha256Sum {
 public:
  Sha256Sum() : nettle_(LoadNettle()) {
    // Neither Sha256 nor HashFile catches this, so their callers see an exception, not an empty
    // sum.
    if (nettle_ == nullptr) throw std::runtime_error("SHA-256 is not available");
    nettle_->init(&ctx_);
  }
  void update(const void *data, size_t size) {
    nettle_->update(&ctx_, size, static_cast<const uint8_t *>(data));
  }
  std::string hex() {
    uint8_t md[SHA256_DIGEST_SIZE];
    nettle_->digest(&ctx_, sizeof md, md);
    return HexBytes(std::string_view(reinterpret_cast<const char *>(md), sizeof md));
  }

 private:
  const Nettle *nettle_;
  sha256_ctx ctx_;
};

}  // namespace

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Through unsigned char, since a negative char would give an index outside the digits. Byte
    // 0xAF gives 10 and 15, so "af".
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Takes just what HexBytes writes: upper-case digits and odd lengths are refused. An empty input
// gives an empty string, not nullopt.
std::optional<std::string> UnhexBytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// A read may return less than asked for, hence the loop. A result below `size` means the end of
// the file or an error; the two are not told apart.
size_t ReadFully(int fd, char *buf, size_t size) {
  size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure too, otherwise the loop could go round forever.
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string Sha256(std::string_view bytes) {
  Sha256Sum sum;
  sum.update(bytes.data(), bytes.size());
  return sum.hex();
}

bool ReadHead(const std::string &path, std::string &head) {
  // O_NOCTTY keeps a terminal given as a path from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  head.resize(kHeadBytes);
  // Cut to what was read, so a file shorter than kHeadBytes gives a shorter head.
  head.resize(ReadFully(fd, head.data(), head.size()));
  close(fd);
  return true;
}

// `unread` is the answer for a file that cannot be opened.
bool StartsLikeCompound(const std::string &path, bool unread) {
  std::string head;
  return ReadHead(path, head) ? IsCompoundHead(head) : unread;
}

bool ReadSmallFile(const std::string &path, uint64_t maxSize, std::string &bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxSize;
  if (ok) {
    // The size was held against `maxSize` before this, which bounds the memory taken.
    bytes.resize(static_cast<size_t>(st.st_size));
    const size_t got = ReadFully(fd, bytes.data(), bytes.size());
    // a file that shrank or grew meanwhile is read the slow way
    char more;
    // One more read must find the end of the file; a byte there means it has grown since fstat.
    ok = got == bytes.size() && ::read(fd, &more, 1) == 0;
  }
  close(fd);
  return ok;
}

// `sha256` is set only on success, while `size` and `head` may hold a part of the file after a
// failure.
bool HashFile(const std::string &path, uint64_t &size, std::string &sha256, std::string &error,
              std::string *head, const std::function<bool()> &stopped) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // a pipe or device read here would be gone for the conversion
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    close(fd);
    return false;
  }
  Sha256Sum sum;
  char buf[kHashChunk];  // not a vector: zeroing it would cost more than the hash
  size = 0;
  if (head != nullptr) head->clear();
  // Only a file larger than any compound file of 512-byte sectors may be
  // too large for its kind; its header says.
  bool headerChecked = static_cast<uint64_t>(st.st_size) <= kMaxSmallSectorFileBytes;
  for (;;) {
    // Asked before each chunk, so a stop waits for one read of at most 64 KiB and its hashing.
    if (stopped && stopped()) {
      error = "interrupted";
      close(fd);
      return false;
    }
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    // Looked at once, on the first read, so a file with a damaged header is given up before the
    // rest of it is read.
    if (!headerChecked && size == 0 && static_cast<size_t>(n) >= kCompoundHeaderBytes) {
      headerChecked = true;
      const std::string_view first(buf, kCompoundHeaderBytes);
      if (IsCompoundHead(first))
        if (std::optional<std::string> d = CompoundHeaderDamage(
                reinterpret_cast<const uint8_t *>(buf), static_cast<uint64_t>(st.st_size))) {
          error = std::move(*d);
          close(fd);
          return false;
        }
    }
    sum.update(buf, static_cast<size_t>(n));
    if (head != nullptr && head->size() < kHeadBytes)
      head->append(buf, std::min(static_cast<size_t>(n), kHeadBytes - head->size()));
    size += static_cast<uint64_t>(n);
  }
  close(fd);
  sha256 = sum.hex();
  return true;
}

// An empty `content` still makes an empty file. `error` and `code` are written only on failure.
bool WriteFileAtomically(const std::string &path, std::string_view content, std::string &error,
                         int *code) {
  AtomicFileWriter out(path);
  const bool ok = out.write(content) && out.commit();
  if (!ok) error = out.error();
  if (!ok && code != nullptr) *code = out.errorCode();
  return ok;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) close(fd_);
  // Still set only when neither commit nor release succeeded, so an abandoned writer leaves
  // nothing behind.
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool AtomicFileWriter::open() {
  const fs::path target(path_);
  std::error_code ec;
  // An error here is not looked at: if the directory is missing, opening the file below fails and
  // reports it.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string temp =
      path_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(gTempSerial.fetch_add(1));
  // The temporary lies beside its target, so the later rename stays within one directory. O_EXCL
  // refuses a name that exists already.
  fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) return fail();
  // Set only once the file is ours, so that fail() and the destructor never unlink another's.
  temp_ = temp;
  return true;
}

bool AtomicFileWriter::fail() {
  if (!failed_) {
    // errno is read before close and unlink, which may change it. Only the first failure is kept.
    code_ = errno;
    error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  }
  failed_ = true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  return false;
}

bool AtomicFileWriter::write(std::string_view data) {
  // The file is opened by the first write, release or commit; after a failure each of them returns
  // false.
  if (failed_ || (fd_ < 0 && !open())) return false;
  return WriteAll(fd_, data) || fail();
}

// Closes the file and hands its name over: from here the caller must rename or unlink it.
bool AtomicFileWriter::release(std::string &temp) {
  if (failed_ || (fd_ < 0 && !open())) return false;
  const int fd = fd_;
  // Forgotten before the close, so that fail() does not close the same number again; another
  // thread may have been given it by then.
  fd_ = -1;
  if (close(fd) != 0) return fail();
  temp = std::move(temp_);
  temp_.clear();
  return true;
}

bool AtomicFileWriter::commit() {
  if (failed_ || (fd_ < 0 && !open())) return false;
  const int fd = fd_;
  fd_ = -1;
  // The rename replaces an existing target in one step, so a reader finds the old content or the
  // new, not a part.
  if (close(fd) != 0 || rename(temp_.c_str(), path_.c_str()) != 0) return fail();
  temp_.clear();
  return true;
}

AtomicFileSet::~AtomicFileSet() { removeAll(); }

void AtomicFileSet::removeAll() {
  for (const Pending &f : files_) unlink(f.temp.c_str());
  files_.clear();
}

// The content goes to a temporary, and nothing appears under its final name before commit. One
// failure drops the files added before it and ends the set.
bool AtomicFileSet::add(const std::string &path, std::string_view content) {
  if (failed_) return false;
  AtomicFileWriter w(path);
  std::string temp;
  if (!w.write(content) || !w.release(temp)) {
    error_ = w.error();
    code_ = w.errorCode();
    failed_ = true;
    removeAll();
    return false;
  }
  files_.push_back({std::move(temp), path});
  return true;
}

// Each file appears whole, but the set does not appear in one step: the renames run in the order
// of adding, and those done before a failure stay.
bool AtomicFileSet::commit() {
  if (failed_) return false;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (rename(files_[i].temp.c_str(), files_[i].path.c_str()) == 0) continue;
    code_ = errno;
    error_ = "cannot write " + files_[i].path + ": " + std::strerror(errno);
    failed_ = true;
    // The first i temporaries are gone, renamed to their targets. If the second of three files
    // fails, the first stays and the temporaries of the other two are removed.
    files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(i));
    removeAll();
    return false;
  }
  files_.clear();
  return true;
}

size_t RemoveStaleTemporaries(const std::string &dir) {
  size_t removed = 0;
  std::error_code ec;
  auto it =
      fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
  for (const auto end = fs::recursive_directory_iterator(); !ec && it != end; it.increment(ec)) {
    // Entries at this depth are still looked at, but not the directories below them.
    if (it.depth() >= kMaxScanDepth) it.disable_recursion_pending();
    std::error_code e2;
    // Links are ruled out first, because is_regular_file follows them.
    if (it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
    // NAME.tmp-PID-N, as AtomicFileWriter names its files
    const std::string name = it->path().filename().string();
    const size_t at = name.rfind(".tmp-");
    if (at == std::string::npos) continue;
    const std::string tail = name.substr(at + 5);
    const size_t dash = tail.find('-');
    // Only digits, one dash and digits pass, as in "12-3". At most 9 digits of process id keep
    // stol and the cast to pid_t within range.
    if (dash == std::string::npos || dash == 0 || dash + 1 == tail.size() ||
        tail.find_first_not_of("0123456789-") != std::string::npos ||
        tail.find('-', dash + 1) != std::string::npos || dash > 9)
      continue;
    const pid_t pid = static_cast<pid_t>(std::stol(tail.substr(0, dash)));
    // a run that is still going owns its files
    if (pid == getpid() || pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (fs::remove(it->path(), e2)) ++removed;
  }
  return removed;
}

}  // namespace sddhost
