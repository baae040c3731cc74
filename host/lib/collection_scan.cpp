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

bool StartsLikeCompound(const fs::path &p) {
  std::string head;
  return ReadHead(p.string(), head) && head.starts_with(kCompoundFileHead);
}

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
      } else if (e.is_regular_file(e2) && ExtensionWanted(e.path().native(), options.extensions)) {
        found.push_back({e.path().string(), e.path().lexically_relative(root).string(), true});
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
        ExtensionWanted(it->path().native(), options.extensions) && StartsLikeCompound(it->path()))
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
    // Without -r, a directory whose own files hold no compound file may
    // hold them deeper: the caller says so.
    if (!options.recursive &&
        std::none_of(scan.found.begin(), scan.found.end(),
                     [](const InputFile &f) { return StartsLikeCompound(f.path); }))
      if (const size_t below = CountBelow(root, options)) out.below.emplace_back(p, below);
    out.files.insert(out.files.end(), scan.found.begin(), scan.found.end());
  }
  return out;
}

}  // namespace sddhost
