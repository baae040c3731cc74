// SPDX-License-Identifier: Apache-2.0
#include "output.h"

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace sddhost {

// Names the output of an input, and finds two inputs whose relative paths are the same once
// normalised.
std::string OutputName(const std::string &relative, const std::string &suffix) {
  return relative + suffix;
}

std::optional<std::pair<size_t, size_t>> FindNameClash(const std::vector<InputFile> &inputs,
                                                       const std::vector<bool> &passedOver) {
  std::map<std::string, size_t> seen;
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (i < passedOver.size() && passedOver[i]) continue;
    // "a/./deck.sdd" and "a/deck.sdd" both become "a/deck.sdd" and so clash.
    const std::string key = fs::path(inputs[i].relative).lexically_normal().string();
    const auto [it, fresh] = seen.emplace(key, i);
    // emplace leaves the earlier index in place, so the pair comes in input order.
    if (!fresh) return std::make_pair(it->second, i);
  }
  return std::nullopt;
}

}  // namespace sddhost
