// SPDX-License-Identifier: Apache-2.0
// The walk over master pages and pages behind VwStreamRead.
#pragma once

#include <cstdint>

#include "format/object_reader.h"

struct StreamReader;

namespace sdd {

struct SectionSaveBlock;
struct WalkState;
struct ExtendedState;
struct PageNumberTable;

/// What a walk reads and moves on: the save block (page value, replay,
/// model end), its own place, and what the object records it hands on need.
struct PageWalk {
  SectionSaveBlock &save;
  WalkState &walk;
  ObjectContext objects;
  // Extended output: the page items sent as the walk enters each page.
  ExtendedState &ext;
  PageNumberTable &pageNumbers;
};

/// Walks records from wherever `draw` stands: enters master pages and pages,
/// hands object records to ReadDrawObject, places section breaks (kind 3)
/// from the page values and the host's answers, and sends kind 2 at the
/// model end, at the end of the data, or at a record that would move the
/// walk backwards. Stops after a non-zero frame answer or a section answer
/// other than 0. Always returns 0.
uint32_t WalkPages(StreamReader &draw, const PageWalk &w);

/// Counts a new section. From the second section on, when a master page
/// was seen, moves `draw` to the first master page so the next walk replays
/// the master pages, then resumes where `draw` stands now. Cannot fail.
void StartSection(StreamReader &draw, SectionSaveBlock &save);

}  // namespace sdd
