// SPDX-License-Identifier: Apache-2.0
// The scan of a batch's paths: every regular file of a directory operand is
// an input, so that a batch accounts for each one; what it is gets decided
// when it is read.
#include <sddconv/collection.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace sddhost {
namespace {

// Compound files counted below a directory operand that gave nothing
// without -r, for the hint; the count stops here.
constexpr size_t kMaxCountedBelow = 100000;

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// This machine's directories for ScanDirectory. A symbolic link is never
// a directory here, so that the walk does not follow it.
bool ListLocal(const std::string &dir, std::vector<ListedEntry> &entries, std::string &error) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    ListedEntry::Kind kind = ListedEntry::Kind::kOther;
    if (it->is_symlink(e2) ? false : it->is_directory(e2))
      kind = ListedEntry::Kind::kDirectory;
    else if (it->is_regular_file(e2))
      kind = ListedEntry::Kind::kFile;
    entries.push_back({it->path().string(), kind});
  }
  if (ec) {
    entries.clear();
    error = ec.message();
    return false;
  }
  return true;
}

struct Walk {
  const ScanOptions &options;
  const DirectoryLister &list;
  std::vector<std::string> found;
  std::vector<std::string> &errors;

  void directory(const std::string &dir, int depth) {
    std::vector<ListedEntry> entries;
    std::string error;
    if (!list(dir, entries, error)) {
      errors.push_back(dir + ": cannot read the directory: " + error);
      return;
    }
    for (ListedEntry &e : entries) {
      if (e.kind == ListedEntry::Kind::kDirectory) {
        if (!options.recursive) continue;
        if (depth == kMaxScanDepth) {
          errors.push_back(e.path + ": more than " + std::to_string(kMaxScanDepth) +
                           " directory levels; not read");
          continue;
        }
        directory(e.path, depth + 1);
      } else if (e.kind == ListedEntry::Kind::kFile &&
                 ExtensionWanted(e.path, options.extensions)) {
        found.push_back(std::move(e.path));
      }
    }
  }
};

// Compound files in the subdirectories of `dir`, as far as a recursive scan
// would go, for the hint that -r finds them; unreadable parts are passed over.
size_t CountBelow(const fs::path &dir, const ScanOptions &options) {
  size_t n = 0;
  std::error_code ec;
  auto it =
      fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
  for (const auto end = fs::recursive_directory_iterator(); !ec && it != end; it.increment(ec)) {
    if (it.depth() > kMaxScanDepth) {
      it.disable_recursion_pending();
      continue;
    }
    std::error_code e2;
    if (it.depth() > 0 && !it->is_symlink(e2) && it->is_regular_file(e2) &&
        ExtensionWanted(it->path().native(), options.extensions) &&
        StartsLikeCompound(it->path().string(), false))
      if (++n == kMaxCountedBelow) break;
  }
  return n;
}

}  // namespace

bool ExtensionWanted(std::string_view path, const std::vector<std::string> &extensions) {
  if (extensions.empty()) return true;
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  ext = Lower(ext);
  for (const std::string &e : extensions)
    if (Lower(e) == ext) return true;
  return false;
}

std::vector<std::string> ScanDirectory(const std::string &root, const ScanOptions &options,
                                       const DirectoryLister &list,
                                       std::vector<std::string> &errors) {
  Walk walk{options, list, {}, errors};
  walk.directory(root, 0);
  std::sort(walk.found.begin(), walk.found.end());
  return std::move(walk.found);
}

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
    const std::vector<std::string> found = ScanDirectory(p, options, ListLocal, out.errors);
    // Without -r, a directory whose own files hold no compound file may
    // hold them deeper: the caller says so.
    if (!options.recursive && std::none_of(found.begin(), found.end(), [](const std::string &f) {
          return StartsLikeCompound(f, false);
        }))
      if (const size_t below = CountBelow(root, options)) out.below.emplace_back(p, below);
    for (const std::string &f : found)
      out.files.push_back({f, fs::path(f).lexically_relative(root).string(), true});
  }
  return out;
}

}  // namespace sddhost
