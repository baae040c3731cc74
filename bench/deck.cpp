// SPDX-License-Identifier: Apache-2.0
#include "deck.h"

#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

namespace sddbench {

// Assembles the deck's four streams: drawing and styles come from one generated document sized by
// the arguments, while properties and versions are built from fixed values and stay the same for
// every deck.
DeckStreams BuildBenchDeck(int slides, bool rich) {
  using namespace sddtest;
  DeckLayout deck;
  deck.slides = slides;  // the other settings: 20 text boxes of three paragraphs, notes, a field
  if (rich) {
    deck.attributes = true;
    deck.pictures = true;
    deck.fieldPerSlide = false;
  }
  Document doc = BuildDeck(deck);
  DeckStreams d;
  // Moved, not copied, as doc is dropped on return and the drawing grows with the slide count.
  d.draw = std::move(doc.draw);
  d.style = std::move(doc.style);
  DocumentInfo info;
  info.title = "Quarterly review";
  info.subject = "Benchmark deck";
  info.created = {"Author", PackDate(1999, 4, 1), PackTime(9, 30, 0)};
  info.modified = {"Editor", PackDate(2000, 1, 15), PackTime(17, 5, 0)};
  d.info = BuildDocumentInfo(info);
  d.versions = BuildVersionList({{"v1", "first draft", {"Author", PackDate(1999, 4, 2), 0}},
                                 {"v2", "review", {"Editor", PackDate(1999, 5, 3), 0}}});
  return d;
}

}  // namespace sddbench
