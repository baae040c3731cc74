// SPDX-License-Identifier: Apache-2.0
#include "svg_fonts.h"

#include <sddconv/render_parts.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace sddhost {
namespace {

constexpr double kEm = 2048;
// Widths of characters outside the tables, in 1/2048 em: most scripts'
// letters (DejaVu Sans's average, and for the other faces as much wider than
// their "n"), and the wide ones of East Asian scripts (from U+2E80).
constexpr double kDejaVuOther = 1450, kDejaVuBoldOther = 1600, kOtherPerN = 1.12, kWide = 2048;
constexpr uint32_t kFirstWide = 0x2E80;

// Family classes as the filter numbers them.
constexpr uint32_t kModern = 2, kRoman = 3, kScript = 4, kSwiss = 5;
constexpr uint32_t kFixedPitch = 1;
// Alternatives of one stored name kept at most.
constexpr size_t kMaxNames = 4;

struct Known {
  const char *name;  // lower case
  FontFace face;
  Vertical vertical = Vertical::kOwn;
};

// Faces old documents name, by the metric-compatible (or nearest) face
// Debian always has. Lower case, as compared.
constexpr std::array kKnown = {
    Known{"times new roman", FontFace::kLiberationSerif},
    Known{"times", FontFace::kLiberationSerif, Vertical::kNimbusRoman},
    Known{"times new roman ps", FontFace::kLiberationSerif},
    Known{"tms rmn", FontFace::kLiberationSerif},
    Known{"thorndale", FontFace::kLiberationSerif},
    Known{"thorndale amt", FontFace::kLiberationSerif},
    Known{"liberation serif", FontFace::kLiberationSerif},
    Known{"nimbus roman", FontFace::kLiberationSerif, Vertical::kNimbusRoman},
    Known{"nimbus roman no9 l", FontFace::kLiberationSerif, Vertical::kNimbusRoman},
    Known{"georgia", FontFace::kLiberationSerif},
    Known{"garamond", FontFace::kLiberationSerif},
    Known{"book antiqua", FontFace::kLiberationSerif},
    Known{"palatino", FontFace::kLiberationSerif},
    Known{"century schoolbook", FontFace::kLiberationSerif},
    Known{"bookman", FontFace::kLiberationSerif},
    Known{"arial", FontFace::kLiberationSans},
    Known{"helvetica", FontFace::kLiberationSans, Vertical::kNimbusSans},
    Known{"helv", FontFace::kLiberationSans},
    Known{"albany", FontFace::kLiberationSans},
    Known{"albany amt", FontFace::kLiberationSans},
    Known{"liberation sans", FontFace::kLiberationSans},
    Known{"nimbus sans", FontFace::kLiberationSans, Vertical::kNimbusSans},
    Known{"nimbus sans l", FontFace::kLiberationSans, Vertical::kNimbusSans},
    Known{"univers", FontFace::kLiberationSans},
    Known{"frutiger", FontFace::kLiberationSans},
    Known{"arial narrow", FontFace::kLiberationSans},
    Known{"courier", FontFace::kLiberationMono, Vertical::kNimbusMono},
    Known{"courier new", FontFace::kLiberationMono},
    Known{"cumberland", FontFace::kLiberationMono},
    Known{"cumberland amt", FontFace::kLiberationMono},
    Known{"liberation mono", FontFace::kLiberationMono},
    Known{"lucida console", FontFace::kLiberationMono},
    Known{"andale mono", FontFace::kLiberationMono},
    Known{"letter gothic", FontFace::kLiberationMono},
    Known{"dejavu sans", FontFace::kDejaVuSans},
    Known{"bitstream vera sans", FontFace::kDejaVuSans},
    Known{"verdana", FontFace::kDejaVuSans},
    Known{"tahoma", FontFace::kDejaVuSans},
    Known{"andale sans", FontFace::kDejaVuSans},
    Known{"andale sans ui", FontFace::kDejaVuSans},
    Known{"lucida sans unicode", FontFace::kDejaVuSans},
};

const char *Stand(FontFace f) {
  switch (f) {
    case FontFace::kLiberationSerif:
      return "'Liberation Serif', serif";
    case FontFace::kLiberationSans:
      return "'Liberation Sans', sans-serif";
    case FontFace::kLiberationMono:
      return "'Liberation Mono', monospace";
    case FontFace::kDejaVuSans:
      break;
  }
  return "'DejaVu Sans', sans-serif";
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A stored name fit to stand quoted in a font-family list: no quotes,
// backslashes or control characters, spaces trimmed.
std::string CleanName(std::string_view name) {
  std::string out;
  for (const char c : name)
    if (c != '\'' && c != '"' && c != '\\' && c != ',' && static_cast<unsigned char>(c) >= 0x20)
      out += c;
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

}  // namespace

FontChoice ChooseFont(const std::optional<std::string> &name,
                      const std::optional<uint32_t> &familyClass,
                      const std::optional<uint32_t> &pitch) {
  // a stored name may list alternatives: "Times New Roman;Times"
  std::vector<std::string> names;
  if (name)
    for (size_t start = 0; start <= name->size() && names.size() < kMaxNames;) {
      const size_t end = std::min(name->find(';', start), name->size());
      std::string part = CleanName(std::string_view(*name).substr(start, end - start));
      if (!part.empty() && std::find(names.begin(), names.end(), part) == names.end())
        names.push_back(std::move(part));
      start = end + 1;
    }
  if (names.empty() && !familyClass)
    return {FontFace::kDejaVuSans, Vertical::kOwn, "DejaVu Sans, sans-serif"};
  FontChoice c;
  auto known = kKnown.end();
  for (const std::string &n : names) {
    const std::string lower = Lower(n);
    known =
        std::find_if(kKnown.begin(), kKnown.end(), [&](const Known &k) { return lower == k.name; });
    if (known != kKnown.end()) break;
  }
  if (known != kKnown.end()) {
    c.face = known->face;
    c.vertical = known->vertical;
  } else if (pitch == kFixedPitch || familyClass == kModern)
    c.face = FontFace::kLiberationMono;
  else if (familyClass == kRoman || familyClass == kScript)
    c.face = FontFace::kLiberationSerif;  // a script face's widths are nearer a serif's
  else if (familyClass == kSwiss)
    c.face = FontFace::kLiberationSans;
  else
    c.face = FontFace::kDejaVuSans;  // decorative or unknown: fontconfig's own default
  for (const std::string &n : names) c.family += "'" + n + "', ";
  c.family += Stand(c.face);
  return c;
}

const metrics::Face &FaceMetrics(FontFace face, bool bold, bool italic) {
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  switch (face) {
    case FontFace::kLiberationSans:
      return metrics::kLiberationSans[style];
    case FontFace::kLiberationSerif:
      return metrics::kLiberationSerif[style];
    case FontFace::kLiberationMono:
      return metrics::kLiberationMono[style];
    case FontFace::kDejaVuSans:
      break;
  }
  return metrics::kDejaVuSans[style];
}

VerticalExtent VerticalMetrics(FontFace face, Vertical vertical, bool bold, bool italic) {
  // hhea ascent and descent of each URW face in its four styles (regular,
  // bold, italic, bold italic), 1/1000 em; each pair adds up to an em
  static constexpr uint16_t kNimbusRoman[4][2] = {{683, 317}, {676, 324}, {683, 317}, {699, 301}};
  static constexpr uint16_t kNimbusSans[4][2] = {{729, 271}, {729, 271}, {900, 250}, {900, 250}};
  static constexpr uint16_t kNimbusMono[4][2] = {{603, 397}, {603, 397}, {603, 397}, {603, 397}};
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  const uint16_t(*urw)[2] = vertical == Vertical::kNimbusRoman  ? kNimbusRoman
                            : vertical == Vertical::kNimbusSans ? kNimbusSans
                            : vertical == Vertical::kNimbusMono ? kNimbusMono
                                                                : nullptr;
  if (urw) return {urw[style][0] / 1000.0, urw[style][1] / 1000.0};
  const metrics::Face &f = FaceMetrics(face, bold, italic);
  return {f.ascent / kEm, f.descent / kEm};
}

double OtherAdvance(uint32_t cp, const metrics::Face &face) {
  if (cp >= kFirstWide) return kWide / kEm;
  if (&face == &metrics::kDejaVuSans[0] || &face == &metrics::kDejaVuSans[2])
    return kDejaVuOther / kEm;
  if (&face == &metrics::kDejaVuSans[1] || &face == &metrics::kDejaVuSans[3])
    return kDejaVuBoldOther / kEm;
  return face.widths['n' - 0x20] * kOtherPerN / kEm;
}

}  // namespace sddhost
