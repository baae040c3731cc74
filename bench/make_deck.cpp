// Writes benchmark decks as compound files (libgsf's writer), for the
// end-to-end runs of sddconv.
//
//   make_deck SLIDES OUT.sdd            one deck
//   make_deck SLIDES DIR COUNT          COUNT decks DIR/deck-0000.sdd ...
#include <gsf/gsf.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "deck.h"

namespace {

bool Write(const std::string &path, const sddbench::DeckStreams &deck) {
  GError *err = nullptr;
  GsfOutput *sink = gsf_output_stdio_new(path.c_str(), &err);
  if (sink == nullptr) {
    std::fprintf(stderr, "make_deck: %s: %s\n", path.c_str(), err ? err->message : "cannot create");
    if (err) g_error_free(err);
    return false;
  }
  GsfOutfile *ole = gsf_outfile_msole_new(sink);
  bool ok = ole != nullptr;
  for (const auto &[name, bytes] : deck.named()) {
    if (!ok) break;
    GsfOutput *child = gsf_outfile_new_child(ole, name.c_str(), FALSE);
    ok = child != nullptr && gsf_output_write(child, bytes->size(), bytes->data());
    if (child != nullptr) {
      ok = gsf_output_close(child) && ok;
      g_object_unref(child);
    }
  }
  if (ole != nullptr) {
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
  }
  if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
  g_object_unref(sink);
  if (!ok) std::fprintf(stderr, "make_deck: %s: cannot write\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: make_deck SLIDES OUT.sdd | make_deck SLIDES DIR COUNT\n");
    return 2;
  }
  const int slides = std::atoi(argv[1]);
  if (slides < 1) {
    std::fprintf(stderr, "make_deck: SLIDES must be at least 1\n");
    return 2;
  }
  gsf_init();
  const sddbench::DeckStreams deck = sddbench::BuildBenchDeck(slides);
  if (argc == 3) return Write(argv[2], deck) ? 0 : 1;
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/deck-%04d.sdd", i);
    if (!Write(std::string(argv[2]) + name, deck)) return 1;
  }
  return 0;
}
