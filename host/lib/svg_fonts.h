// SPDX-License-Identifier: Apache-2.0
// Fonts for the SVG pictures: the font-family list a stored font name gets
// (the name, then a face fontconfig always has that keeps its metrics, then
// the generic family), and the advance widths that stand for it when lines
// are broken.
#pragma once

#include <sddconv/render_parts.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text_metrics.h"

namespace sddhost {

/// A face fontconfig puts in place of a stored name whose widths are those
/// of one of ours (or nearest them) but whose ascent and descent are not:
/// the URW faces (fonts-urw-base35) that Times, Helvetica, Courier,
/// Palatino... resolve to, and DejaVu Sans Mono, which the suite sets the
/// lines in as well.
enum class Vertical : uint8_t {
  kOwn,
  kNimbusRoman,
  kNimbusSans,
  kNimbusMono,
  kP052,
  kC059,
  kUrwBookman,
  kZ003,
  kNimbusSansNarrow,
  kDejaVuSansMono,
};

struct FontChoice {
  FontFace face = FontFace::kDejaVuSans;  // whose widths break the lines
  Vertical vertical = Vertical::kOwn;     // whose ascent and descent set them
  std::string family;                     // the font-family value, not yet escaped
};

/// The family list and metrics for a stored font name and family class
/// (SDD_XFONT_*: 1 decorative, 2 modern, 3 roman, 4 script, 5 swiss) and
/// pitch (1 fixed). No name and no class: DejaVu Sans, today's face.
FontChoice ChooseFont(const std::optional<std::string> &name,
                      const std::optional<uint32_t> &familyClass,
                      const std::optional<uint32_t> &pitch);

/// The metrics table of a face in a style.
const metrics::Face &FaceMetrics(FontFace face, bool bold, bool italic);

/// The ascent and descent of a face in a style, in em: the face's own, or
/// those of the face `vertical` names.
struct VerticalExtent {
  double ascent = 0, descent = 0;
};
VerticalExtent VerticalMetrics(FontFace face, Vertical vertical, bool bold, bool italic);

/// The advance of a code point the face's tables lack, in em.
double OtherAdvance(uint32_t cp, const metrics::Face &face);

/// The advance of one code point in em (inline: every character of a
/// picture's text is measured).
inline double CodePointAdvance(uint32_t cp, const metrics::Face &face) {
  constexpr double kEm = 2048;
  if (cp >= 0x20 && cp <= 0x7E) return face.widths[cp - 0x20] / kEm;
  if (cp >= 0xA0 && cp <= 0xFF) return face.widths[95 + (cp - 0xA0)] / kEm;
  return OtherAdvance(cp, face);
}

}  // namespace sddhost
