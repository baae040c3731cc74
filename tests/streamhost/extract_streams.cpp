// SPDX-License-Identifier: Apache-2.0
// extract_streams OUTDIR FILE...: each compound file's top-level streams
// into OUTDIR/<file name>/, one file per stream named as the stream, for
// stream_host on any platform. Streams whose names would not make a plain
// file name (the "\5SummaryInformation" kind) are left out: the filter
// opens none of them.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "corpus.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::cerr << "usage: extract_streams OUTDIR FILE...\n";
    return 2;
  }
  namespace fs = std::filesystem;
  for (int i = 2; i < argc; ++i) {
    try {
      const fs::path dir = fs::path(argv[1]) / fs::path(argv[i]).filename();
      fs::create_directories(dir);
      for (const auto &[name, bytes] : sddtest::LoadCompoundFile(argv[i])) {
        bool plain = !name.empty();
        for (unsigned char c : name) plain = plain && (std::isalnum(c) || c == '_');
        if (!plain) continue;
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + (dir / name).string());
      }
    } catch (const std::exception &e) {
      std::cerr << "extract_streams: " << argv[i] << ": " << e.what() << "\n";
      return 1;
    }
  }
  return 0;
}
