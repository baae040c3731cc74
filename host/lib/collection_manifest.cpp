// SPDX-License-Identifier: Apache-2.0
// The manifest of an output directory: one JSON line per input and command,
// merged across the runs into that directory.
#include <fcntl.h>
#include <sddconv/collection.h>
#include <sddconv/encoding.h>
#include <sddconv/utf8.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace sddhost {
namespace {

using nlohmann::ordered_json;

ordered_json NullIfEmpty(const std::string &s) {
  return s.empty() ? ordered_json(nullptr) : ordered_json(ToValidUtf8(s));
}

// The command a version-1 line was written by, from its first output's
// suffix (the names of the converting commands' outputs); empty when none
// tells (no outputs: a failure, or standard output).
std::string CommandFromOutputs(const std::vector<std::string> &outputs) {
  if (outputs.empty()) return "";
  const std::string &o = outputs.front();
  struct Suffix {
    const char *suffix, *command;
  };
  // longest first: ".info.txt" before ".txt"
  static constexpr Suffix kSuffixes[] = {
      {".info.txt", "info"}, {".trace.txt", "trace"}, {".txt", "text"},
      {".json", "json"},     {".svg", "svg"},
  };
  for (const Suffix &s : kSuffixes)
    if (o.ends_with(s.suffix)) return s.command;
  return "";
}

}  // namespace

std::string ManifestLine(const ManifestEntry &e) {
  ordered_json j;
  j["manifest"] = kManifestVersion;
  j["path"] = ToValidUtf8(e.path);
  if (!IsUtf8(e.path)) j["path_bytes"] = HexBytes(e.path);
  j["size"] = e.size ? ordered_json(*e.size) : ordered_json(nullptr);
  j["sha256"] = NullIfEmpty(e.sha256);
  j["type"] = NullIfEmpty(e.type);
  j["command"] = NullIfEmpty(e.command);
  ordered_json options = ordered_json::array();
  for (const std::string &o : e.options) options.push_back(ToValidUtf8(o));
  j["options"] = std::move(options);
  j["status"] = e.status;
  j["reason"] = NullIfEmpty(e.reason);
  ordered_json outputs = ordered_json::array();
  bool allUtf8 = true;
  for (const std::string &o : e.outputs) {
    outputs.push_back(ToValidUtf8(o));
    allUtf8 &= IsUtf8(o);
  }
  j["outputs"] = std::move(outputs);
  // the names' bytes only when one of them is not UTF-8 (an svg run names a
  // page a section)
  if (!allUtf8) {
    ordered_json outputBytes = ordered_json::array();
    for (const std::string &o : e.outputs) outputBytes.push_back(HexBytes(o));
    j["outputs_bytes"] = std::move(outputBytes);
  }
  if (e.sections) j["sections"] = *e.sections;
  // only a document that converted with warnings has the member
  if (e.warnings) j["warnings"] = e.warnings;
  if (e.command == "images" && e.status == "converted") {
    ordered_json pictures = ordered_json::array();
    for (const ManifestPicture &p : e.pictures) {
      ordered_json q;
      q["output"] = NullIfEmpty(p.output);
      q["slide"] = p.slide;
      q["number"] = p.number;
      q["format"] = p.format;
      q["size"] = p.size;
      q["sha256"] = p.sha256;
      if (!p.left.empty()) q["reason"] = ToValidUtf8(p.left);
      pictures.push_back(std::move(q));
    }
    j["pictures"] = std::move(pictures);
  }
  return j.dump() + "\n";
}

std::optional<ManifestEntry> ParseManifestLine(std::string_view line) {
  try {
    const ordered_json j = ordered_json::parse(line);
    ManifestEntry e;
    auto text = [&](const char *key) -> std::string {
      if (!j.contains(key) || j.at(key).is_null()) return "";
      return j.at(key).get<std::string>();
    };
    if (j.contains("path_bytes")) {
      const auto bytes = UnhexBytes(j.at("path_bytes").get<std::string>());
      if (!bytes) return std::nullopt;
      e.path = *bytes;
    } else {
      e.path = j.at("path").get<std::string>();
    }
    if (!j.at("size").is_null()) e.size = j.at("size").get<uint64_t>();
    e.sha256 = text("sha256");
    e.type = text("type");
    e.command = text("command");
    if (j.contains("options")) e.options = j.at("options").get<std::vector<std::string>>();
    e.status = j.at("status").get<std::string>();
    e.reason = text("reason");
    const bool bytes = j.contains("outputs_bytes");
    for (const auto &o : bytes ? j.at("outputs_bytes") : j.at("outputs")) {
      if (bytes) {
        const auto raw = UnhexBytes(o.get<std::string>());
        if (!raw) return std::nullopt;
        e.outputs.push_back(*raw);
      } else {
        e.outputs.push_back(o.get<std::string>());
      }
    }
    if (j.contains("sections")) e.sections = j.at("sections").get<size_t>();
    if (j.contains("warnings")) e.warnings = j.at("warnings").get<size_t>();
    if (j.contains("pictures")) {
      // a picture's name is that of its output (kept exactly there), in order
      size_t next = 0;
      for (const auto &q : j.at("pictures")) {
        ManifestPicture p;
        if (!q.at("output").is_null()) {
          if (next >= e.outputs.size()) return std::nullopt;
          p.output = e.outputs[next++];
        }
        p.slide = q.at("slide").get<uint32_t>();
        p.number = q.at("number").get<uint32_t>();
        p.format = q.at("format").get<std::string>();
        p.size = q.at("size").get<uint64_t>();
        p.sha256 = q.at("sha256").get<std::string>();
        if (q.contains("reason")) p.left = q.at("reason").get<std::string>();
        e.pictures.push_back(std::move(p));
      }
    }
    if (!j.contains("manifest")) e.command = CommandFromOutputs(e.outputs);
    return e;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

std::vector<ManifestEntry> ReadManifest(const std::string &path) {
  std::vector<ManifestEntry> out;
  std::map<std::pair<std::string, std::string>, size_t> at;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    // a last line without its newline was cut short
    if (in.eof()) break;
    std::optional<ManifestEntry> e = ParseManifestLine(line);
    if (!e) continue;
    const auto [it, fresh] = at.emplace(std::make_pair(e->path, e->command), out.size());
    if (fresh)
      out.push_back(std::move(*e));
    else
      out[it->second] = std::move(*e);
  }
  return out;
}

bool DoneBefore(const ManifestEntry &before, const ManifestEntry &now,
                const std::string &outputDir) {
  if (!now.size || !before.size || *before.size != *now.size || before.sha256 != now.sha256 ||
      before.command != now.command || before.options != now.options)
    return false;
  if (before.status == "failed" || before.status == "skipped") return true;
  if (before.status != "converted") return false;
  for (const std::string &o : before.outputs) {
    std::error_code ec;
    const fs::path p = outputDir.empty() ? fs::path(o) : fs::path(outputDir) / o;
    if (!fs::is_regular_file(p, ec)) return false;
  }
  return true;
}

ManifestWriter::~ManifestWriter() {
  if (fd_ >= 0) close(fd_);
}

bool ManifestWriter::open(const std::string &path) {
  path_ = path;
  earlier_ = ReadManifest(path);
  index_.clear();
  for (size_t i = 0; i < earlier_.size(); ++i)
    index_.emplace(std::make_pair(earlier_[i].path, earlier_[i].command), i);
  const fs::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  // A last line an earlier run left cut short (killed, or the disk full)
  // is cut off, back to the end of the line before it, so that the lines of
  // this run start lines of their own.
  struct stat st {};
  char c = '\n';
  if (fstat(fd_, &st) == 0 && st.st_size > 0 && pread(fd_, &c, 1, st.st_size - 1) == 1 &&
      c != '\n') {
    off_t end = st.st_size - 1;
    while (end > 0 && pread(fd_, &c, 1, end - 1) == 1 && c != '\n') --end;
    if (ftruncate(fd_, end) != 0) {
      error_ = "cannot write " + path + ": " + std::strerror(errno);
      close(fd_);
      fd_ = -1;
      return false;
    }
    repaired_ = true;
  }
  return true;
}

const ManifestEntry *ManifestWriter::earlier(const std::string &path,
                                             const std::string &command) const {
  const auto it = index_.find(std::make_pair(path, command));
  return it == index_.end() ? nullptr : &earlier_[it->second];
}

bool ManifestWriter::appendLines(std::string_view lines) {
  if (fd_ < 0) return false;
  // Lines go whole or not at all: a write cut short (the disk full) is
  // undone, back to where the lines began.
  struct stat st {};
  const bool sized = fstat(fd_, &st) == 0;
  if (WriteAll(fd_, lines)) return true;
  const int code = errno;
  if (sized && ftruncate(fd_, st.st_size) != 0) {
    // left for the next run to cut off (open())
  }
  error_ = "cannot write " + path_ + ": " + std::strerror(code);
  close(fd_);
  fd_ = -1;
  return false;
}

bool ManifestWriter::finish() {
  if (fd_ < 0) return false;
  close(fd_);
  fd_ = -1;
  // the file holds the earlier lines, then this run's: read back, the
  // last line of each input and command wins, in the place of its first
  std::string text;
  for (const ManifestEntry &e : ReadManifest(path_)) text += ManifestLine(e);
  return WriteFileAtomically(path_, text, error_);
}

}  // namespace sddhost
