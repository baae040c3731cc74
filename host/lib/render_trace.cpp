// SPDX-License-Identifier: Apache-2.0
#include <sddconv/render_parts.h>

#include <cstdio>
#include <cstring>

namespace sddhost {
namespace {

// The longest result is "0x" plus eight digits and the terminator, 11 bytes, so the buffer cannot
// truncate a 32-bit value.
std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", v);
  return buf;
}

// Reads word i of the bytes kept with the call, in the host's byte order. A word that does not lie
// wholly inside dataSize reads as 0: with 6 bytes kept, word 0 is real and word 1 gives 0. The
// memcpy avoids any alignment demand on the data.
uint32_t DataWord(const TraceCall &c, size_t i) {
  uint32_t v = 0;
  if (4 * i + 4 <= c.dataSize) std::memcpy(&v, c.data.data() + 4 * i, 4);
  return v;
}

// Shows a raw word as two's complement, so 0xFFFFFFFF prints as -1.
std::string Signed(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

// The name carries its own leading space and is empty for an unknown kind, so callers append it
// without a test.
const char *BreakName(uint32_t kind) {
  switch (kind) {
    case SDD_BREAK_PARAGRAPH:
      return " (paragraph)";
    case SDD_BREAK_END_OF_MODEL:
      return " (end of model)";
    case SDD_BREAK_SECTION:
      return " (section boundary)";
    case SDD_BREAK_FRAME_END:
      return " (frame end)";
    default:
      return "";
  }
}

const char *ItemName(uint32_t id) {
  switch (id) {
    case SDD_ITEM_FRAME_BEGIN:
      return " (frame begin)";
    case SDD_ITEM_FRAME_END:
      return " (frame end)";
    case SDD_ITEM_TEXT_BEGIN:
      return " (text begin)";
    case SDD_ITEM_TEXT_END:
      return " (text end)";
    case SDD_XITEM_PAGE:
      return " (page)";
    case SDD_XITEM_FRAME_INFO:
      return " (frame info)";
    case SDD_XITEM_LINE:
      return " (line)";
    case SDD_XITEM_WARNING:
      return " (warning)";
    default:
      return "";
  }
}

std::string TagKind(uint32_t kind) {
  if (kind == SDD_TAG_PROPERTY) return Hex(kind) + " (property)";
  if (kind == SDD_TAG_FORMAT) return Hex(kind) + " (format)";
  if (kind == SDD_XTAG_FIELD) return Hex(kind) + " (field)";
  return Hex(kind);
}

// The number comes first, then a reading of it: 65 gives "65 'A'", 10 gives "10 (0xA)" and 300
// gives "300 (not a byte)".
std::string CharText(uint32_t code) {
  std::string s = std::to_string(code);
  if (code >= 0x20 && code < 0x7F) {
    s += " '";
    s += static_cast<char>(code);
    s += "'";
  } else if (code > 0xFF) {
    s += " (not a byte)";
  } else {
    s += " (" + Hex(code) + ")";
  }
  return s;
}

}  // namespace

// Formats one entry without a line end. What a[0], a[1] and a[2] mean depends on c.routine, so
// each case reads them its own way.
std::string TraceLine(const TraceCall &c) {
  std::string s;
  const uint32_t *a = c.args;
  switch (c.routine) {
    // Routine 0 is a note in the trace, not an output call; it returns at once and so never gets
    // the user-word mark below.
    case 0:
      return std::string("# ") + (c.note ? c.note : "?") + " -> " + std::to_string(c.answer);
    case SDD_OUT_CHAR:
      s = "OutChar " + CharText(a[0]);
      break;
    case SDD_OUT_SPECIAL_CHAR:
      s = "OutSpecialChar " + Hex(a[0]) +
          (a[0] == SDD_SPECIAL_TAB           ? " (tab)"
           : a[0] == SDD_XSPECIAL_LINE_BREAK ? " (line break)"
                                             : "");
      break;
    case SDD_OUT_BREAK:
      s = "OutBreak kind=" + std::to_string(a[0]) + BreakName(a[0]) + " " + std::to_string(a[1]) +
          " -> " + std::to_string(c.answer);
      break;
    case SDD_OUT_SECTION_TYPE:
      s = "OutSectionType type=" + std::to_string(a[0]) +
          (a[0] == SDD_SECTION_VECTOR ? " (vector)" : "") + " " + std::to_string(a[1]) + " " +
          std::to_string(a[2]);
      break;
    case SDD_OUT_VECTOR_HEADER:
      if (!c.hasData) {
        s = "OutVectorHeader (null)";
        break;
      }
      // Words 1 to 4 are the frame and may be negative. A header kept only in part prints 0 for
      // each missing word.
      s = "OutVectorHeader size=" + std::to_string(DataWord(c, 0)) +
          " frame=" + Signed(DataWord(c, 1)) + "," + Signed(DataWord(c, 2)) + "," +
          Signed(DataWord(c, 3)) + "," + Signed(DataWord(c, 4)) +
          " units=" + std::to_string(DataWord(c, 5)) + "," + std::to_string(DataWord(c, 6)) +
          " word7=" + std::to_string(DataWord(c, 7)) + " background=" + Hex(DataWord(c, 8));
      break;
    case SDD_OUT_VECTOR_ITEM:
      s = "OutVectorItem id=" + std::to_string(a[0]) + ItemName(a[0]) +
          " size=" + std::to_string(a[1]);
      if (!c.hasData) {
        s += " data=null";
      } else if (a[0] == SDD_ITEM_FRAME_BEGIN && c.dataSize >= 20) {
        // The 20 bytes asked for are five words, four for the rectangle and one for the flags.
        s += " rect=" + Signed(DataWord(c, 0)) + "," + Signed(DataWord(c, 1)) + "," +
             Signed(DataWord(c, 2)) + "," + Signed(DataWord(c, 3)) +
             " flags=" + Hex(DataWord(c, 4));
      } else if (a[0] >= SDD_XITEM_PAGE && a[0] <= SDD_XITEM_WARNING && c.dataSize >= 4) {
        // the extended records are words; as many as the trace keeps
        s += " words=";
        // Only whole words are printed: 10 kept bytes give two.
        for (size_t i = 0; 4 * (i + 1) <= c.dataSize; ++i)
          s += (i ? "," : "") + Signed(DataWord(c, i));
        // a[1] is the size the call stated and dataSize what the trace kept, so the dots mark a
        // record that was cut.
        if (c.dataSize < a[1]) s += ",...";
      } else {
        s += " data=" + std::to_string(c.dataSize) + " bytes";
      }
      break;
    case SDD_OUT_BEGIN_TAG: {
      s = "OutBeginTag kind=" + TagKind(a[0]) + " id=" + Hex(a[1]);
      // Only property ids are looked up; one without a known key keeps just its hex id.
      if (a[0] == SDD_TAG_PROPERTY)
        if (const PropertyKey *k = KeyForProperty(a[1])) s += std::string(" (") + k->key + ")";
      break;
    }
    case SDD_OUT_END_TAG:
      s = "OutEndTag kind=" + TagKind(a[0]) + " id=" + Signed(a[1]);
      break;
    case SDD_OUT_DOCUMENT_SETTING:
      s = "OutDocumentSetting id=" + Hex(a[0]) +
          (a[0] == SDD_DOCUMENT_SETTING_BASE_DATE ? " (base date)" : "") +
          " value=" + std::to_string(a[1]);
      break;
    case SDD_OUT_OBJECT_SETTING:
      s = "OutObjectSetting id=" + std::to_string(a[0]) + " value=" + std::to_string(a[1]);
      break;
    default:
      s = "routine " + std::to_string(c.routine);
      break;
  }
  // Each case that breaks out of the switch ends here, unknown routines included.
  if (!c.userWordsOk) s += "  [wrong user words]";
  return s;
}

std::string RenderTrace(const Document &doc) {
  std::string out = "# file " + doc.path + "\n# encoding " + DescribeEncoding(doc.encoding) + "\n";
  for (const TraceCall &c : doc.trace) {
    out += TraceLine(c);
    out += '\n';
  }
  // Notes have routine 0 and are left out of the count, so that it compares with doc.calls.
  uint64_t shown = 0;
  for (const TraceCall &c : doc.trace) shown += c.routine != 0;
  out += "# " + std::to_string(doc.calls) + " calls";
  // With 10 calls and 7 of them in the trace, this gives "# 10 calls (7 shown)".
  if (shown < doc.calls) out += " (" + std::to_string(shown) + " shown)";
  if (doc.protocolErrors > 0)
    out += ", " + std::to_string(doc.protocolErrors) + " with wrong user words";
  out += "\n";
  return out;
}

}  // namespace sddhost
