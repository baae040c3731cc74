// SPDX-License-Identifier: Apache-2.0
// Loads the top-level streams of a real compound file into memory with
// libgsf, lists the files of tests/corpus, and reads a document's drawing
// streams from one.
#pragma once

#include <gsf/gsf.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/document_builder.h"
#include "testing/test_host.h"

namespace sddtest {

inline std::map<std::string, Bytes> LoadCompoundFile(const std::string &path) {
  gsf_init();
  GError *err = nullptr;
  GsfInput *file = gsf_input_stdio_new(path.c_str(), &err);
  if (file == nullptr) throw std::runtime_error("cannot open " + path);
  GsfInfile *ole = gsf_infile_msole_new(file, &err);
  g_object_unref(file);
  if (ole == nullptr) throw std::runtime_error("not a compound file: " + path);
  std::map<std::string, Bytes> streams;
  const int n = gsf_infile_num_children(ole);
  for (int i = 0; i < n; ++i) {
    GsfInput *child = gsf_infile_child_by_index(ole, i);
    if (child == nullptr) continue;
    const char *name = gsf_input_name(child);
    const gsf_off_t size = gsf_input_size(child);
    Bytes data(static_cast<size_t>(size));
    if (size > 0 && gsf_input_read(child, static_cast<size_t>(size), data.data()) == nullptr)
      data.clear();
    if (name != nullptr) streams[name] = std::move(data);
    g_object_unref(child);
  }
  g_object_unref(ole);
  return streams;
}

inline std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto &e : std::filesystem::directory_iterator(SDD_CORPUS_DIR)) {
    const std::string ext = e.path().extension().string();
    if (ext == ".sdd" || ext == ".sda") files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Where the style-sheet item pool begins: behind the stream's header.
inline uint32_t StylePoolStart(const Bytes &s) {
  auto u16 = [&](size_t at) { return at + 2 <= s.size() ? s[at] | s[at + 1] << 8 : 0xFFFF; };
  auto u32 = [&](size_t at) {
    return at + 4 <= s.size() ? static_cast<uint32_t>(u16(at) | u16(at + 2) << 16) : 0xFFFFFFFFu;
  };
  size_t p = 14 + (u32(10) >> 8) + 10;
  const uint32_t n = u16(p);
  p += 2 + n + 8;
  const uint32_t c = u16(p);
  return u32(p + 2) + 4 * c + 14;
}

/// The drawing and style-sheet streams of the real document at `path`.
inline Document LoadDrawDocument(const std::string &path) {
  auto streams = LoadCompoundFile(path);
  Document doc;
  doc.draw = streams.at("StarDrawDocument3");
  doc.style = streams.at("SfxStyleSheets");
  doc.stylePoolStart = StylePoolStart(doc.style);
  return doc;
}

}  // namespace sddtest
