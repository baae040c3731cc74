// The walk over master pages and pages behind VwStreamRead.
#pragma once

#include <cstdint>

struct FilterProc;
struct StreamReader;

namespace sdd {

/// Walks records from wherever `draw` stands: enters master pages and pages,
/// hands object records to ReadDrawObject, places section breaks (kind 3)
/// from the page values and the host's answers, and sends kind 2 at the
/// model end, at the end of the data, or at a record that would move the
/// walk backwards. Stops after a non-zero frame answer or a section answer
/// other than 0. `style` may be null. Always returns 0.
uint32_t WalkPages(StreamReader &draw, StreamReader *style, FilterProc &proc);

/// Counts a new section. From the second section on, when a master page
/// was seen, moves `draw` to the first master page so the next walk replays
/// the master pages, then resumes where `draw` stands now. Cannot fail.
void StartSection(StreamReader &draw, FilterProc &proc);

}  // namespace sdd
