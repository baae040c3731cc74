// SPDX-License-Identifier: Apache-2.0
// `sddconv images`: the pictures a document holds, each once, as the files
// they are written to: deck.sdd-3-1.png is the first picture first shown
// on slide 3.
#pragma once

#include <sddconv/document.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sddhost {

/// One picture of a document as `images` writes it.
struct PictureFile {
  const Picture *picture = nullptr;
  /// Where it is first shown: the slide (its section's number when the
  /// slide's is not known) and its number among that slide's pictures.
  uint32_t slide = 0, number = 0;
  /// The name's suffix: "-3-1.png".
  std::string suffix;
  /// Empty when it is written; else why not (it was cut short).
  std::string left;
};

/// The suffix of a picture's file name in its format: "png", "jpeg", ...;
/// "bin" for a picture whose format is not known or whose bytes are coded
/// so that they are no file of their format.
std::string PictureExtension(const Picture &p);

/// The document's pictures in the order they are first shown, numbered
/// within their slide; pictures of one SHA-256 once.
std::vector<PictureFile> PictureFiles(const Document &doc);

}  // namespace sddhost
