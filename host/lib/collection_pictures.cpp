// SPDX-License-Identifier: Apache-2.0
// The names of a document's pictures as `images` writes them.
#include <sddconv/collection.h>
#include <sddconv/document.h>

#include <map>
#include <unordered_set>

namespace sddhost {

std::string PictureExtension(const Picture &p) {
  // zlib-coded pixels or a metafile container are the stored bytes, not a
  // file a viewer opens as its format
  if (p.coding != SDD_XCODING_RAW || p.format == SDD_XPICTURE_UNKNOWN) return "bin";
  return p.formatName();
}

std::vector<PictureFile> PictureFiles(const Document &doc) {
  std::vector<PictureFile> out;
  std::map<uint32_t, uint32_t> perSlide;
  std::unordered_set<std::string> seen;
  size_t written = 0;
  for (const Picture &p : doc.pictures) {
    if (!seen.insert(p.sha256).second) continue;
    PictureFile f;
    f.picture = &p;
    if (!p.uses.empty()) {
      const Picture::Use &u = p.uses.front();
      f.slide = u.slide != 0 ? u.slide : u.section;
    }
    f.number = ++perSlide[f.slide];
    f.suffix =
        "-" + std::to_string(f.slide) + "-" + std::to_string(f.number) + "." + PictureExtension(p);
    if (!p.complete)
      f.left = "cut short: " + std::to_string(p.bytes.size()) + " bytes of it are stored";
    else if (written >= kMaxPictureFiles)
      f.left = "past the " + std::to_string(kMaxPictureFiles) + " pictures one document writes";
    else
      ++written;
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace sddhost
