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
// Debian always has, and the face fontconfig gives the name where its lines
// are set otherwise (the suite draws what fontconfig gives: a name it does
// not know is DejaVu Sans, or DejaVu Sans Mono at a fixed pitch, whatever
// the family class). Lower case, as compared.
constexpr std::array kKnown = {
    Known{"times new roman", FontFace::kLiberationSerif},
    Known{"times", FontFace::kLiberationSerif, Vertical::kNimbusRoman},
    Known{"thorndale", FontFace::kLiberationSerif},
    Known{"thorndale amt", FontFace::kLiberationSerif},
    Known{"liberation serif", FontFace::kLiberationSerif},
    Known{"nimbus roman", FontFace::kLiberationSerif, Vertical::kNimbusRoman},
    Known{"nimbus roman no9 l", FontFace::kLiberationSerif, Vertical::kNimbusRoman},
    Known{"georgia", FontFace::kDejaVuSerif},
    Known{"garamond", FontFace::kDejaVuSerif},
    Known{"cambria", FontFace::kDejaVuSerif},
    Known{"ms serif", FontFace::kDejaVuSerif},
    Known{"dejavu serif", FontFace::kDejaVuSerif},
    Known{"bitstream vera serif", FontFace::kDejaVuSerif},
    // URW faces of their own widths, nearest Liberation Serif's
    Known{"palatino", FontFace::kLiberationSerif, Vertical::kP052},
    Known{"palatino linotype", FontFace::kLiberationSerif, Vertical::kP052},
    Known{"century schoolbook", FontFace::kLiberationSerif, Vertical::kC059},
    Known{"new century schoolbook", FontFace::kLiberationSerif, Vertical::kC059},
    Known{"bookman", FontFace::kLiberationSerif, Vertical::kUrwBookman},
    Known{"bookman old style", FontFace::kLiberationSerif, Vertical::kUrwBookman},
    Known{"zapf chancery", FontFace::kLiberationSerif, Vertical::kZ003},
    Known{"comic sans ms", FontFace::kLiberationSerif, Vertical::kZ003},
    Known{"arial", FontFace::kLiberationSans},
    Known{"helvetica", FontFace::kLiberationSans, Vertical::kNimbusSans},
    Known{"albany", FontFace::kLiberationSans},
    Known{"albany amt", FontFace::kLiberationSans},
    Known{"liberation sans", FontFace::kLiberationSans},
    Known{"nimbus sans", FontFace::kLiberationSans, Vertical::kNimbusSans},
    Known{"nimbus sans l", FontFace::kLiberationSans, Vertical::kNimbusSans},
    Known{"arial narrow", FontFace::kLiberationSansNarrow},
    Known{"liberation sans narrow", FontFace::kLiberationSansNarrow},
    Known{"helvetica narrow", FontFace::kLiberationSansNarrow, Vertical::kNimbusSansNarrow},
    Known{"courier", FontFace::kLiberationMono, Vertical::kNimbusMono},
    Known{"courier new", FontFace::kLiberationMono},
    Known{"cumberland", FontFace::kLiberationMono},
    Known{"cumberland amt", FontFace::kLiberationMono},
    Known{"liberation mono", FontFace::kLiberationMono},
    Known{"andale mono", FontFace::kLiberationMono, Vertical::kDejaVuSansMono},
    Known{"dejavu sans mono", FontFace::kLiberationMono, Vertical::kDejaVuSansMono},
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
    case FontFace::kDejaVuSerif:
      return "'DejaVu Serif', serif";
    case FontFace::kLiberationSansNarrow:
      return "'Liberation Sans Narrow', sans-serif";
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
  const char *stand = nullptr;
  if (known != kKnown.end()) {
    c.face = known->face;
    c.vertical = known->vertical;
  } else if (!names.empty()) {
    // a name fontconfig does not know: its default face, by the pitch alone
    if (pitch == kFixedPitch) {
      c.face = FontFace::kLiberationMono;  // DejaVu Sans Mono's widths, a 500th of an em apart
      c.vertical = Vertical::kDejaVuSansMono;
      stand = "'DejaVu Sans Mono', monospace";
    } else {
      c.face = FontFace::kDejaVuSans;
    }
  } else if (pitch == kFixedPitch || familyClass == kModern) {
    // no name: the family class the document gives
    c.face = FontFace::kLiberationMono;
  } else if (familyClass == kRoman || familyClass == kScript) {
    c.face = FontFace::kLiberationSerif;  // a script face's widths are nearer a serif's
  } else if (familyClass == kSwiss) {
    c.face = FontFace::kLiberationSans;
  } else {
    c.face = FontFace::kDejaVuSans;  // decorative or unknown: fontconfig's own default
  }
  for (const std::string &n : names) c.family += "'" + n + "', ";
  c.family += stand ? stand : Stand(c.face);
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
    case FontFace::kDejaVuSerif:
      return metrics::kDejaVuSerif[style];
    case FontFace::kLiberationSansNarrow:
      return metrics::kLiberationSansNarrow[style];
    case FontFace::kDejaVuSans:
      break;
  }
  return metrics::kDejaVuSans[style];
}

VerticalExtent VerticalMetrics(FontFace face, Vertical vertical, bool bold, bool italic) {
  // hhea ascent and descent of each URW face in its four styles (regular,
  // bold, italic, bold italic), 1/1000 em; each pair adds up to an em
  // (DejaVu Sans Mono's in 1/2048 em)
  static constexpr uint16_t kFaces[][4][2] = {
      {{683, 317}, {676, 324}, {683, 317}, {699, 301}},      // Nimbus Roman
      {{729, 271}, {729, 271}, {900, 250}, {900, 250}},      // Nimbus Sans
      {{603, 397}, {603, 397}, {603, 397}, {603, 397}},      // Nimbus Mono PS
      {{726, 274}, {720, 280}, {733, 267}, {726, 274}},      // P052
      {{737, 263}, {737, 263}, {737, 263}, {736, 264}},      // C059
      {{717, 283}, {724, 276}, {715, 285}, {732, 268}},      // URW Bookman
      {{677, 323}, {677, 323}, {677, 323}, {677, 323}},      // Z003
      {{718, 282}, {718, 282}, {718, 282}, {718, 282}},      // Nimbus Sans Narrow
      {{1901, 483}, {1901, 483}, {1901, 483}, {1901, 483}},  // DejaVu Sans Mono
  };
  const int style = (bold ? 1 : 0) + (italic ? 2 : 0);
  if (vertical != Vertical::kOwn) {
    const auto i = static_cast<size_t>(vertical) - 1;
    const double em = vertical == Vertical::kDejaVuSansMono ? kEm : 1000.0;
    return {kFaces[i][style][0] / em, kFaces[i][style][1] / em};
  }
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
