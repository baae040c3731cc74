#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace sddhost {
namespace {

bool IsPresentation(const fs::path &p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return ext == ".sdd" || ext == ".sda" || ext == ".sdp";
}

std::atomic<unsigned> gTempSerial{0};

}  // namespace

std::vector<InputFile> ExpandInputs(const std::vector<std::string> &paths, bool recursive) {
  std::vector<InputFile> out;
  for (const std::string &p : paths) {
    std::error_code ec;
    if (!fs::is_directory(p, ec)) {
      out.push_back({p, fs::path(p).filename().string()});
      continue;
    }
    std::vector<InputFile> found;
    auto take = [&](const fs::directory_entry &e) {
      std::error_code e2;
      if (e.is_regular_file(e2) && IsPresentation(e.path()))
        found.push_back({e.path().string(), fs::relative(e.path(), p, e2).string()});
    };
    const auto opts = fs::directory_options::skip_permission_denied;
    if (recursive) {
      for (auto it = fs::recursive_directory_iterator(p, opts, ec);
           !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        take(*it);
    } else {
      for (auto it = fs::directory_iterator(p, opts, ec); !ec && it != fs::directory_iterator();
           it.increment(ec))
        take(*it);
    }
    std::sort(found.begin(), found.end(),
              [](const InputFile &a, const InputFile &b) { return a.path < b.path; });
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

std::string OutputName(const std::string &relative, const std::string &suffix) {
  fs::path p(relative);
  p.replace_extension();
  return p.string() + suffix;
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
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail();
    done += static_cast<size_t>(n);
  }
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

}  // namespace sddhost
