// SPDX-License-Identifier: Apache-2.0
// Helpers for the host's unit tests that feed a Collector made call
// sequences by hand.
#pragma once

#include <sddconv/collector.h>
#include <sddconv/document.h>

#include <cstdint>
#include <string>

namespace hosttest {

/// The user values the tests hand the Collector.
inline constexpr uint32_t kU1 = 11, kU2 = 22;

/// One onChar call per byte of `s`.
inline void Chars(sddhost::Collector &c, const std::string &s) {
  for (unsigned char ch : s) c.onChar(ch);
}

/// A property block: its begin tag, `text`, its end tag.
inline void PropertyBlock(sddhost::Collector &c, uint32_t id, const std::string &text) {
  PropertyTagData d{id};
  c.onBeginTag(SDD_TAG_PROPERTY, id, &d);
  Chars(c, text);
  c.onEndTag(SDD_TAG_PROPERTY, SDD_TAG_CLOSE_PROPERTY);
}

}  // namespace hosttest
