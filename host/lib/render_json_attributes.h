// SPDX-License-Identifier: Apache-2.0
// The JSON of a frame's attributes (private to libsddconv): its object
// style and its paragraphs' styles with their runs (docs/json.md).
#pragma once

#include <sddconv/document.h>

#include <nlohmann/json.hpp>

namespace sddhost {

/// Adds `style` and `paragraphStyles` to a frame's JSON when the frame has
/// them.
void AddAttributesJson(const Frame &f, nlohmann::ordered_json &j);

}  // namespace sddhost
