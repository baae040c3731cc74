// SPDX-License-Identifier: Apache-2.0
// A document's drawing and style-sheet streams behind readers, a FilterProc
// with a recorder installed, and the steps of a section as the section
// driver takes them, for tests that call the drawing reader directly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "filter/filter_proc.h"
#include "format/attributes.h"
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
///   {L x1,y1,x2,y2} a line, {W<code>:<detail>} a warning, {C<radius>} a
///   corner radius, {D x1,y1,x2,y2[ own]} a measure line's points,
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
        } else if (c.a[0] == SDD_XITEM_OWN_RECT) {
          s += "{O " + Num(Word32(c, 0)) + "," + Num(Word32(c, 1)) + "," + Num(Word32(c, 2)) + "," +
               Num(Word32(c, 3)) + "}";
        } else if (c.a[0] == SDD_XITEM_CORNER_RADIUS) {
          s += "{C" + Num(Word32(c, 0)) + "}";
        } else if (c.a[0] == SDD_XITEM_MEASURE) {
          s += "{D " + Num(Word32(c, 0)) + "," + Num(Word32(c, 1)) + "," + Num(Word32(c, 2)) + "," +
               Num(Word32(c, 3)) + ((Word32(c, 4) & SDD_XMEASURE_OWN_TEXT) != 0 ? " own}" : "}");
        } else if (c.a[0] == SDD_XITEM_TRANSFORM) {
          s += "{R " + Num(Word32(c, 0)) + "/" + Num(Word32(c, 1)) + "}";
        } else if (c.a[0] == SDD_XITEM_ARC) {
          s += "{A" + Num(Word32(c, 0)) +
               (Word32(c, 3) != 0 ? " " + Num(Word32(c, 1)) + "-" + Num(Word32(c, 2)) : "") + "}";
        } else if (c.a[0] == SDD_XITEM_PATH) {
          s += "{Y" + Num(Word32(c, 1)) + " n" + Num(Word32(c, 2)) + " f" + Num(Word32(c, 3)) + "}";
        } else if (c.a[0] == SDD_XITEM_PATH_POINTS) {
          s += "<";
          for (size_t k = 0; k + 3 <= c.data.size() / 4; k += 3) {
            if (k != 0) s += ' ';
            s += Num(Word32(c, k));
            s += ',';
            s += Num(Word32(c, k + 1));
            if (Word32(c, k + 2) != 0) {
              s += ':';
              s += Num(Word32(c, k + 2));
            }
          }
          s += ">";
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

/// The attribute records and the text, spelled out (only present fields):
///   {S name/family} an object's style sheet ({S? ...} not found),
///   {line s<style> w<width> #rrggbb t<transparency> dash:<style>,<dots>,<dotLength>,
///         <dashes>,<dashLength>,<distance> start:<points>,<box w>x<box h> sw<width> sc<centered>
///         end:... ew.. ec..},
///   {fill s<style> #rrggbb t<tr>
///   grad:<kind>,#from,#to,<angle>,<border>,<cx>,<cy>,<fi>,<ti>,<steps>
///         hatch:<kind>,#rrggbb,<distance>,<angle> bmp},
///   {shadow on<0/1> #rrggbb <dx>,<dy> t<tr>},
///   {frame v<vertical> h<horizontal> l<left> r<right> t<top> b<bottom> gh<0/1> gw<0/1> fit<n>
///   min<n>}, {P a<align> ind:<left>,<right>,<first> sp:<above>,<below>
///   ls:<rule>,<inter>,<height>,<percent>,<gap>
///      lvl<n> bul<0/1> <style>/<family>},
///   {T <font>/<family> <size>[%<percent>] w<weight> p<posture> u<underline> x<strikeout>
///      #rrggbb [sh] [ol]},
/// text as characters, \t, ^ (line break), | paragraph end, ] frame end,
/// {W<code>:<detail>} a warning.
inline std::string AttributeOutline(const Recorder &rec) {
  auto hex = [](uint32_t c) {
    char b[8];
    std::snprintf(b, sizeof b, "#%06x", c & 0xFFFFFF);
    return std::string(b);
  };
  auto n = [](uint32_t v) { return std::to_string(static_cast<int32_t>(v)); };
  auto name = [](const Call &c, size_t size, uint32_t length) {
    return c.data.size() >= size + length
               ? std::string(reinterpret_cast<const char *>(c.data.data()) + size, length)
               : std::string("<cut>");
  };
  std::string s;
  for (const Call &c : rec.calls) {
    auto w = [&](size_t i) { return static_cast<uint32_t>(Word32(c, i)); };
    const uint32_t p = w(0);
    auto has = [&](uint32_t bit) { return (p & bit) != 0; };
    switch (c.id) {
      case SDD_OUT_CHAR:
        s.push_back(static_cast<char>(c.a[0]));
        break;
      case SDD_OUT_SPECIAL_CHAR:
        s += c.a[0] == SDD_XSPECIAL_LINE_BREAK ? "^" : c.a[0] == SDD_SPECIAL_TAB ? "\t" : "<?>";
        break;
      case SDD_OUT_BREAK:
        if (c.a[0] == SDD_BREAK_PARAGRAPH) s += "|";
        if (c.a[0] == SDD_BREAK_FRAME_END) s += "]";
        break;
      case SDD_OUT_VECTOR_ITEM:
        switch (c.a[0]) {
          case SDD_ITEM_FRAME_BEGIN:
            s += "[";
            break;
          case SDD_XITEM_WARNING:
            s += "{W" + n(w(0)) + ":" + n(w(2)) + "}";
            break;
          case SDD_XITEM_OBJECT_STYLE:
            s += std::string(w(1) != 0 ? "{S " : "{S? ") + name(c, 16, w(2)) + "/" + n(w(0)) + "}";
            break;
          case SDD_XITEM_LINE_STYLE: {
            s += "{line";
            if (has(SDD_XLINE_STYLE)) s += " s" + n(w(1));
            if (has(SDD_XLINE_WIDTH)) s += " w" + n(w(2));
            if (has(SDD_XLINE_COLOR)) s += " " + hex(w(3));
            if (has(SDD_XLINE_TRANSPARENCY)) s += " t" + n(w(4));
            if (has(SDD_XLINE_DASH))
              s += " dash:" + n(w(5)) + "," + n(w(6)) + "," + n(w(7)) + "," + n(w(8)) + "," +
                   n(w(9)) + "," + n(w(10));
            if (has(SDD_XLINE_START)) s += " start:" + n(w(11)) + "," + n(w(12)) + "x" + n(w(13));
            if (has(SDD_XLINE_START_WIDTH)) s += " sw" + n(w(14));
            if (has(SDD_XLINE_START_CENTER)) s += " sc" + n(w(15));
            if (has(SDD_XLINE_END)) s += " end:" + n(w(16)) + "," + n(w(17)) + "x" + n(w(18));
            if (has(SDD_XLINE_END_WIDTH)) s += " ew" + n(w(19));
            if (has(SDD_XLINE_END_CENTER)) s += " ec" + n(w(20));
            s += "}";
            break;
          }
          case SDD_XITEM_FILL_STYLE: {
            s += "{fill";
            if (has(SDD_XFILL_STYLE)) s += " s" + n(w(1));
            if (has(SDD_XFILL_COLOR)) s += " " + hex(w(2));
            if (has(SDD_XFILL_TRANSPARENCY)) s += " t" + n(w(3));
            if (has(SDD_XFILL_GRADIENT))
              s += " grad:" + n(w(4)) + "," + hex(w(5)) + "," + hex(w(6)) + "," + n(w(7)) + "," +
                   n(w(8)) + "," + n(w(9)) + "," + n(w(10)) + "," + n(w(11)) + "," + n(w(12)) +
                   "," + n(w(13));
            if (has(SDD_XFILL_HATCH))
              s += " hatch:" + n(w(14)) + "," + hex(w(15)) + "," + n(w(16)) + "," + n(w(17));
            if (has(SDD_XFILL_BITMAP)) s += " bmp";
            s += "}";
            break;
          }
          case SDD_XITEM_ARROW: {
            s += std::string(w(0) != 0 ? "{end" : "{start");
            for (uint32_t i = 0; i < w(1); ++i)
              s += (i == 0 ? " " : ";") + n(w(4 + 2 * i)) + "," + n(w(5 + 2 * i));
            if (w(2) != w(1)) s += " of " + n(w(2));
            s += "}";
            break;
          }
          case SDD_XITEM_BULLET:
            s += "{B k" + n(w(0)) + " s" + n(w(1)) + " n" + n(w(2)) + " %" + n(w(3)) + " w" +
                 n(w(4)) + " " + hex(w(5)) + " " + name(c, 48, w(8)) + "/" + n(w(6)) + "}";
            break;
          case SDD_XITEM_SHADOW:
            s += "{shadow";
            if (has(SDD_XSHADOW_ON)) s += " on" + n(w(1));
            if (has(SDD_XSHADOW_COLOR)) s += " " + hex(w(2));
            if (has(SDD_XSHADOW_OFFSET)) s += " " + n(w(3)) + "," + n(w(4));
            if (has(SDD_XSHADOW_TRANSPARENCY)) s += " t" + n(w(5));
            s += "}";
            break;
          case SDD_XITEM_TEXT_FRAME:
            s += "{frame";
            if (has(SDD_XFRAME_VERTICAL)) s += " v" + n(w(1));
            if (has(SDD_XFRAME_HORIZONTAL)) s += " h" + n(w(2));
            if (has(SDD_XFRAME_INSET_LEFT)) s += " l" + n(w(3));
            if (has(SDD_XFRAME_INSET_RIGHT)) s += " r" + n(w(4));
            if (has(SDD_XFRAME_INSET_TOP)) s += " t" + n(w(5));
            if (has(SDD_XFRAME_INSET_BOTTOM)) s += " b" + n(w(6));
            if (has(SDD_XFRAME_AUTOGROW_HEIGHT)) s += " gh" + n(w(7));
            if (has(SDD_XFRAME_AUTOGROW_WIDTH)) s += " gw" + n(w(8));
            if (has(SDD_XFRAME_FIT)) s += " fit" + n(w(9));
            if (has(SDD_XFRAME_MIN_HEIGHT)) s += " min" + n(w(10));
            s += "}";
            break;
          case SDD_XITEM_PARAGRAPH_STYLE:
            s += "{P";
            if (has(SDD_XPARA_ALIGN)) s += " a" + n(w(1));
            if (has(SDD_XPARA_INDENTS)) s += " ind:" + n(w(2)) + "," + n(w(3)) + "," + n(w(4));
            if (has(SDD_XPARA_SPACING)) s += " sp:" + n(w(5)) + "," + n(w(6));
            if (has(SDD_XPARA_LINE_SPACING))
              s += " ls:" + n(w(7)) + "," + n(w(8)) + "," + n(w(9)) + "," + n(w(10)) + "," +
                   n(w(11));
            if (has(SDD_XPARA_OUTLINE_LEVEL)) s += " lvl" + n(w(12));
            if (has(SDD_XPARA_BULLET_STATE)) s += " bul" + n(w(13));
            if (has(SDD_XPARA_STYLE)) s += " " + name(c, 64, w(15)) + "/" + n(w(14));
            s += "}";
            break;
          case SDD_XITEM_TEXT_STYLE:
            s += "{T";
            if (has(SDD_XTEXT_FONT)) s += " " + name(c, 64, w(12)) + "/" + n(w(1));
            if (has(SDD_XTEXT_SIZE)) s += " " + n(w(4)) + (w(5) != 100 ? "%" + n(w(5)) : "");
            if (has(SDD_XTEXT_WEIGHT)) s += " w" + n(w(6));
            if (has(SDD_XTEXT_POSTURE)) s += " p" + n(w(7));
            if (has(SDD_XTEXT_UNDERLINE)) s += " u" + n(w(8));
            if (has(SDD_XTEXT_STRIKEOUT)) s += " x" + n(w(9));
            if (has(SDD_XTEXT_COLOR)) s += " " + hex(w(10));
            if (has(SDD_XTEXT_SHADOW) && (w(11) & SDD_XEFFECT_SHADOW) != 0) s += " sh";
            if (has(SDD_XTEXT_OUTLINE) && (w(11) & SDD_XEFFECT_OUTLINE) != 0) s += " ol";
            s += "}";
            break;
          default:
            break;
        }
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
  /// Extended output with attributes, as VwStreamOpen sets it up: the
  /// option on and the style sheets' pools read.
  void attributes() {
    proc->doc.ext.on = true;
    if (styleReader != nullptr)
      sdd::ReadAttributeTables(*styleReader, proc->doc.attributes, proc->attributeTables);
  }
  /// What the object reader works with, over this harness's style reader.
  sdd::ObjectContext objects() { return sdd::ObjectsOf(*proc, styleReader); }

  MemStream drawStream, styleStream;
  StreamReader *drawReader = nullptr;
  StreamReader *styleReader = nullptr;
  Rect frame;
};

}  // namespace sddtest
