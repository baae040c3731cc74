// SPDX-License-Identifier: Apache-2.0
// An outside C++ host of the installed libsddconv: loads the filter named on
// the command line, converts one presentation and prints what `sddconv text`
// prints.
//
//   convert FILTER FILE
//
// Exit status: 0 converted, 1 the filter or the file failed, 2 usage.
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: convert FILTER FILE\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<sddhost::FilterLibrary> lib = sddhost::FilterLibrary::Load(argv[1], error);
  if (!lib) {
    std::fprintf(stderr, "convert: %s\n", error.c_str());
    return 1;
  }
  const sddhost::ConvertResult r = sddhost::ConvertFile(lib->table(), argv[2], {});
  if (!r.ok) {
    std::fprintf(stderr, "convert: %s: %s\n", argv[2], r.error.c_str());
    return 1;
  }
  const std::string text = sddhost::RenderText(r.doc);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
