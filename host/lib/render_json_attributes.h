// SPDX-License-Identifier: Apache-2.0
// The JSON of a frame's attributes (private to libsddconv): its object
// style and its paragraphs' styles with their runs (docs/json.md).
#pragma once

#include <sddconv/document.h>

#include "json_writer.h"

namespace sddhost {

/// Writes the members `style` and `paragraphStyles` of a frame's object
/// when the frame has them.
template <class W>
void WriteAttributes(W &w, const Frame &f);

/// Writes a fill as a frame's `style.fill` shows it (also a page's
/// background's).
template <class W>
void WriteFillStyle(W &w, const FillStyle &f);

}  // namespace sddhost
