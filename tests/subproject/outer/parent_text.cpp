// SPDX-License-Identifier: Apache-2.0
// The parent's own program over libsddconv: the text of one document.
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>

#include <cstdio>

// Loads the filter, converts the one named file and writes its text to stdout; exits 2 on a wrong
// argument count, 1 when loading or conversion fails.
int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string error;
  auto lib = sddhost::FilterLibrary::Load(SDD_FILTER, error);
  if (!lib) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const sddhost::ConvertResult r = sddhost::ConvertFile(lib->table(), argv[1], {});
  if (!r.ok) {
    std::fprintf(stderr, "%s: %s\n", argv[1], r.error.c_str());
    return 1;
  }
  const std::string text = sddhost::RenderText(r.doc);
  // Written by length, so a zero byte in the text would not cut it short.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
