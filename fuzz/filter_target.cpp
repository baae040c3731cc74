// SPDX-License-Identifier: Apache-2.0
// Fuzz target: the whole filter through the in-memory test host, driven
// through the exported entry points as a host drives them.
//
// Input (see fuzz/filter_input.h): a host configuration and the answers to
// the filter's breaks, then up to four streams. The target opens the
// document, reads every section to the end (calling VwStreamRead again
// while a read stops early), revisits one section through the save block,
// may open the document a second time without closing it, and closes it.
//
// Checked on every entry-point call:
//  - the bound: output calls plus host calls at most kCallsPerByte times the
//    total stream size plus kCallsBase plus the field-text part;
//  - the call protocol: user words and always-zero words, no character code
//    above 255, frames as 804, 1024, setting 9, text, 1025, 805, break 10,
//    property and format blocks closed, a section that begins with its type
//    and ends with its vector header, and a read that ends with break 2, or
//    with a break whose non-zero answer stopped it;
//  - statuses 0, 9 or 11; FileInfo written only on success and only where
//    the filter owns it; no stream left open after a failed open, after a
//    close, or after a section that closed the document; a closed document
//    answers every section call with 9 and calls nothing;
//  - a revisit whose walk state equals the marked one reproduces the
//    marked section's output call for call.
//
// Built with SDD_FUZZ_EXTENDED (fuzz/filter_extended_target.cpp) the target
// sets SDD_OPTION_EXTENDED before the first open (see *Extended output*
// below for what decides the second open and the reads) and checks the
// extended calls too: each record as large as its item says, with words in
// range; a frame info in every frame, a line only behind a line's; field
// tags closed inside a frame's text; extra property blocks behind the plain
// block they complete. A document opened without the option sends no id of
// the extended range (the plain checks reject them). A document that reads
// clean, its drawing stream cut short, warns or sends what it sent whole.
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_proc.h"
#include "filter_input.h"
#include "fuzz_check.h"
#include "io/stream_reader.h"
#include "sddutil.h"
#include "sink/text.h"
#include "testing/test_host.h"

namespace {

using sddfuzz::FilterInput;
using sddtest::Call;
using sddtest::MemStorage;
using sddtest::Recorder;

// The written bound (docs/robustness.md): calls per entry-point call.
// Per stream byte: a byte may be read once by a record walk and once more
// by a look-ahead or a field lookup, each read may cost a fill (getInfo,
// tell, seek, read on a host that delivers one byte at a time) and send one
// character.
constexpr uint64_t kCallsPerByte = 16;
// Fixed part: the date and time formats, the vector header, and the reads
// of fixed-size records met at the end of a stream, each a failed fill.
constexpr uint64_t kCallsBase = 4096;
// Field strings: a read may send up to kFieldTextBase characters of them,
// plus kFieldTextPerRecordByte for every byte of the object records it
// walks; a read walks each drawing byte at most twice (the master page
// replay, then the pages). Each character is one output call and one byte
// of the style stream, read once, in fills of `bytesPerFill` bytes (one on
// a host that delivers one byte per read), each fill at most
// kHostCallsPerFill host calls.
uint64_t FieldTextBound(uint64_t drawBytes, uint64_t bytesPerFill) {
  const uint64_t chars = sdd::kFieldTextBase + 2 * sdd::kFieldTextPerRecordByte * drawBytes;
  return chars + (sddfuzz::kHostCallsPerFill * chars + bytesPerFill - 1) / bytesPerFill;
}
// Calls recorded per entry-point call for the protocol checks; a call that
// makes more is checked against the bound only. Recording a million calls
// and freeing them costs the sanitizer build most of a second, which would
// pass for a hang.
constexpr size_t kRecordedCalls = 1 << 16;

// Host protocol (not a filter limit): a host that follows the section
// protocol needs at most one section per page record and one read per
// record, and every record has a 10-byte header. Beyond that the filter
// would be making no progress.
uint64_t MaxSections(const FilterInput &in) { return in.drawSize() / 10 + 2; }
uint64_t MaxReadsPerSection(const FilterInput &in) { return in.drawSize() / 10 + 2; }

struct WalkState {
  uint16_t lastPageValue;
  uint32_t inMasterPage, inPage, masterPageEnd, pageEnd;
  uint8_t backgroundLayerId;
  bool operator==(const WalkState &) const = default;
};

// The walk state that decides what a read sends: an end position counts
// only while its flag is set (the walker looks at it only then, and sets it
// afresh at every master page and page).
WalkState Walk(const FilterProc &p) {
  const sdd::WalkState &w = p.doc.walk;
  return {p.doc.save.lastPageValue,
          w.inMasterPage,
          w.inPage,
          w.inMasterPage != 0 ? w.masterPageEnd : 0,
          w.inPage != 0 ? w.pageEnd : 0,
          p.doc.backgroundLayerId};
}

bool SameCall(const Call &a, const Call &b) {
  return a.id == b.id && std::memcmp(a.a, b.a, sizeof a.a) == 0 && a.hasData == b.hasData &&
         a.data == b.data;
}

uint32_t Word(const Call &c, size_t i) {
  uint32_t v = 0;
  if (c.data.size() >= (i + 1) * 4) std::memcpy(&v, c.data.data() + i * 4, 4);
  return v;
}

bool KnownPropertyId(uint32_t id) {
  static constexpr uint32_t kIds[] = {
      SDD_PROP_COMMENT,         SDD_PROP_KEYWORDS,        SDD_PROP_MODIFIED_BY,
      SDD_PROP_SUBJECT,         SDD_PROP_TITLE,           SDD_PROP_CREATED_DATE,
      SDD_PROP_EDITING_TIME,    SDD_PROP_PRINTED_DATE,    SDD_PROP_CREATED_BY,
      SDD_PROP_MODIFIED_DATE,   SDD_PROP_REVISION,        SDD_PROP_VERSION_DATE,
      SDD_PROP_VERSION_STRING1, SDD_PROP_VERSION_STRING2, SDD_PROP_USER_FIELD};
  for (uint32_t k : kIds)
    if (k == id) return true;
  return false;
}

enum class Entry { kOpen, kSection, kRead, kQuiet };

#ifdef SDD_FUZZ_EXTENDED
constexpr bool kExtendedTarget = true;
#else
constexpr bool kExtendedTarget = false;
#endif

// Extended output's records outside the frame protocol: pages between
// frames, warnings there, in a frame's text or in a section's metadata.
void CheckPage(const Call &c) {
  FUZZ_CHECK(c.a[1] == sizeof(SddXPage) && c.data.size() == sizeof(SddXPage), "page record size %u",
             c.a[1]);
  const uint32_t flags = Word(c, 0), kind = Word(c, 1);
  FUZZ_CHECK((flags & ~3u) == 0, "page flags %#x", flags);
  FUZZ_CHECK(kind <= SDD_XPAGE_HANDOUT || kind == SDD_XPAGE_UNKNOWN, "page kind %u", kind);
  FUZZ_CHECK(Word(c, 5) <= SDD_XORIENTATION_LANDSCAPE && Word(c, 11) == 0,
             "page orientation %u or reserved word %u", Word(c, 5), Word(c, 11));
  if (flags & SDD_XPAGE_FLAG_MASTER)
    FUZZ_CHECK(Word(c, 10) == SDD_XNONE, "a master page names master %u", Word(c, 10));
  else if (kind == SDD_XPAGE_STANDARD)
    FUZZ_CHECK(Word(c, 2) >= 1 && Word(c, 2) != SDD_XNONE, "standard page number %u", Word(c, 2));
  if (!(flags & SDD_XPAGE_FLAG_MASTER) && kind != SDD_XPAGE_STANDARD && kind != SDD_XPAGE_NOTES)
    FUZZ_CHECK(Word(c, 2) == SDD_XNONE, "page kind %u numbered %u", kind, Word(c, 2));
}

bool IsItem(const Call &c, uint32_t id) { return c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == id; }

/// What a page is drawn over: its master pages, then its background.
void CheckPageSurroundings(const Call &c) {
  if (IsItem(c, SDD_XITEM_PAGE_MASTERS)) {
    FUZZ_CHECK(c.a[1] == c.data.size() && c.a[1] >= sizeof(SddXPageMasters),
               "page masters record size %u", c.a[1]);
    const uint32_t stored = Word(c, 0), count = Word(c, 1);
    FUZZ_CHECK(count <= SDD_XPAGE_MASTERS_MAX && count <= stored &&
                   c.a[1] == sizeof(SddXPageMasters) + sizeof(SddXMasterUse) * count,
               "page masters %u of %u in %u bytes", count, stored, c.a[1]);
    for (uint32_t i = 0; i < count; ++i)
      FUZZ_CHECK(Word(c, 4 + 9 * i) <= 0xFFFF, "master index %u", Word(c, 4 + 9 * i));
    return;
  }
  FUZZ_CHECK(c.a[1] == sizeof(SddXPageBackground) && c.data.size() == sizeof(SddXPageBackground),
             "page background record size %u", c.a[1]);
  const uint32_t source = Word(c, 0);
  FUZZ_CHECK(source == SDD_XBACKGROUND_PAGE || source == SDD_XBACKGROUND_MASTER,
             "background source %u", source);
  FUZZ_CHECK((source == SDD_XBACKGROUND_MASTER) == (Word(c, 1) != SDD_XNONE),
             "background of source %u names master %u", source, Word(c, 1));
  FUZZ_CHECK(Word(c, 2) != 0 && Word(c, 3) == 0, "background at %u, reserved %u", Word(c, 2),
             Word(c, 3));
}

void CheckWarning(const Call &c) {
  FUZZ_CHECK(c.a[1] == sizeof(SddXWarning) && c.data.size() == sizeof(SddXWarning),
             "warning record size %u", c.a[1]);
  const uint32_t code = Word(c, 0);
  FUZZ_CHECK((code >= SDD_XWARN_GROUP_MEMBERS_NOT_FOUND && code <= SDD_XWARN_LIMIT) ||
                 code == SDD_XWARN_GEOMETRY_UNREAD ||
                 (code >= SDD_XWARN_PICTURE_UNREAD && code <= SDD_XWARN_PICTURE_TOO_LARGE) ||
                 (code >= SDD_XWARN_MASTERS_UNREAD && code <= SDD_XWARN_BACKGROUND_UNREAD) ||
                 (code >= SDD_XWARN_INFO_CUT && code <= SDD_XWARN_OBJECT_OTHER_INVENTOR) ||
                 (code >= SDD_XWARN_POOL_UNREADABLE && code <= SDD_XWARN_RUNS_CUT),
             "warning code %u", code);
  FUZZ_CHECK(Word(c, 3) == 0, "warning reserved word set");
}

bool IsAttributeItem(const Call &c) {
  return c.id == SDD_OUT_VECTOR_ITEM && c.a[0] >= SDD_XITEM_PARAGRAPH_STYLE &&
         c.a[0] <= SDD_XITEM_BULLET;
}

/// An attribute record: its size, the name behind it, and no present bit
/// beyond its kind's.
void CheckAttributeItem(const Call &c) {
  struct Kind {
    uint32_t id, size, lengthWord, presentMask;
  };
  static constexpr Kind kKinds[] = {
      {SDD_XITEM_PARAGRAPH_STYLE, sizeof(SddXParagraphStyle), 15, 0x7F},
      {SDD_XITEM_TEXT_STYLE, sizeof(SddXTextStyle), 12, 0x1FF},
      {SDD_XITEM_TEXT_FRAME, sizeof(SddXTextFrame), 0, 0x3FF},
      {SDD_XITEM_LINE_STYLE, sizeof(SddXLineStyle), 0, 0x7FF},
      {SDD_XITEM_FILL_STYLE, sizeof(SddXFillStyle), 0, 0x3F},
      {SDD_XITEM_SHADOW, sizeof(SddXShadow), 0, 0xF},
      {SDD_XITEM_OBJECT_STYLE, sizeof(SddXObjectStyle), 2, 0},
      {SDD_XITEM_BULLET, sizeof(SddXBullet), 8, 0}};
  if (c.a[0] == SDD_XITEM_ARROW) {
    const uint32_t n = Word(c, 1);
    FUZZ_CHECK(n >= 1 && n <= SDD_XARROW_MAX_POINTS && n <= Word(c, 2) && Word(c, 0) <= 1 &&
                   c.a[1] == sizeof(SddXArrow) + 8 * n,
               "arrow record of %u points, size %u", n, c.a[1]);
    return;
  }
  for (const Kind &k : kKinds) {
    if (c.a[0] != k.id) continue;
    uint32_t name = 0;
    if (k.lengthWord != 0) {
      FUZZ_CHECK(c.data.size() >= k.size, "attribute record %#x of %zu bytes", k.id, c.data.size());
      name = Word(c, k.lengthWord);
      FUZZ_CHECK(name <= SDD_XNAME_MAX, "a name of %u bytes", name);
    }
    FUZZ_CHECK(c.a[1] == k.size + name, "attribute record %#x size %u", k.id, c.a[1]);
    if (k.id == SDD_XITEM_OBJECT_STYLE || k.id == SDD_XITEM_BULLET) return;
    FUZZ_CHECK((Word(c, 0) & ~k.presentMask) == 0, "attribute record %#x present bits %#x", k.id,
               Word(c, 0));
    // an object's records go out only when they say something
    if (k.lengthWord == 0)
      FUZZ_CHECK(Word(c, 0) != 0, "attribute record %#x with nothing present", k.id);
    return;
  }
}

// The plain block an extra property block stands behind (0: none needed).
uint32_t PlainBlockOf(uint32_t xprop) {
  switch (xprop) {
    case SDD_XPROP_CREATED_AT:
      return SDD_PROP_CREATED_DATE;
    case SDD_XPROP_MODIFIED_AT:
      return SDD_PROP_MODIFIED_DATE;
    case SDD_XPROP_PRINTED_AT:
      return SDD_PROP_PRINTED_DATE;
    case SDD_XPROP_EDITING_DURATION:
      return SDD_PROP_EDITING_TIME;
    case SDD_XPROP_VERSION_AT:
      return SDD_PROP_VERSION_DATE;
    default:
      return 0;
  }
}

bool KnownExtendedPropertyId(uint32_t id) {
  return PlainBlockOf(id) != 0 || id == SDD_XPROP_USER_FIELD_NAME ||
         id == SDD_XPROP_TEMPLATE_NAME || id == SDD_XPROP_TEMPLATE_FILE ||
         id == SDD_XPROP_TEMPLATE_AT;
}

// A stamp's text: "YYYY-MM-DD", optionally "Thh:mm:ss"; a duration "h...:mm:ss".
bool StampText(const std::string &t, bool duration) {
  auto digits = [&](size_t from, size_t n) {
    if (from + n > t.size()) return false;
    for (size_t i = from; i < from + n; ++i)
      if (t[i] < '0' || t[i] > '9') return false;
    return true;
  };
  if (duration) {
    const size_t colon = t.find(':');
    return colon != std::string::npos && colon >= 1 && digits(0, colon) && t.size() == colon + 6 &&
           digits(colon + 1, 2) && t[colon + 3] == ':' && digits(colon + 4, 2);
  }
  const bool date =
      t.size() >= 10 && digits(0, 4) && t[4] == '-' && digits(5, 2) && t[7] == '-' && digits(8, 2);
  if (!date) return false;
  return t.size() == 10 || (t.size() == 19 && t[10] == 'T' && digits(11, 2) && t[13] == ':' &&
                            digits(14, 2) && t[16] == ':' && digits(17, 2));
}

// Checks the calls one entry point made.
void CheckProtocol(Entry entry, const std::vector<Call> &calls, bool firstSection, int32_t status,
                   bool extended) {
  if (entry == Entry::kOpen || entry == Entry::kQuiet) {
    FUZZ_CHECK(calls.empty(), "an entry point that sends nothing made %zu output calls",
               calls.size());
    return;
  }
  for (const Call &c : calls)
    if (c.id == SDD_OUT_CHAR)
      FUZZ_CHECK(c.a[0] <= 255, "OutChar(%u): an end-of-data value reached the host", c.a[0]);

  if (entry == Entry::kSection) {
    if (calls.empty()) return;  // status 9 before anything (checked by the caller)
    FUZZ_CHECK(calls.front().id == SDD_OUT_SECTION_TYPE && calls.front().a[0] == 7,
               "a section did not begin with OutSectionType(7)");
    if (status != SDD_STATUS_OK) return;
    const Call &h = calls.back();
    FUZZ_CHECK(h.id == SDD_OUT_VECTOR_HEADER && h.data.size() == 48,
               "a section did not end with its 48-byte vector header");
    FUZZ_CHECK(Word(h, 0) == 48 && Word(h, 1) == 0 && Word(h, 2) == 0 && Word(h, 5) == 1440 &&
                   Word(h, 6) == 1440 && Word(h, 7) == 1 && Word(h, 8) == 0x00FFFFFF &&
                   Word(h, 9) == 0 && Word(h, 10) == 0 && Word(h, 11) == 0,
               "vector header words");
    if (!firstSection)
      FUZZ_CHECK(calls.size() == 2, "a later section sent %zu calls, not its type and header",
                 calls.size());
    // Property and format blocks: opened, characters, closed; never nested.
    uint32_t open = 0;
    bool inBlock = false;
    uint32_t openId = 0, lastClosedId = 0;
    std::string blockText;
    for (size_t i = 1; i + 1 < calls.size(); ++i) {
      const Call &c = calls[i];
      if (extended && IsItem(c, SDD_XITEM_WARNING) && !inBlock) {
        CheckWarning(c);
        continue;
      }
      if (c.id == SDD_OUT_BEGIN_TAG) {
        FUZZ_CHECK(!inBlock, "a tag block began inside another");
        inBlock = true;
        open = c.a[0];
        openId = c.a[1];
        blockText.clear();
        if (open == SDD_TAG_PROPERTY && extended && KnownExtendedPropertyId(c.a[1])) {
          FUZZ_CHECK(c.data.size() == 4 && Word(c, 0) == c.a[1],
                     "property data does not carry the tag id");
          const uint32_t plain = PlainBlockOf(c.a[1]);
          FUZZ_CHECK(plain == 0 || lastClosedId == plain,
                     "extra property block %#x behind block %#x, not %#x", c.a[1], lastClosedId,
                     plain);
          // a template's stamp only behind its name (and its file name)
          FUZZ_CHECK(c.a[1] != SDD_XPROP_TEMPLATE_AT || lastClosedId == SDD_XPROP_TEMPLATE_NAME ||
                         lastClosedId == SDD_XPROP_TEMPLATE_FILE,
                     "template stamp behind block %#x", lastClosedId);
        } else if (open == SDD_TAG_PROPERTY) {
          FUZZ_CHECK(KnownPropertyId(c.a[1]), "unknown property id %#x", c.a[1]);
          FUZZ_CHECK(c.data.size() == 4 && Word(c, 0) == c.a[1],
                     "property data does not carry the tag id");
        } else {
          FUZZ_CHECK(open == SDD_TAG_FORMAT && c.a[1] >= 1 && c.a[1] <= 3 && !c.hasData,
                     "unexpected tag %#x %u", open, c.a[1]);
        }
      } else if (c.id == SDD_OUT_END_TAG) {
        FUZZ_CHECK(inBlock && c.a[0] == open, "an end tag without its block");
        inBlock = false;
        if (extended && open == SDD_TAG_PROPERTY &&
            (PlainBlockOf(openId) != 0 || openId == SDD_XPROP_TEMPLATE_AT))
          FUZZ_CHECK(StampText(blockText, openId == SDD_XPROP_EDITING_DURATION),
                     "extra property block %#x reads '%s'", openId, blockText.c_str());
        lastClosedId = open == SDD_TAG_PROPERTY ? openId : 0;
      } else if (c.id == SDD_OUT_CHAR || c.id == SDD_OUT_SPECIAL_CHAR) {
        FUZZ_CHECK(inBlock, "a character outside any block in a section");
        if (c.id == SDD_OUT_CHAR) blockText.push_back(static_cast<char>(c.a[0]));
      } else {
        FUZZ_CHECK(
            c.id == SDD_OUT_DOCUMENT_SETTING && !inBlock && c.a[0] == 0x54 && c.a[1] == 2415019,
            "unexpected call %s in a section", c.str().c_str());
      }
    }
    FUZZ_CHECK(!inBlock, "a tag block was left open");
    return;
  }

  // A read: frames and breaks.
  enum { kOutside, kBegun, kSetting, kFrameInfo, kText, kTextEnded, kFrameEnded } st = kOutside;
  int modelEnds = 0;
  uint32_t frameKind = 0;
  uint32_t pathLeft = 0;  // points the last path record announced and no item brought yet
  // the open picture: bytes it says it holds, and those its data items brought
  bool inPicture = false;
  uint64_t pictureSize = 0, pictureSent = 0;
  bool afterPage = false;  // nothing but a page's own records since its SDD_XITEM_PAGE
  bool inField = false;
  uint32_t fieldKind = 0, fieldFound = 0;
  size_t fieldCalls = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    const Call &c = calls[i];
    const bool last = i + 1 == calls.size();
    if (extended && IsItem(c, SDD_XITEM_WARNING) && (st == kOutside || st == kText)) {
      CheckWarning(c);
      continue;
    }
    switch (st) {
      case kOutside:
        if (extended && IsItem(c, SDD_XITEM_PAGE)) {
          CheckPage(c);
          afterPage = true;
        } else if (extended && afterPage &&
                   (IsItem(c, SDD_XITEM_PAGE_MASTERS) || IsItem(c, SDD_XITEM_PAGE_BACKGROUND))) {
          CheckPageSurroundings(c);
        } else if (c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_ITEM_FRAME_BEGIN) {
          afterPage = false;
          FUZZ_CHECK(c.a[1] == sizeof(FrameRecord) && c.data.size() == sizeof(FrameRecord),
                     "frame record size %u", c.a[1]);
          const uint32_t f = Word(c, 4);
          FUZZ_CHECK(f == 256 || f == 128 || f == 1024 || f == 2048, "frame flags %u", f);
          for (size_t w = 5; w < 14; ++w) FUZZ_CHECK(Word(c, w) == 0, "frame word %zu set", w);
          st = kBegun;
        } else {
          afterPage = false;
          FUZZ_CHECK(c.id == SDD_OUT_BREAK && (c.a[0] == 2 || c.a[0] == 3),
                     "unexpected call %s between frames", c.str().c_str());
          // The end-of-data tag sends kind 2, and when that read took the
          // reader to the model end the end check sends it once more.
          if (c.a[0] == 2) {
            FUZZ_CHECK(++modelEnds <= 2, "more than two breaks kind 2 in one read");
            FUZZ_CHECK(last || (calls[i + 1].id == SDD_OUT_BREAK && calls[i + 1].a[0] == 2),
                       "calls after break kind 2 in one read");
          }
        }
        break;
      case kBegun:
        FUZZ_CHECK(c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_ITEM_TEXT_BEGIN && c.a[1] == 0,
                   "item 804 not followed by 1024");
        st = kSetting;
        break;
      case kSetting:
        FUZZ_CHECK(c.id == SDD_OUT_OBJECT_SETTING && c.a[0] == 9 && c.a[1] == 720,
                   "item 1024 not followed by setting 9");
        st = extended ? kFrameInfo : kText;
        break;
      case kFrameInfo:
        FUZZ_CHECK(IsItem(c, SDD_XITEM_FRAME_INFO) && c.a[1] == sizeof(SddXFrameInfo) &&
                       c.data.size() == sizeof(SddXFrameInfo),
                   "setting 9 not followed by a frame info: %s", c.str().c_str());
        FUZZ_CHECK(
            (Word(c, 2) & ~(SDD_XFRAME_FLAG_MASTER | SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER)) == 0 &&
                Word(c, 7) == 0,
            "frame info flags %#x or reserved word set", Word(c, 2));
        FUZZ_CHECK(
            (Word(c, 2) & SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER) != 0
                ? Word(c, 6) >= SDD_XPLACEHOLDER_TITLE && Word(c, 6) <= SDD_XPLACEHOLDER_OTHER
                : Word(c, 6) == SDD_XPLACEHOLDER_NONE,
            "frame info placeholder kind %u with flags %#x", Word(c, 6), Word(c, 2));
        FUZZ_CHECK(Word(c, 4) <= SDD_XPAGE_HANDOUT || Word(c, 4) == SDD_XPAGE_UNKNOWN,
                   "frame info page kind %u", Word(c, 4));
        frameKind = Word(c, 0);
        if (i + 1 < calls.size() && IsItem(calls[i + 1], SDD_XITEM_LINE)) {
          const Call &l = calls[++i];
          FUZZ_CHECK(frameKind == 2, "a line record in a frame of kind %u", frameKind);
          FUZZ_CHECK(l.a[1] == sizeof(SddXLine) && l.data.size() == sizeof(SddXLine),
                     "line record size %u", l.a[1]);
        }
        st = kText;
        break;
      case kText:
        if (extended && c.id == SDD_OUT_BEGIN_TAG) {
          FUZZ_CHECK(!inField && c.a[0] == SDD_XTAG_FIELD, "tag %s in a frame's text",
                     c.str().c_str());
          FUZZ_CHECK(c.data.size() == sizeof(SddXField) && Word(c, 0) == c.a[1] &&
                         Word(c, 2) <= 1 && (Word(c, 2) == 1 || c.a[1] == 0),
                     "field tag %u data %u,%u,%u", c.a[1], Word(c, 0), Word(c, 1), Word(c, 2));
          inField = true;
          fieldKind = c.a[1];
          fieldFound = Word(c, 2);
          fieldCalls = 0;
        } else if (extended && c.id == SDD_OUT_END_TAG) {
          FUZZ_CHECK(inField && c.a[0] == SDD_XTAG_FIELD && c.a[1] == fieldKind,
                     "end tag %s without its field", c.str().c_str());
          FUZZ_CHECK(fieldFound == 1 || fieldCalls == 0, "a field not found sent %zu calls",
                     fieldCalls);
          inField = false;
        } else if (extended && IsAttributeItem(c)) {
          FUZZ_CHECK(!inField, "attribute item %u inside a field", c.a[0]);
          CheckAttributeItem(c);
        } else if (extended && c.id == SDD_OUT_VECTOR_ITEM && c.a[0] >= SDD_XITEM_TRANSFORM &&
                   c.a[0] <= SDD_XITEM_OWN_RECT) {
          // an object's geometry, in front of its text
          FUZZ_CHECK(!inField, "geometry item %u inside a field", c.a[0]);
          const size_t size = c.data.size();
          FUZZ_CHECK(size == c.a[1], "geometry item %u of size %u carries %zu bytes", c.a[0],
                     c.a[1], size);
          switch (c.a[0]) {
            case SDD_XITEM_TRANSFORM:
              FUZZ_CHECK(size == sizeof(SddXTransform) && (Word(c, 0) != 0 || Word(c, 1) != 0),
                         "transform size %zu or both angles 0", size);
              break;
            case SDD_XITEM_OWN_RECT:
              FUZZ_CHECK(size == sizeof(SddXRect) &&
                             (Word(c, 0) | Word(c, 1) | Word(c, 2) | Word(c, 3)) != 0,
                         "own rectangle of size %zu or all 0", size);
              break;
            case SDD_XITEM_ARC:
              FUZZ_CHECK(size == sizeof(SddXArc) && Word(c, 0) == frameKind &&
                             Word(c, 0) >= SDD_XARC_ELLIPSE && Word(c, 0) <= SDD_XARC_SEGMENT &&
                             Word(c, 3) <= SDD_XARC_FLAG_ANGLES,
                         "arc record %u,%u in a frame of kind %u", Word(c, 0), Word(c, 3),
                         frameKind);
              break;
            case SDD_XITEM_PATH:
              FUZZ_CHECK(size == sizeof(SddXPath) && Word(c, 0) == frameKind &&
                             Word(c, 3) <= (SDD_XPATH_FLAG_CLOSED | SDD_XPATH_FLAG_POINT_FLAGS),
                         "path record of kind %u in a frame of kind %u", Word(c, 0), frameKind);
              pathLeft = Word(c, 2);
              break;
            default:
              FUZZ_CHECK(size != 0 && size % sizeof(SddXPathPoint) == 0 &&
                             size <= SDD_XPATH_POINTS_PER_ITEM * sizeof(SddXPathPoint) &&
                             size / sizeof(SddXPathPoint) <= pathLeft,
                         "path points item of %zu bytes with %u points left", size, pathLeft);
              pathLeft -= static_cast<uint32_t>(size / sizeof(SddXPathPoint));
              break;
          }
        } else if (extended &&
                   (IsItem(c, SDD_XITEM_CORNER_RADIUS) || IsItem(c, SDD_XITEM_MEASURE))) {
          // a rectangle's stored corner radius, a measure line's points
          FUZZ_CHECK(!inField, "geometry item %u inside a field", c.a[0]);
          if (IsItem(c, SDD_XITEM_CORNER_RADIUS))
            FUZZ_CHECK(c.a[1] == sizeof(SddXCornerRadius) &&
                           c.data.size() == sizeof(SddXCornerRadius) &&
                           (frameKind == 3 || frameKind == 16 || frameKind == 17 ||
                            frameKind == 20 || frameKind == 21),
                       "corner radius of %u bytes in a frame of kind %u", c.a[1], frameKind);
          else
            FUZZ_CHECK(c.a[1] == sizeof(SddXMeasure) && c.data.size() == sizeof(SddXMeasure) &&
                           frameKind == 29 && Word(c, 4) <= SDD_XMEASURE_OWN_TEXT,
                       "measure record of %u bytes in a frame of kind %u", c.a[1], frameKind);
        } else if (extended && c.id == SDD_OUT_VECTOR_ITEM && c.a[0] >= SDD_XITEM_PICTURE &&
                   c.a[0] <= SDD_XITEM_EMBEDDED) {
          // a graphic object's or embedded object's records, its picture in chunks
          FUZZ_CHECK(!inField && c.data.size() == c.a[1], "picture item %u of size %u (%zu)",
                     c.a[0], c.a[1], c.data.size());
          const size_t size = c.data.size();
          switch (c.a[0]) {
            case SDD_XITEM_GRAPHIC:
              FUZZ_CHECK(frameKind == 22 && !inPicture && size >= sizeof(SddXGraphic) &&
                             Word(c, 5) <= SDD_XNAME_MAX && Word(c, 6) <= SDD_XNAME_MAX &&
                             size == sizeof(SddXGraphic) + Word(c, 5) + Word(c, 6) &&
                             (Word(c, 0) & ~0xFu) == 0,
                         "graphic record of %zu bytes in a frame of kind %u", size, frameKind);
              break;
            case SDD_XITEM_EMBEDDED:
              FUZZ_CHECK(frameKind == 23 && !inPicture && size >= sizeof(SddXEmbedded) &&
                             Word(c, 1) <= SDD_XNAME_MAX && Word(c, 2) <= SDD_XNAME_MAX &&
                             size == sizeof(SddXEmbedded) + Word(c, 1) + Word(c, 2) &&
                             (Word(c, 0) & ~0x3u) == 0,
                         "embedded record of %zu bytes in a frame of kind %u", size, frameKind);
              break;
            case SDD_XITEM_PICTURE:
              FUZZ_CHECK((frameKind == 22 || frameKind == 23) && !inPicture &&
                             size == sizeof(SddXPicture) && Word(c, 0) <= SDD_XPICTURE_EPS &&
                             Word(c, 1) <= SDD_XCODING_CONTAINER &&
                             Word(c, 2) <= SDD_XPICTURE_MAX_BYTES && (Word(c, 5) & ~0x3u) == 0,
                         "picture record %u,%u,%u in a frame of kind %u", Word(c, 0), Word(c, 1),
                         Word(c, 2), frameKind);
              FUZZ_CHECK((Word(c, 5) & SDD_XPICTURE_FLAG_DIMENSIONS) != 0
                             ? Word(c, 3) != 0 && Word(c, 4) != 0 && Word(c, 3) <= 65535 &&
                                   Word(c, 4) <= 65535
                             : Word(c, 3) == 0 && Word(c, 4) == 0,
                         "picture dimensions %u x %u", Word(c, 3), Word(c, 4));
              inPicture = true;
              pictureSize = Word(c, 2);
              pictureSent = 0;
              break;
            case SDD_XITEM_PICTURE_DATA:
              FUZZ_CHECK(inPicture && size != 0 && size <= SDD_XPICTURE_CHUNK_BYTES &&
                             pictureSent + size <= pictureSize,
                         "picture data of %zu bytes, %llu of %llu sent", size,
                         static_cast<unsigned long long>(pictureSent),
                         static_cast<unsigned long long>(pictureSize));
              pictureSent += size;
              break;
            default:
              FUZZ_CHECK(inPicture && size == sizeof(SddXPictureEnd) && Word(c, 0) == pictureSent &&
                             Word(c, 1) == (pictureSent == pictureSize ? 1u : 0u),
                         "picture end %u,%u after %llu of %llu bytes", Word(c, 0), Word(c, 1),
                         static_cast<unsigned long long>(pictureSent),
                         static_cast<unsigned long long>(pictureSize));
              inPicture = false;
              break;
          }
        } else if (extended && IsItem(c, SDD_XITEM_LINE)) {
          // a line's points behind its attribute records
          FUZZ_CHECK(frameKind == 2 && !inField, "a line record in a frame of kind %u", frameKind);
          FUZZ_CHECK(c.a[1] == sizeof(SddXLine) && c.data.size() == sizeof(SddXLine),
                     "line record size %u", c.a[1]);
        } else if (c.id == SDD_OUT_VECTOR_ITEM) {
          FUZZ_CHECK(!inField && !inPicture, "item %u inside a field or picture", c.a[0]);
          FUZZ_CHECK(c.a[0] == SDD_ITEM_TEXT_END && c.a[1] == 0, "item %u inside a text", c.a[0]);
          st = kTextEnded;
        } else if (inField) {
          FUZZ_CHECK(c.id == SDD_OUT_CHAR || c.id == SDD_OUT_SPECIAL_CHAR,
                     "unexpected call %s inside a field", c.str().c_str());
          ++fieldCalls;
        } else {
          FUZZ_CHECK(!inPicture, "call %s inside a picture", c.str().c_str());
          FUZZ_CHECK(c.id == SDD_OUT_CHAR || c.id == SDD_OUT_SPECIAL_CHAR ||
                         (c.id == SDD_OUT_BREAK && c.a[0] == 1),
                     "unexpected call %s inside a frame's text", c.str().c_str());
        }
        break;
      case kTextEnded:
        FUZZ_CHECK(c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_ITEM_FRAME_END && c.a[1] == 0,
                   "item 1025 not followed by 805");
        st = kFrameEnded;
        break;
      case kFrameEnded:
        FUZZ_CHECK(c.id == SDD_OUT_BREAK && c.a[0] == 10, "item 805 not followed by break 10");
        st = kOutside;
        break;
    }
  }
  FUZZ_CHECK(st == kOutside, "a read ended inside a frame");
}

// Sets or clears the extended option in the option store.
void SetExtended(bool on) {
  if (on) {
    const uint32_t one = 1;
    UTSetGlobalOption(SDD_OPTION_EXTENDED, &one, sizeof one);
  } else {
    UTClearGlobalOption(SDD_OPTION_EXTENDED);
  }
}

class Driver {
 public:
  explicit Driver(const FilterInput &in) : in_(in) {
    for (int i = 0; i < FilterInput::kStreams; ++i)
      if (in.present[i]) storage_.put(FilterInput::kNames[i], in.streams[i]);
    storage_.query4 = in.query4;
    storage_.streamOptions = in.options;
    bytes_ = 0;
    for (const auto &s : in.streams) bytes_ += s.size();
    drawBytes_ = in.drawSize();
    // What one fill loads short of the end of a stream: the buffer, or less
    // on a host that reads in chunks.
    const uint64_t buffer =
        in.bufferKilobytes != 0 ? 1024 * in.bufferKilobytes : kDefaultBufferBytes;
    bytesPerFill_ = in.options.chunk != 0 && in.options.chunk < buffer ? in.options.chunk : buffer;
    rec_.maxRecorded = kRecordedCalls;
    rec_.breakAnswer = [this](uint32_t kind) { return Answer(kind); };
  }

  void Run() {
    FilterProc *proc = VwAllocProc();
    FUZZ_CHECK(proc != nullptr, "no FilterProc");
    proc_ = proc;
    rec_.install(proc);
    if (in_.bufferKilobytes != 0)
      UTSetGlobalOption(kBufferSizeOption, &in_.bufferKilobytes, sizeof in_.bufferKilobytes);

    // Extended output: on for the first open; the option store may then
    // change (cleared or kept, as the input says) while that document is
    // read, which must not change its mode; the second open takes what the
    // store holds then.
    if (kExtendedTarget) SetExtended(true);
    extendedDoc_ = kExtendedTarget;
    const bool opened = Open();
    if (kExtendedTarget && !(in_.extendedFlags & FilterInput::kKeepExtended)) SetExtended(false);
    if (opened) {
      ReadDocument();
      if (kExtendedTarget) {
        extendedDoc_ = (in_.extendedFlags & FilterInput::kReopenExtended) != 0;
        SetExtended(extendedDoc_);
      }
      if (in_.reopen && Open()) {
        FUZZ_CHECK(storage_.openStreams() <= 2, "a second open left %d streams open",
                   storage_.openStreams());
        if (Section(true) == SDD_STATUS_OK) ReadSection();
      }
    }
    const auto close = [&] {
      VwStreamClose(storage_.io(), proc_);
      return 0;
    };
    Call0(Entry::kQuiet, close);
    FUZZ_CHECK(storage_.openStreams() == 0, "%d streams open after VwStreamClose",
               storage_.openStreams());
    Call0(Entry::kQuiet, close);  // a second close releases nothing
    UTClearGlobalOption(kBufferSizeOption);
    if (kExtendedTarget) SetExtended(false);
    FUZZ_CHECK(rec_.protocolErrors == 0, "%d calls with wrong user or zero words",
               rec_.protocolErrors);
    VwFreeProc(proc);
    // For the figures in docs/robustness.md: the largest call count of one
    // entry-point call against the streams' size.
    if (std::getenv("SDD_FUZZ_STATS"))
      std::fprintf(stderr,
                   "stats bytes=%llu max_calls=%llu revisit_compared=%zu total_calls=%llu\n",
                   (unsigned long long)bytes_, (unsigned long long)maxCalls_, revisitCompared_,
                   (unsigned long long)totalCalls_);
  }

  /// Output and host calls of the whole run.
  uint64_t totalCalls() const { return totalCalls_; }

 private:
  int32_t Answer(uint32_t kind) {
    int32_t a = 0;
    if (replaying_) {
      a = replayPos_ < replayAnswers_.size() ? replayAnswers_[replayPos_++] : 0;
    } else {
      a = in_.answer(kind, nextAnswer_++);
      if (recording_) replayAnswers_.push_back(a);
    }
    lastBreakKind_ = kind;
    lastAnswer_ = static_cast<uint16_t>(a);
    return a;
  }

  uint64_t HostCalls() const {
    uint64_t n = static_cast<uint64_t>(storage_.counts.total());
    for (const auto &s : storage_.opened) n += static_cast<uint64_t>(s->counts.total());
    return n;
  }

  // Runs one entry-point call, checks the bound and the protocol.
  template <typename F>
  int32_t Call0(Entry entry, F f, bool firstSection = false) {
    rec_.clear();
    const uint64_t hostBefore = HostCalls();
    const int32_t status = f();
    const uint64_t calls = rec_.total + (HostCalls() - hostBefore);
    const uint64_t bound =
        kCallsPerByte * bytes_ + kCallsBase + FieldTextBound(drawBytes_, bytesPerFill_);
    FUZZ_CHECK(calls <= bound, "%llu calls for %llu stream bytes, bound %llu",
               (unsigned long long)calls, (unsigned long long)bytes_, (unsigned long long)bound);
    if (calls > maxCalls_) maxCalls_ = calls;
    totalCalls_ += calls;
    if (rec_.total <= rec_.calls.size())
      CheckProtocol(entry, rec_.calls, firstSection, status, extendedDoc_);
    return status;
  }

  bool Open() {
    FileInfo info;
    std::memset(&info, 0xAB, sizeof info);
    const int32_t st =
        Call0(Entry::kOpen, [&] { return VwStreamOpen(storage_.io(), 0, 0, &info, proc_); });
    FUZZ_CHECK(st == SDD_STATUS_OK || st == SDD_STATUS_NO_STREAM || st == SDD_STATUS_PROTECTED,
               "VwStreamOpen status %d", st);
    const auto *raw = reinterpret_cast<const uint8_t *>(&info);
    for (size_t i = 8; i < 16; ++i) FUZZ_CHECK(raw[i] == 0xAB, "FileInfo byte %zu written", i);
    if (st != SDD_STATUS_OK) {
      for (size_t i = 0; i < sizeof info; ++i)
        FUZZ_CHECK(raw[i] == 0xAB, "FileInfo byte %zu written by a failed open", i);
      FUZZ_CHECK(storage_.openStreams() == 0, "%d streams open after status %d",
                 storage_.openStreams(), st);
      return false;
    }
    FUZZ_CHECK(info.kind == 7 && info.flags == 0x30100 &&
                   std::memcmp(info.typeName, SDD_FILE_TYPE_NAME, 19) == 0,
               "FileInfo contents");
    return true;
  }

  int32_t Section(bool first) {
    const int32_t st = Call0(
        Entry::kSection, [&] { return VwStreamSection(storage_.io(), proc_); }, first);
    FUZZ_CHECK(st == SDD_STATUS_OK || st == SDD_STATUS_NO_STREAM, "VwStreamSection status %d", st);
    if (st != SDD_STATUS_OK) CheckClosed();
    return st;
  }

  // A document closed by a failed section answers 9 and calls nothing.
  void CheckClosed() {
    FUZZ_CHECK(storage_.openStreams() == 0, "%d streams open after a section closed the document",
               storage_.openStreams());
    using Fn = int32_t (*)(HostIo *, FilterProc *);
    for (Fn fn : {static_cast<Fn>(VwStreamSection), static_cast<Fn>(VwStreamRead),
                  static_cast<Fn>(VwStreamTell), static_cast<Fn>(VwStreamSeek)}) {
      const uint64_t host = HostCalls();
      rec_.clear();
      FUZZ_CHECK(fn(storage_.io(), proc_) == SDD_STATUS_NO_STREAM && rec_.total == 0 &&
                     HostCalls() == host,
                 "a closed document did not answer 9 without calls");
    }
  }

  enum class ReadEnd { kModelEnd, kSectionEnd, kRunaway };

  // Reads until the section ends; the outputs of all reads are appended to
  // `out` when given.
  ReadEnd ReadSection(std::vector<Call> *out = nullptr) {
    for (uint64_t n = 0; n < MaxReadsPerSection(in_); ++n) {
      lastBreakKind_ = 0;
      const int32_t st = Call0(Entry::kRead, [&] { return VwStreamRead(storage_.io(), proc_); });
      FUZZ_CHECK(st == 0, "VwStreamRead status %d", st);
      if (out) out->insert(out->end(), rec_.calls.begin(), rec_.calls.end());
      // Every read ends with a break: the model end, or one whose answer
      // stopped the walk.
      FUZZ_CHECK(lastBreakKind_ != 0, "a read returned without any break");
      if (rec_.total <= rec_.calls.size()) {
        // Extended output: a section break that stops the read has the page
        // it decided on entered, and announced, behind it.
        size_t end = rec_.calls.size();
        if (extendedDoc_ && lastBreakKind_ == SDD_BREAK_SECTION)
          while (end > 0 && (IsItem(rec_.calls[end - 1], SDD_XITEM_PAGE) ||
                             IsItem(rec_.calls[end - 1], SDD_XITEM_PAGE_MASTERS) ||
                             IsItem(rec_.calls[end - 1], SDD_XITEM_PAGE_BACKGROUND) ||
                             IsItem(rec_.calls[end - 1], SDD_XITEM_WARNING)))
            --end;
        FUZZ_CHECK(end > 0 && rec_.calls[end - 1].id == SDD_OUT_BREAK &&
                       rec_.calls[end - 1].a[0] == lastBreakKind_,
                   "a read did not end with its last break");
      }
      if (lastBreakKind_ == SDD_BREAK_END_OF_MODEL) return ReadEnd::kModelEnd;
      FUZZ_CHECK(lastAnswer_ != 0, "a read stopped at break %u answered 0", lastBreakKind_);
      if (lastBreakKind_ == SDD_BREAK_SECTION && lastAnswer_ == 1) return ReadEnd::kSectionEnd;
    }
    return ReadEnd::kRunaway;
  }

  void ReadDocument() {
    const uint64_t maxSections = MaxSections(in_);
    for (uint64_t s = 0; s < maxSections; ++s) {
      const bool revisitHere =
          in_.revisit != FilterInput::Revisit::kNone && s == in_.revisitSection && !revisited_;
      uint8_t block[SDD_SAVE_BLOCK_SIZE];
      WalkState markWalk{};
      const bool before = revisitHere && in_.revisit == FilterInput::Revisit::kBeforeSection;
      if (before) Mark(block, &markWalk);

      const bool first = s == 0;
      const bool metadataBefore = proc_->doc.metadataDone;
      std::vector<Call> sectionCalls;
      if (Section(first) != SDD_STATUS_OK) return;
      if (before && metadataBefore) sectionCalls = rec_.calls;

      const bool after = revisitHere && in_.revisit == FilterInput::Revisit::kAfterSection;
      if (after) Mark(block, &markWalk);

      std::vector<Call> readCalls;
      const bool compare = revisitHere && in_.exactHost() && (after || metadataBefore);
      recording_ = revisitHere;
      replayAnswers_.clear();
      const ReadEnd end = ReadSection(compare ? &readCalls : nullptr);
      recording_ = false;
      FUZZ_CHECK(end != ReadEnd::kRunaway, "section %llu needed more than %llu reads",
                 (unsigned long long)s, (unsigned long long)MaxReadsPerSection(in_));

      if (revisitHere) {
        revisited_ = true;
        VwSetData(block, proc_);
        Call0(Entry::kQuiet, [&] { return VwStreamSeek(storage_.io(), proc_); });
        const bool sameWalk = Walk(*proc_) == markWalk;
        replaying_ = true;
        replayPos_ = 0;
        std::vector<Call> again;
        if (before) {
          if (Section(false) != SDD_STATUS_OK) return;
          if (compare && sameWalk)
            FUZZ_CHECK(rec_.calls.size() == sectionCalls.size() &&
                           std::equal(rec_.calls.begin(), rec_.calls.end(), sectionCalls.begin(),
                                      SameCall),
                       "the revisited section began differently");
        }
        const ReadEnd end2 = ReadSection(compare ? &again : nullptr);
        replaying_ = false;
        if (compare && sameWalk) {
          revisitCompared_ = readCalls.size();
          FUZZ_CHECK(end2 == end, "the revisit ended differently");
          FUZZ_CHECK(again.size() == readCalls.size(), "the revisit sent %zu calls, first read %zu",
                     again.size(), readCalls.size());
          for (size_t i = 0; i < again.size(); ++i)
            FUZZ_CHECK(SameCall(again[i], readCalls[i]), "revisit call %zu: %s, first read: %s", i,
                       again[i].str().c_str(), readCalls[i].str().c_str());
        }
        if (end2 == ReadEnd::kRunaway) return;
      }
      if (end == ReadEnd::kModelEnd) return;
    }
    FUZZ_CHECK(false, "more than %llu sections", (unsigned long long)maxSections);
  }

  void Mark(uint8_t *block, WalkState *walk) {
    Call0(Entry::kQuiet, [&] { return VwStreamTell(storage_.io(), proc_); });
    VwGetData(block, proc_);
    uint32_t high;
    std::memcpy(&high, block + 8, 4);
    FUZZ_CHECK((high >> 16) == 0, "save block word 3 has high bits set");
    *walk = Walk(*proc_);
  }

  const FilterInput &in_;
  MemStorage storage_;
  Recorder rec_;
  FilterProc *proc_ = nullptr;
  uint64_t bytes_ = 0;
  uint64_t drawBytes_ = 0;
  uint64_t bytesPerFill_ = 0;  // bytes one fill of a reader loads short of the end
  uint64_t maxCalls_ = 0;
  uint64_t totalCalls_ = 0;
  size_t nextAnswer_ = 0;
  uint32_t lastBreakKind_ = 0;
  uint16_t lastAnswer_ = 0;
  bool revisited_ = false;
  bool recording_ = false;
  bool replaying_ = false;
  bool extendedDoc_ = false;  // the open document was opened with the extended option
  std::vector<int32_t> replayAnswers_;
  size_t replayPos_ = 0;
  size_t revisitCompared_ = 0;  // calls of the revisit compared with the first read
};

// Extended output: damage is told. The document is read once more the way
// sddconv reads it (a host that fails nothing, every section break answered
// 1, every frame end 0), and again with its drawing stream cut short at
// kCuts places. A cut read must send a warning or exactly the intact read's
// calls: either the walk needed none of the bytes behind the cut, or it ran
// into the end of the data before the model end and says so. Only when the
// intact read is clean (no warning, read to the model end, every call
// recorded) is there anything to compare. A changed byte need not warn (it
// may be a character of a text, or a size that still fits), so only cuts are
// held to this.
constexpr int kCuts = 3;
// Output and host calls of the driver's whole run above which the cuts are
// not checked: the four readings would cost four times as much again, past
// the target's time limit under the sanitizers.
constexpr uint64_t kCutCheckCalls = uint64_t{1} << 18;

struct Reading {
  std::vector<Call> calls;
  bool warned = false;
  bool toModelEnd = false;  // the last read ended with the model end
  bool recordedAll = true;
};

Reading ReadAsSddconv(const FilterInput &in, const sddtest::Bytes &drawing, uint64_t maxSteps) {
  MemStorage storage;
  for (int i = 0; i < FilterInput::kStreams; ++i)
    if (in.present[i]) storage.put(FilterInput::kNames[i], i == 0 ? drawing : in.streams[i]);
  storage.query4 = in.query4;
  Reading out;
  sddtest::RecordedProc p;
  p.rec.maxRecorded = kRecordedCalls;
  uint32_t lastBreak = 0;
  // Past the calls it records, a reading is of no use: its breaks then stop
  // the read, so that a large document costs no more than one pass.
  p.rec.breakAnswer = [&lastBreak, &p](uint32_t kind) {
    lastBreak = kind;
    if (p.rec.total > p.rec.calls.size()) return kind == SDD_BREAK_SECTION ? 2 : 1;
    return kind == SDD_BREAK_SECTION ? 1 : 0;
  };
  SetExtended(true);
  FileInfo info;
  if (VwStreamOpen(storage.io(), 0, 0, &info, p.proc) == SDD_STATUS_OK) {
    // with these answers a read ends at the model end or at a section break
    for (uint64_t s = 0; s < maxSteps; ++s) {
      if (VwStreamSection(storage.io(), p.proc) != SDD_STATUS_OK) break;
      lastBreak = 0;
      VwStreamRead(storage.io(), p.proc);
      out.toModelEnd = lastBreak == SDD_BREAK_END_OF_MODEL;
      if (lastBreak != SDD_BREAK_SECTION || p.rec.total > p.rec.calls.size()) break;
    }
  }
  VwStreamClose(storage.io(), p.proc);
  SetExtended(false);
  out.recordedAll = p.rec.total == p.rec.calls.size();
  for (const Call &c : p.rec.calls) out.warned |= IsItem(c, SDD_XITEM_WARNING);
  out.calls = std::move(p.rec.calls);
  return out;
}

void CheckCutsAreTold(const FilterInput &in) {
  if (!in.present[0] || in.drawSize() < 2) return;
  const sddtest::Bytes &drawing = in.streams[0];
  // host protocol, as MaxSections: a step per record header at most
  const uint64_t maxSteps = drawing.size() / 10 + 2;
  const Reading whole = ReadAsSddconv(in, drawing, maxSteps);
  if (whole.warned || !whole.toModelEnd || !whole.recordedAll) return;
  int warned = 0, same = 0;
  for (int k = 1; k <= kCuts; ++k) {
    const size_t at = drawing.size() * static_cast<size_t>(k) / (kCuts + 1);
    const sddtest::Bytes cut(drawing.begin(), drawing.begin() + static_cast<ptrdiff_t>(at));
    const Reading r = ReadAsSddconv(in, cut, maxSteps);
    warned += r.warned;
    if (r.warned || !r.recordedAll) continue;
    bool equal = r.calls.size() == whole.calls.size();
    for (size_t i = 0; equal && i < r.calls.size(); ++i)
      equal = SameCall(r.calls[i], whole.calls[i]);
    same += equal;
    FUZZ_CHECK(equal,
               "the drawing stream cut at byte %zu of %zu changed the output (%zu calls, intact "
               "%zu) without a warning",
               at, drawing.size(), r.calls.size(), whole.calls.size());
  }
  // for docs/robustness.md: how often the check had something to hold
  if (std::getenv("SDD_FUZZ_STATS"))
    std::fprintf(stderr, "cuts clean_intact=1 warned=%d unchanged=%d\n", warned, same);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const FilterInput in = FilterInput::Parse(data, size);
  Driver driver(in);
  driver.Run();
  // a document the driver found large is read again only when it is cheap
  if (kExtendedTarget && driver.totalCalls() <= kCutCheckCalls) CheckCutsAreTold(in);
  return 0;
}
