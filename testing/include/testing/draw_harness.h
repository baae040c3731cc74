// SPDX-License-Identifier: Apache-2.0
// A document's drawing and style-sheet streams behind readers, a FilterProc
// with a recorder installed, and the steps of a section as the section
// driver takes them, for tests that call the drawing reader directly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "filter/filter_proc.h"
#include "format/page_setup.h"
#include "format/page_walker.h"
#include "format/records.h"
#include "format/style_sheets.h"
#include "io/stream_reader.h"
#include "testing/document_builder.h"
#include "testing/test_host.h"

namespace sddtest {

/// The recorded calls in short: characters as themselves, '|' a paragraph
/// break, '[' a frame begin, ']' a frame end (break 10), "<S>" a section
/// break, "<E>" the end of the model. Other calls are left out.
inline std::string Outline(const Recorder &rec) {
  std::string s;
  for (const Call &c : rec.calls) {
    if (c.id == SDD_OUT_CHAR) {
      s.push_back(static_cast<char>(c.a[0]));
    } else if (c.id == SDD_OUT_SPECIAL_CHAR) {
      s.push_back('\t');
    } else if (c.id == SDD_OUT_VECTOR_ITEM && c.a[0] == SDD_ITEM_FRAME_BEGIN) {
      s.push_back('[');
    } else if (c.id == SDD_OUT_BREAK) {
      switch (c.a[0]) {
        case SDD_BREAK_PARAGRAPH:
          s += '|';
          break;
        case SDD_BREAK_FRAME_END:
          s += ']';
          break;
        case SDD_BREAK_SECTION:
          s += "<S>";
          break;
        case SDD_BREAK_END_OF_MODEL:
          s += "<E>";
          break;
        default:
          s += "<?>";
          break;
      }
    }
  }
  return s;
}

/// Signed word `word` of a call's record (0 when the record is shorter).
inline int32_t Word32(const Call &c, size_t word) {
  int32_t v = 0;
  if (c.data.size() >= 4 * (word + 1)) std::memcpy(&v, c.data.data() + 4 * word, 4);
  return v;
}

inline std::string Num(int32_t v) { return v == -1 ? std::string("-") : std::to_string(v); }

/// Outline with the extras spelled out:
///   {P<kind> n<number> m<master index>} a page, {M<kind> #<index>} a master page,
///   (<kind> d<depth> p<page kind>:<page number>[ M]) frame info,
///   {L x1,y1,x2,y2} a line, {W<code>:<detail>} a warning,
///   <f<kind>> ... </f> a field in place (<f?> not found), ^ a line break.
inline std::string ExtendedOutline(const Recorder &rec) {
  std::string s;
  for (const Call &c : rec.calls) {
    switch (c.id) {
      case SDD_OUT_CHAR:
        s.push_back(static_cast<char>(c.a[0]));
        break;
      case SDD_OUT_SPECIAL_CHAR:
        s += c.a[0] == SDD_XSPECIAL_LINE_BREAK ? "^" : c.a[0] == SDD_SPECIAL_TAB ? "\t" : "<?>";
        break;
      case SDD_OUT_BREAK:
        s += c.a[0] == SDD_BREAK_PARAGRAPH      ? "|"
             : c.a[0] == SDD_BREAK_FRAME_END    ? "]"
             : c.a[0] == SDD_BREAK_SECTION      ? "<S>"
             : c.a[0] == SDD_BREAK_END_OF_MODEL ? "<E>"
                                                : "<?>";
        break;
      case SDD_OUT_VECTOR_ITEM:
        if (c.a[0] == SDD_ITEM_FRAME_BEGIN) {
          s += "[";
        } else if (c.a[0] == SDD_XITEM_PAGE) {
          const bool master = (Word32(c, 0) & SDD_XPAGE_FLAG_MASTER) != 0;
          s += master ? "{M" + Num(Word32(c, 1)) + " #" + Num(Word32(c, 2)) + "}"
                      : "{P" + Num(Word32(c, 1)) + " n" + Num(Word32(c, 2)) + " m" +
                            Num(Word32(c, 10)) + "}";
        } else if (c.a[0] == SDD_XITEM_FRAME_INFO) {
          s +=
              "(" + Num(Word32(c, 0)) + " d" + Num(Word32(c, 3)) + " p" + Num(Word32(c, 4)) + ":" +
              Num(Word32(c, 5)) + ((Word32(c, 2) & SDD_XFRAME_FLAG_MASTER) ? " M" : "") +
              ((Word32(c, 2) & SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER) ? " E" + Num(Word32(c, 6)) : "") +
              ")";
        } else if (c.a[0] == SDD_XITEM_LINE) {
          s += "{L " + Num(Word32(c, 0)) + "," + Num(Word32(c, 1)) + "," + Num(Word32(c, 2)) + "," +
               Num(Word32(c, 3)) + "}";
        } else if (c.a[0] == SDD_XITEM_WARNING) {
          s += "{W" + Num(Word32(c, 0)) + ":" + Num(Word32(c, 2)) + "}";
        }
        break;
      case SDD_OUT_BEGIN_TAG:
        if (c.a[0] == SDD_XTAG_FIELD) {
          const bool found = c.data.size() >= 12 && Word32(c, 2) != 0;
          s += found ? "<f" + std::to_string(c.a[1]) + ">" : "<f?>";
        }
        break;
      case SDD_OUT_END_TAG:
        if (c.a[0] == SDD_XTAG_FIELD) s += "</f>";
        break;
      default:
        break;
    }
  }
  return s;
}

class DrawHarness : public RecordedProc {
 public:
  /// `withStyle` false: no style-sheet reader at all.
  explicit DrawHarness(Bytes draw, Bytes style = {}, bool withStyle = true,
                       StreamOptions options = {})
      : drawStream(std::move(draw), options), styleStream(std::move(style), options) {
    drawReader = CreateReader(drawStream.io());
    if (withStyle) styleReader = CreateReader(styleStream.io());
    proc->doc.styleFields.poolStart = StyleSheetBuilder::kPoolStart;
    proc->doc.save.modelEnd = sdd::ReadDrawingHeader(*drawReader);
  }
  explicit DrawHarness(const Document &doc) : DrawHarness(doc.draw, doc.style) {
    proc->doc.styleFields.poolStart = doc.stylePoolStart;
  }
  ~DrawHarness() {
    DestroyReader(drawReader);
    if (styleReader != nullptr) DestroyReader(styleReader);
  }
  DrawHarness(const DrawHarness &) = delete;
  DrawHarness &operator=(const DrawHarness &) = delete;

  /// The section steps that touch the drawing stream: page setup, the
  /// replay of master pages from the second section on, the count.
  void section() {
    int32_t l, t, r, b;
    sdd::ReadPageSetup(*drawReader, l, t, r, b, proc->doc.save.firstMasterPagePosition,
                       proc->doc.backgroundLayerId);
    frame = {l, t, r, b};
    sdd::StartSection(*drawReader, proc->doc.save);
  }
  uint32_t read() { return sdd::WalkPages(*drawReader, sdd::WalkOf(*proc, styleReader)); }
  /// What the object reader works with, over this harness's style reader.
  sdd::ObjectContext objects() { return sdd::ObjectsOf(*proc, styleReader); }

  MemStream drawStream, styleStream;
  StreamReader *drawReader = nullptr;
  StreamReader *styleReader = nullptr;
  Rect frame;
};

}  // namespace sddtest
