// SPDX-License-Identifier: Apache-2.0
// Writes benchmark decks as compound files (libgsf's writer), for the
// end-to-end runs of sddconv.
//
//   make_deck [--rich] SLIDES OUT.sdd     one deck
//   make_deck [--rich] SLIDES DIR COUNT   COUNT decks DIR/deck-0000.sdd ...
//
// --rich: the deck whose objects and paragraphs all carry attributes, with
// a picture on every slide (filter_bench's filter-rich).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "deck.h"
#include "testing/compound_writer.h"

namespace {

bool Write(const std::string &path, const sddbench::DeckStreams &deck) {
  std::vector<sddtest::NamedStream> named;
  for (const auto &[name, bytes] : deck.named()) named.push_back({name, bytes});
  std::string error;
  if (sddtest::WriteCompoundFile(path, named, error)) return true;
  std::fprintf(stderr, "make_deck: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  const bool rich = argc > 1 && std::string(argv[1]) == "--rich";
  if (rich) {
    --argc;
    ++argv;
  }
  if (argc != 3 && argc != 4) {
    std::fprintf(
        stderr, "usage: make_deck [--rich] SLIDES OUT.sdd | make_deck [--rich] SLIDES DIR COUNT\n");
    return 2;
  }
  const int slides = std::atoi(argv[1]);
  if (slides < 1) {
    std::fprintf(stderr, "make_deck: SLIDES must be at least 1\n");
    return 2;
  }
  const sddbench::DeckStreams deck = sddbench::BuildBenchDeck(slides, rich);
  if (argc == 3) return Write(argv[2], deck) ? 0 : 1;
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/deck-%04d.sdd", i);
    if (!Write(std::string(argv[2]) + name, deck)) return 1;
  }
  return 0;
}
