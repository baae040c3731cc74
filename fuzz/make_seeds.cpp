// Writes seed inputs for the whole-filter target derived from real
// documents: each compound file named on the command line is split into its
// four streams with libgsf and written in the target's input format, once
// per host configuration below.
//
//   make_seeds OUTDIR FILE...
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz/filter_input.h"
#include "gsf/corpus.h"

namespace {

struct Config {
  const char *name;
  sddtest::Bytes bytes;
};

// Host configurations worth starting from: plain, revisiting the second
// section after its start, a 32-bit host with 1 KB buffers delivering 3
// bytes per read and answering 0 to the first section break, and a second
// open revisiting the first section before its start.
const Config kConfigs[] = {
    {"plain", {}},
    {"revisit-after", {0x10, 0, 0, 0, 1}},
    {"chunked", {0x01 | 0x08 | 0x40, 3, 0, 0, 0, 1}},
    {"reopen-revisit-before", {0x20 | 0x80, 0, 0, 0, 0}},
};

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR FILE...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  std::filesystem::create_directories(out);
  int written = 0;
  for (int i = 2; i < argc; ++i) {
    const auto streams = sddtest::LoadCompoundFile(argv[i]);
    std::vector<const sddtest::Bytes *> parts;
    static const sddtest::Bytes kNone;
    for (const char *name : sddfuzz::FilterInput::kNames) {
      auto it = streams.find(name);
      parts.push_back(it == streams.end() ? nullptr : &it->second);
    }
    // Absent streams can only be left off at the end of the input.
    while (!parts.empty() && parts.back() == nullptr) parts.pop_back();
    for (auto &p : parts)
      if (p == nullptr) p = &kNone;
    const std::string stem = std::filesystem::path(argv[i]).stem().string();
    for (const Config &c : kConfigs) {
      const sddtest::Bytes input = sddfuzz::FilterInput::Serialize(c.bytes, parts);
      std::ofstream f(out / (stem + "." + c.name), std::ios::binary);
      f.write(reinterpret_cast<const char *>(input.data()),
              static_cast<std::streamsize>(input.size()));
      ++written;
    }
  }
  std::printf("%d seeds in %s\n", written, out.c_str());
  return 0;
}
