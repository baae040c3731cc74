// SPDX-License-Identifier: Apache-2.0
#include "manifest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sddconv/encoding.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "output.h"

namespace sddhost {
namespace {

using nlohmann::ordered_json;

// Bytes read at a time while hashing.
constexpr size_t kHashChunk = 1 << 16;

// Writes two digits per byte, the high half first and zeros kept, so the byte 0x0a becomes "0a"
// and Unhex gives the same bytes back.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // The cast has to come before the shift: where char is signed, a byte from 0x80 up would be
    // negative and index outside kDigits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// The reverse of Hex and just as strict: an odd length or a character outside 0-9 and a-f,
// uppercase digits included, gives nullopt. Empty text gives an empty string.
std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The digits "4" and "1" give 4 * 16 + 1 = 65, the byte 'A'.
    out += static_cast<char>(hi * 16 + lo);
  }
  return out;
}

// SHA-256 through libcrypto, which uses the processor's SHA instructions
// where there are some: hashing must not slow a batch down.
struct DigestFree {
  void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};
// One object makes one digest: the constructor starts it, update() may be called any number of
// times, and hex() finalises the context, so it is called once and last.
class Sha256Sum {
 public:
  Sha256Sum() : ctx_(EVP_MD_CTX_new()) {
    // fetched once: a fetch on every file takes libcrypto's locks each time
    static EVP_MD *const kSha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // The fetched algorithm is shared by all objects and never fetched again, so a failed first
    // fetch makes every later construction throw too.
    if (!ctx_ || kSha256 == nullptr || EVP_DigestInit_ex(ctx_.get(), kSha256, nullptr) != 1)
      throw std::runtime_error("SHA-256 is not available");
  }
  void update(const void *data, size_t size) { EVP_DigestUpdate(ctx_.get(), data, size); }
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &n);
    // The buffer has room for the largest digest; n is the real length, 32 bytes for SHA-256,
    // which gives 64 digits.
    return Hex(std::string_view(reinterpret_cast<const char *>(md), n));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestFree> ctx_;
};

}  // namespace

// ordered_json keeps keys in the order they are set here. A missing size, an empty hash and an
// empty reason are written as null, which ParseManifestLine leaves as the field's default.
std::string ManifestLine(const ManifestEntry &e) {
  ordered_json j;
  j["path"] = ToValidUtf8(e.path);
  if (!IsUtf8(e.path)) j["path_bytes"] = Hex(e.path);
  j["size"] = e.size ? ordered_json(*e.size) : ordered_json(nullptr);
  j["sha256"] = e.sha256.empty() ? ordered_json(nullptr) : ordered_json(e.sha256);
  j["status"] = e.status;
  j["reason"] = e.reason.empty() ? ordered_json(nullptr) : ordered_json(ToValidUtf8(e.reason));
  ordered_json outputs = ordered_json::array(), outputBytes = ordered_json::array();
  bool allUtf8 = true;
  for (const std::string &o : e.outputs) {
    outputs.push_back(ToValidUtf8(o));
    outputBytes.push_back(Hex(o));
    // One name that is not UTF-8 is enough to write the hexadecimal list for all outputs, since
    // the parser reads one list or the other, not a mix.
    allUtf8 &= IsUtf8(o);
  }
  j["outputs"] = outputs;
  if (!allUtf8) j["outputs_bytes"] = outputBytes;
  if (e.sections) j["sections"] = *e.sections;
  // Without an indent dump() adds no line breaks, and a newline inside a name is escaped, so an
  // entry stays on one line. dump() throws on invalid UTF-8, hence the conversions above.
  return j.dump() + "\n";
}

// Broken JSON, a key that at() does not find and a value of the wrong type all throw; the catch at
// the end turns each into nullopt.
std::optional<ManifestEntry> ParseManifestLine(std::string_view line) {
  try {
    const ordered_json j = ordered_json::parse(line);
    ManifestEntry e;
    // The exact bytes win over "path", which in that case holds replacement characters and no
    // longer names the file.
    if (j.contains("path_bytes")) {
      const auto bytes = Unhex(j.at("path_bytes").get<std::string>());
      if (!bytes) return std::nullopt;
      e.path = *bytes;
    } else {
      e.path = j.at("path").get<std::string>();
    }
    if (!j.at("size").is_null()) e.size = j.at("size").get<uint64_t>();
    if (!j.at("sha256").is_null()) e.sha256 = j.at("sha256").get<std::string>();
    e.status = j.at("status").get<std::string>();
    if (!j.at("reason").is_null()) e.reason = j.at("reason").get<std::string>();
    const ordered_json &outputs = j.contains("outputs_bytes") ? j["outputs_bytes"] : j["outputs"];
    for (const auto &o : outputs) {
      if (j.contains("outputs_bytes")) {
        const auto bytes = Unhex(o.get<std::string>());
        if (!bytes) return std::nullopt;
        e.outputs.push_back(*bytes);
      } else {
        e.outputs.push_back(o.get<std::string>());
      }
    }
    if (j.contains("sections")) e.sections = j["sections"].get<size_t>();
    return e;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::map<std::string, ManifestEntry> ReadManifest(const std::string &path) {
  std::map<std::string, ManifestEntry> out;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // a last line without its newline was cut short
    if (in.eof()) break;
    // std::move is only a cast here: the key is copied from e->path before the assignment moves
    // the entry. Assigning through [] is what lets a later line replace an earlier one.
    if (auto e = ParseManifestLine(line)) out[e->path] = std::move(*e);
  }
  return out;
}

std::string Sha256(std::string_view bytes) {
  Sha256Sum sum;
  sum.update(bytes.data(), bytes.size());
  return sum.hex();
}

// On failure `bytes` may already have been resized or partly filled, so callers use it only after
// true.
bool ReadSmallFile(const std::string &path, uint64_t maxSize, std::string &bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxSize;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    const size_t got = ReadFully(fd, bytes.data(), bytes.size());
    // a file that shrank or grew meanwhile is read the slow way
    char more;
    ok = got == bytes.size() && ::read(fd, &more, 1) == 0;
  }
  close(fd);
  return ok;
}

// The size is counted from the bytes read, not taken from fstat, so it matches the hash even when
// the file changes meanwhile. After a read error `size` and `head` hold partial values.
bool HashFile(const std::string &path, uint64_t &size, std::string &sha256, std::string &error,
              std::string *head) {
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
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A read interrupted by a signal is repeated; it is no failure of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    sum.update(buf, static_cast<size_t>(n));
    // A read may return less than the head needs, so it is gathered over several: with 3 of 8
    // bytes there, the next read adds at most 5.
    if (head != nullptr && head->size() < kCompoundFileHead.size())
      head->append(buf, std::min(static_cast<size_t>(n), kCompoundFileHead.size() - head->size()));
    size += static_cast<uint64_t>(n);
  }
  close(fd);
  sha256 = sum.hex();
  return true;
}

ManifestWriter::~ManifestWriter() {
  if (fd_ >= 0) close(fd_);
}

// The file is opened only after it has been replaced: a descriptor opened earlier would still
// write to the old one. There is no O_CREAT, as the step before has made the file.
bool ManifestWriter::start(const std::string &path, const std::vector<ManifestEntry> &kept) {
  path_ = path;
  std::string text;
  for (const ManifestEntry &e : kept) text += ManifestLine(e);
  if (!WriteFileAtomically(path, text, error_)) return false;
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ManifestWriter::appendLines(std::string_view lines) {
  if (fd_ < 0) return false;
  if (WriteAll(fd_, lines)) return true;
  // The message is built before close(), which could change errno. With fd_ at -1, active() turns
  // false and later appends fail at once, keeping this first error.
  error_ = "cannot write " + path_ + ": " + std::strerror(errno);
  close(fd_);
  fd_ = -1;
  return false;
}

}  // namespace sddhost
