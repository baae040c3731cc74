// SPDX-License-Identifier: Apache-2.0
// Everything the filter knows about the open document, owned by the readers
// of the format: the section save block first, then the long-lived readers,
// the walk's place, what the page setup found, the style-sheet lookup, the
// field-text allowance, and whether the metadata went out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "format/attributes.h"
#include "format/extended_state.h"
#include "format/section_state.h"
#include "format/style_sheets.h"
#include "sink/text.h"

struct StreamReader;

namespace sdd {

/// Zero while no document is open, and set to a value-initialised record
/// when one opens, so a field added here can never survive into the next
/// document.
struct DocumentState {
  SectionSaveBlock save;  // first: its bytes are what hosts copy
  StreamReader *drawReader;
  StreamReader *styleReader;
  WalkState walk;
  uint8_t backgroundLayerId;  // from the page setup; read by the object reader
  StyleFieldState styleFields;
  FieldTextAllowance fieldText;
  bool metadataDone;  // properties, versions and formats went out
  ExtendedState ext;
  AttributeState attributes;  // extended output: the pools and style sheets read
};

static_assert(offsetof(DocumentState, save) == 0);
static_assert(std::is_trivially_copyable_v<DocumentState>);

}  // namespace sdd
