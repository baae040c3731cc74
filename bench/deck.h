// SPDX-License-Identifier: Apache-2.0
// The benchmark deck: the four streams of a presentation of N slides (20
// text boxes of three paragraphs per slide, a notes page per slide, a
// page-number field per slide), with document properties and two versions.
// The filter benchmark reads it from memory; make_deck writes it as a
// compound file for sddconv.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sddfilter.h"

namespace sddbench {

struct DeckStreams {
  std::vector<uint8_t> draw, style, info, versions;
  /// Name and bytes of each stream, as a storage holds them.
  std::vector<std::pair<std::string, const std::vector<uint8_t> *>> named() const {
    return {{SDD_STREAM_DRAWING, &draw},
            {SDD_STREAM_STYLES, &style},
            {SDD_STREAM_INFO, &info},
            {SDD_STREAM_VERSIONS, &versions}};
  }
};

/// `rich`: every object and paragraph carries attributes (pools, style
/// sheets, sets and runs) and every slide a PNG picture; no page-number
/// field (the pools' style stream holds no field array).
DeckStreams BuildBenchDeck(int slides, bool rich = false);

}  // namespace sddbench
