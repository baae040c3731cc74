// SPDX-License-Identifier: Apache-2.0
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace sddhost {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ExtensionWanted(const fs::path &p, const std::vector<std::string> &extensions) {
  if (extensions.empty()) return true;
  std::string ext = p.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  ext = Lower(ext);
  for (const std::string &e : extensions)
    if (Lower(e) == ext) return true;
  return false;
}

}  // namespace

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
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool StartsLikeCompound(const std::string &p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  char head[kCompoundFileHead.size()];
  const size_t got = ReadFully(fd, head, sizeof head);
  close(fd);
  return std::string_view(head, got) == kCompoundFileHead;
}

namespace {

struct Scan {
  const fs::path &root;
  const ScanOptions &options;
  std::vector<InputFile> found;
  std::vector<std::string> &errors;

  void directory(const fs::path &dir, int depth) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      entries.push_back(*it);
    if (ec) {
      errors.push_back(dir.string() + ": cannot read the directory: " + ec.message());
      return;
    }
    for (const fs::directory_entry &e : entries) {
      std::error_code e2;
      if (e.is_symlink(e2) ? false : e.is_directory(e2)) {
        if (!options.recursive) continue;
        if (depth == kMaxScanDepth) {
          errors.push_back(e.path().string() + ": more than " + std::to_string(kMaxScanDepth) +
                           " directory levels; not read");
          continue;
        }
        directory(e.path(), depth + 1);
      } else if (e.is_regular_file(e2) && ExtensionWanted(e.path(), options.extensions) &&
                 (!options.checkSignature || StartsLikeCompound(e.path().string()))) {
        found.push_back({e.path().string(), e.path().lexically_relative(root).string(), true});
      }
    }
  }
};

std::atomic<unsigned> gTempSerial{0};

}  // namespace

Inputs ExpandInputs(const std::vector<std::string> &paths, const ScanOptions &options) {
  Inputs out;
  for (const std::string &p : paths) {
    std::error_code ec;
    if (p == "-") {
      InputFile in{"-", "stdin"};
      in.standardInput = true;
      out.files.push_back(in);
      continue;
    }
    if (!fs::is_directory(p, ec)) {
      out.files.push_back({p, fs::path(p).filename().string()});
      continue;
    }
    const fs::path root(p);
    Scan scan{root, options, {}, out.errors};
    scan.directory(root, 0);
    std::sort(scan.found.begin(), scan.found.end(),
              [](const InputFile &a, const InputFile &b) { return a.path < b.path; });
    out.files.insert(out.files.end(), scan.found.begin(), scan.found.end());
  }
  return out;
}

std::string OutputName(const std::string &relative, const std::string &suffix) {
  return relative + suffix;
}

std::optional<std::pair<size_t, size_t>> FindNameClash(const std::vector<InputFile> &inputs) {
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string key = fs::path(inputs[i].relative).lexically_normal().string();
    const auto [it, fresh] = seen.emplace(key, i);
    if (!fresh) return std::make_pair(it->second, i);
  }
  return std::nullopt;
}

bool WriteFileAtomically(const std::string &path, const std::string &content, std::string &error) {
  AtomicFileWriter out(path);
  const bool ok = out.write(content) && out.commit();
  if (!ok) error = out.error();
  return ok;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) close(fd_);
  if (!temp_.empty()) unlink(temp_.c_str());
}

bool AtomicFileWriter::open() {
  const fs::path target(path_);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const std::string temp =
      path_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(gTempSerial.fetch_add(1));
  fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd_ < 0) return fail();
  temp_ = temp;
  return true;
}

bool AtomicFileWriter::fail() {
  if (!failed_) error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  failed_ = true;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  return false;
}

bool AtomicFileWriter::write(std::string_view data) {
  if (failed_ || (fd_ < 0 && !open())) return false;
  return WriteAll(fd_, data) || fail();
}

bool AtomicFileWriter::release(std::string &temp) {
  if (failed_ || (fd_ < 0 && !open())) return false;
  const int fd = fd_;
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
  if (close(fd) != 0 || rename(temp_.c_str(), path_.c_str()) != 0) return fail();
  temp_.clear();
  return true;
}

AtomicFileSet::~AtomicFileSet() { removeAll(); }

void AtomicFileSet::removeAll() {
  for (const Pending &f : files_) unlink(f.temp.c_str());
  files_.clear();
}

bool AtomicFileSet::add(const std::string &path, std::string_view content) {
  if (failed_) return false;
  AtomicFileWriter w(path);
  std::string temp;
  if (!w.write(content) || !w.release(temp)) {
    error_ = w.error();
    failed_ = true;
    removeAll();
    return false;
  }
  files_.push_back({std::move(temp), path});
  return true;
}

bool AtomicFileSet::commit() {
  if (failed_) return false;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (rename(files_[i].temp.c_str(), files_[i].path.c_str()) == 0) continue;
    error_ = "cannot write " + files_[i].path + ": " + std::strerror(errno);
    failed_ = true;
    files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(i));
    removeAll();
    return false;
  }
  files_.clear();
  return true;
}

}  // namespace sddhost
