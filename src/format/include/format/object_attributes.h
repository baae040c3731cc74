// SPDX-License-Identifier: Apache-2.0
// Extended output of attributes: an object's attribute record (its six set
// items and its style sheet) read and resolved into its line, fill, shadow
// and text frame; a paragraph's style, item set and runs resolved into its
// paragraph style and the text styles of its runs.
#pragma once

#include <cstdint>

#include "format/attributes.h"
#include "sddfilter.h"

struct StreamReader;

namespace sdd {

struct HostSink;

/// Runs of one paragraph that are looked at for its text styles; more are
/// left out with a warning.
inline constexpr uint32_t kMaxAttributeRuns = 256;
/// Entries of a paragraph's own item set that are looked at.
inline constexpr uint32_t kMaxParagraphItems = 64;

/// What attribute output works with: the tables (null when the document's
/// pools were not read) and where to send.
struct AttributeContext {
  const HostSink &sink;
  const AttributeTables &tables;
  AttributeState &state;
  StreamReader *style;  // where arrowheads keep their points; may be null
  bool on() const { return state.usable; }
};

/// An object's own items and style sheet, which its text falls back on.
struct ObjectLook {
  const PoolItem *sets[kObjectSets] = {};
  uint32_t style = kNoStyle;
};

/// Reads the attribute record at the reader's place (its u32 length first;
/// `version` is the object record's) and sends the object's style, line,
/// fill, shadow and text frame, and for a `rectangle` (a rectangle, text,
/// title or outline object) a corner radius its items give. Leaves the
/// reader at the record's end.
void ReadObjectAttributes(StreamReader &draw, uint16_t version, uint32_t position,
                          const AttributeContext &ac, ObjectLook &look, bool rectangle);

/// The crop of a graphic object from its graphic item set (`surrogate` as
/// stored behind its picture): what is cut off left, top, right and bottom.
/// False when the pools give none.
bool ResolveGraphicCrop(const AttributeContext &ac, const ObjectLook &look, uint16_t surrogate,
                        int32_t (&crop)[4]);

/// Reads the attribute record at the reader's place as ReadObjectAttributes
/// does and returns the object's fill, resolved, without sending anything
/// (present 0 when nothing of it is known). Leaves the reader at the
/// record's end.
SddXFillStyle ResolveObjectFill(StreamReader &draw, uint16_t version, const AttributeContext &ac);

/// Sends the warning about pools that could not be read, once per document.
void WarnUnreadAttributes(const AttributeContext &ac, uint32_t position);

/// One run of a paragraph: the characters [from, to) and its item.
struct AttributeRun {
  uint16_t from, to;
  SetEntry entry;
};

/// A text style as sent: the record, then the font name's bytes.
struct TextStyleRecord {
  SddXTextStyle style;
  char name[SDD_XNAME_MAX];
};

/// A paragraph's look as stored: its style sheet, its own items, its runs.
struct ParagraphLook {
  char styleName[SDD_XNAME_MAX];
  uint32_t styleLength = 0;
  uint16_t family = 0;
  uint32_t style = kNoStyle;
  SetEntry items[kMaxParagraphItems];
  uint32_t itemCount = 0;
  AttributeRun runs[kMaxAttributeRuns];
  uint32_t runCount = 0;
  uint32_t runsLeft = 0;  // runs beyond the cap
  // by SendParagraphStyle: the text style of its look without the runs,
  // which the text styles of the runs start from
  TextStyleRecord text;
};

/// Reads the style name (u16 count and bytes, then the u16 family) and the
/// paragraph's item set (u16 count, entries of u16 which, slot,
/// surrogate) from the reader's place, as the paragraph stores them behind
/// its text.
void ReadParagraphLook(StreamReader &draw, const AttributeContext &ac, ParagraphLook &look);

/// Takes one stored run (item id, value, from, to) into the look.
void AddAttributeRun(const AttributeContext &ac, ParagraphLook &look, uint16_t item, uint16_t value,
                     uint16_t from, uint16_t to);

/// Resolves the paragraph's look (its text style kept in `p` for the text
/// styles of its runs) and sends its SDD_XITEM_PARAGRAPH_STYLE.
void SendParagraphStyle(const AttributeContext &ac, ParagraphLook &p, const ObjectLook &o);

/// The text style at character `at`, resolved; `sent` keeps the last one
/// sent, which is sent again only when the look changed.
/// `p` has been through SendParagraphStyle.
void SendTextStyleAt(const AttributeContext &ac, const ParagraphLook &p, uint32_t at,
                     TextStyleRecord &sent, bool &anySent);

}  // namespace sdd
