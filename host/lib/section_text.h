// SPDX-License-Identifier: Apache-2.0
// A section's text to UTF-8 (private to libsddconv): the collector's
// Document::convertText and the driver's hand-out of each section share it.
#pragma once

#include <sddconv/charset.h>
#include <sddconv/document.h>
#include <sddconv/encoding.h>

namespace sddhost {

/// Converts every paragraph of the section's frames, notes and handout.
void ConvertSection(Utf8Converter &conv, Section &section);

}  // namespace sddhost
