// SPDX-License-Identifier: Apache-2.0
#include <sddconv/render_parts.h>
#include <sddconv/utf8.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace sddhost {
namespace {

using Kind = PropertyKey::Kind;

constexpr PropertyKey kKeys[] = {
    {SDD_PROP_TITLE, "dc:title", "Title", Kind::kText},
    {SDD_PROP_SUBJECT, "dc:subject", "Subject", Kind::kText},
    {SDD_PROP_COMMENT, "dc:description", "Comment", Kind::kText},
    {SDD_PROP_KEYWORDS, "meta:keyword", "Keywords", Kind::kText},
    {SDD_PROP_CREATED_BY, "meta:initial-author", "Author", Kind::kText},
    {SDD_PROP_MODIFIED_BY, "meta:last-author", "Last author", Kind::kText},
    {SDD_PROP_CREATED_DATE, "dcterms:created", "Created", Kind::kDate},
    {SDD_PROP_MODIFIED_DATE, "dcterms:modified", "Modified", Kind::kDate},
    {SDD_PROP_PRINTED_DATE, "meta:print-date", "Printed", Kind::kDate},
    {SDD_PROP_USER_FIELD, "custom:", "User field", Kind::kText},
    {SDD_PROP_EDITING_TIME, "meta:editing-duration", "Editing time", Kind::kDuration},
    {SDD_PROP_REVISION, "cp:revision", "Revision", Kind::kNumber},
    {SDD_XPROP_TEMPLATE_NAME, "meta:template", "Template", Kind::kText},
    {SDD_XPROP_TEMPLATE_FILE, "meta:template-file", "Template file", Kind::kText},
};

bool Digits(std::string_view s, size_t at, int &value) {
  if (at + 2 > s.size()) return false;
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  value = (a - '0') * 10 + (b - '0');
  return true;
}

}  // namespace

const PropertyKey *KeyForProperty(uint32_t id) {
  for (const PropertyKey &k : kKeys)
    if (k.id == id) return &k;
  return nullptr;
}

std::optional<std::string> IsoDate(std::string_view s) {
  int month, day, year;
  if (s.size() != 8 || s[2] != '/' || s[5] != '/' || !Digits(s, 0, month) || !Digits(s, 3, day) ||
      !Digits(s, 6, year))
    return std::nullopt;
  const int fullYear = year >= 69 ? 1900 + year : 2000 + year;
  char out[40];  // room for any int, so the compiler sees no truncation
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", fullYear, month, day);
  return std::string(out);
}

std::optional<std::string> IsoDuration(std::string_view s) {
  int h, m, sec;
  if (s.size() != 8 || s[2] != ':' || s[5] != ':' || !Digits(s, 0, h) || !Digits(s, 3, m) ||
      !Digits(s, 6, sec))
    return std::nullopt;
  return "PT" + std::to_string(h) + "H" + std::to_string(m) + "M" + std::to_string(sec) + "S";
}

namespace {

// Whether any of eight bytes may need more than a copy: above 0x7F (not
// checked as UTF-8 yet), below 0x20, or markup. Exact for the word as a
// whole, which is all that is asked.
bool AnyToLookAt(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  uint64_t hit = w & kHigh;
  hit |= (w - 0x20 * kOnes) & ~w & kHigh;
  for (const unsigned char c : {'&', '<', '>', '"', '\''}) {
    const uint64_t x = w ^ (c * kOnes);
    hit |= (x - kOnes) & ~x & kHigh;
  }
  return hit != 0;
}

bool PlainByte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

}  // namespace

size_t PlainXmlPrefix(std::string_view text) {
  size_t ascii = 0;
  // sixteen bytes at a time in the compiler's vectors, then eight in a word
  using Bytes = unsigned char __attribute__((vector_size(16)));
  auto plain16 = [&](size_t at) {
    Bytes v;
    std::memcpy(&v, text.data() + at, 16);
    const auto look =
        (v < 0x20) | (v >= 0x80) | (v == '&') | (v == '<') | (v == '>') | (v == '"') | (v == '\'');
    uint64_t halves[2];
    std::memcpy(halves, &look, 16);
    return (halves[0] | halves[1]) == 0;
  };
  for (; text.size() - ascii >= 16; ascii += 16)
    if (!plain16(ascii)) break;
  // the last bytes of a text of sixteen or more as its last sixteen, over
  // some already seen: when they are plain, the whole text is
  if (text.size() - ascii < 16 && text.size() >= 16 && plain16(text.size() - 16))
    return text.size();
  for (uint64_t w; text.size() - ascii >= 8; ascii += 8) {
    std::memcpy(&w, text.data() + ascii, 8);
    if (AnyToLookAt(w)) break;
  }
  while (ascii < text.size() && PlainByte(static_cast<unsigned char>(text[ascii]))) ++ascii;
  return ascii;
}

void AppendXmlEscaped(std::string &out, std::string_view whole) {
  // Most text is printable ASCII without markup: that stretch is copied
  // as it is, found eight bytes at a time, and neither checked as UTF-8
  // nor looked at byte by byte again.
  const size_t ascii = PlainXmlPrefix(whole);
  out.append(whole.data(), ascii);
  if (ascii == whole.size()) return;
  // what follows starts at a character of its own
  const std::string_view raw = whole.substr(ascii);
  // file names reach here as bytes: what is not UTF-8 becomes U+FFFD first
  std::string cleaned;
  if (!IsUtf8(raw)) cleaned = ToValidUtf8(raw);
  const std::string_view text = cleaned.empty() ? raw : std::string_view(cleaned);
  out.reserve(out.size() + text.size() + text.size() / 8);
  // the bytes that may need more than a copy: markup, control characters,
  // and the lead byte of U+FFFE and U+FFFF
  static constexpr auto kLook = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = c != '\t' && c != '\n' && c != '\r';
    for (const unsigned char c : {'&', '<', '>', '"', '\'', '\xEF'}) t[c] = true;
    return t;
  }();
  size_t plain = 0;  // bytes from here on are copied as they are, in one go
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    if (!kLook[ch]) continue;
    std::string_view escaped;
    size_t skip = 0;
    switch (ch) {
      case '&':
        escaped = "&amp;";
        break;
      case '<':
        escaped = "&lt;";
        break;
      case '>':
        escaped = "&gt;";
        break;
      case '"':
        escaped = "&quot;";
        break;
      case '\'':
        escaped = "&apos;";
        break;
      default:
        if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
          escaped = kReplacementUtf8;
        } else if (ch == 0xEF && i + 2 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
          // U+FFFE and U+FFFF are not XML characters either
          escaped = kReplacementUtf8;
          skip = 2;
        }
        break;
    }
    if (escaped.empty()) continue;
    out.append(text.data() + plain, i - plain).append(escaped);
    i += skip;
    plain = i + 1;
  }
  out.append(text.data() + plain, text.size() - plain);
}

std::string XmlEscape(std::string_view raw) {
  std::string out;
  AppendXmlEscaped(out, raw);
  return out;
}

// ---------------------------------------------------------------------------

void AppendTextLine(std::string_view line, std::string &out) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  out.append(line);
  out += '\n';
}

void AppendTextParagraph(std::string_view p, std::string &out) {
  for (;;) {
    const size_t nl = p.find('\n');
    AppendTextLine(p.substr(0, nl), out);
    if (nl == std::string_view::npos) return;
    p.remove_prefix(nl + 1);
  }
}

namespace {

void AppendFrames(const std::vector<Frame> &frames, std::string &out) {
  bool first = true;
  for (const Frame &f : frames) {
    // an empty placeholder's paragraphs are its layout's prompt, not text
    if (f.paragraphs.empty() || f.isPrompt()) continue;
    if (!first) out += '\n';
    first = false;
    for (const std::string &p : f.paragraphs) AppendTextParagraph(p, out);
  }
}

bool HasText(const std::vector<Frame> &frames) {
  for (const Frame &f : frames)
    if (!f.paragraphs.empty() && !f.isPrompt()) return true;
  return false;
}

}  // namespace

void AppendSectionText(const Section &section, std::string &out, const TextOptions &options) {
  AppendFrames(section.frames, out);
  if (options.notes && HasText(section.notes)) {
    if (HasText(section.frames)) out += '\n';
    out += kNotesMarker;
    out += '\n';
    AppendFrames(section.notes, out);
  }
}

void AppendSectionSeparator(std::string &out) { out += "\f\n"; }

std::string RenderText(const Document &doc, const TextOptions &options) {
  std::string out;
  for (size_t s = 0; s < doc.sections.size(); ++s) {
    if (s > 0) AppendSectionSeparator(out);
    AppendSectionText(doc.sections[s], out, options);
  }
  return out;
}

std::string TimestampText(std::string_view stamp) {
  // "YYYY-MM-DDThh:mm:ss" reads with a space between date and time
  std::string out(stamp);
  if (out.size() > 10 && out[10] == 'T') out[10] = ' ';
  return out;
}

std::string RenderInfo(const Document &doc) {
  size_t frames = 0;
  for (const Section &s : doc.sections) frames += s.frames.size();
  return RenderInfo(doc, doc.sections.size(), frames);
}

std::string RenderInfo(const Document &doc, size_t sections, size_t frames) {
  std::string out;
  auto line = [&](const std::string &label, const std::string &value) {
    std::string l = label + ":";
    if (l.size() < 15) l.resize(15, ' ');
    l += value;
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l + "\n";
  };
  const DocumentClass &dc = doc.documentClass;
  line("File", doc.path);
  // the filter names every document a presentation; the file itself knows
  line("Type", dc.kind == DocumentClass::Kind::kDrawing        ? "StarOffice Draw"
               : dc.kind == DocumentClass::Kind::kPresentation ? "StarOffice Impress"
                                                               : doc.typeName);
  line("Kind", dc.kindName());
  line("Application", dc.application());
  line("Encoding", DescribeEncoding(doc.encoding));
  int user = 0;
  bool seen[3] = {};  // the three dates, for "never"
  constexpr uint32_t kDates[3] = {SDD_PROP_CREATED_DATE, SDD_PROP_MODIFIED_DATE,
                                  SDD_PROP_PRINTED_DATE};
  for (const Property &p : doc.properties) {
    const PropertyKey *k = KeyForProperty(p.id);
    std::string label = k ? k->label : "Property " + std::to_string(p.id);
    if (p.id == SDD_PROP_USER_FIELD) {
      ++user;
      label = p.name.empty() ? label + " " + std::to_string(user) : p.name;
    }
    for (int i = 0; i < 3; ++i) seen[i] |= p.id == kDates[i];
    std::string value = p.value;
    if (k && k->kind == PropertyKey::Kind::kDate) {
      if (!p.stamp.empty())
        value = TimestampText(p.stamp);
      else if (auto iso = IsoDate(p.value))
        value += " (" + *iso + ")";
    } else if (k && k->kind == PropertyKey::Kind::kDuration && !p.stamp.empty()) {
      value = p.stamp;
    } else if (p.id == SDD_XPROP_TEMPLATE_NAME && !p.stamp.empty()) {
      value += " (" + TimestampText(p.stamp) + ")";
    }
    line(label, value);
  }
  // with the extended output a date the filter did not send was never set
  if (doc.extended)
    for (int i = 0; i < 3; ++i)
      if (!seen[i]) line(KeyForProperty(kDates[i])->label, "never");
  line("Versions", std::to_string(doc.versions.size()));
  for (size_t i = 0; i < doc.versions.size(); ++i) {
    const Version &v = doc.versions[i];
    const std::string date = !v.stamp.empty() ? TimestampText(v.stamp)
                             : v.date.empty() ? "--/--/--"
                                              : v.date;
    std::string text = "  " + std::to_string(i + 1) + ". " + date;
    if (!v.first.empty()) text += "  " + v.first;
    if (!v.second.empty()) text += "  " + v.second;
    out += text + "\n";
  }
  line("Sections", std::to_string(sections) + " (" + std::to_string(frames) +
                       (frames == 1 ? " frame)" : " frames)"));
  if (!doc.warnings.empty()) line("Warnings", std::to_string(doc.warnings.size()));
  for (const std::string &w : doc.warnings) out += "  " + w + "\n";
  return out;
}

const char *PlaceholderKindName(PlaceholderKind kind) {
  switch (kind) {
    case PlaceholderKind::kTitle:
      return "title";
    case PlaceholderKind::kOutline:
      return "outline";
    case PlaceholderKind::kNotes:
      return "notes";
    case PlaceholderKind::kText:
      return "text";
    case PlaceholderKind::kGraphic:
      return "graphic";
    case PlaceholderKind::kObject:
      return "object";
    case PlaceholderKind::kPage:
      return "page";
    case PlaceholderKind::kBackground:
      return "background";
    case PlaceholderKind::kOther:
      break;
  }
  return "other";
}

}  // namespace sddhost

namespace sddhost {

const char *ObjectKindName(uint32_t kind) {
  // each as the corpus shows it: groups hold members, lines two end points,
  // the page's background is a rectangle, the rest by their frame flags
  switch (kind) {
    case 1:
      return "group";
    case 2:
      return "line";
    case 3:
      return "rectangle";
    case 4:
      return "ellipse";
    case 5:
      return "sector";
    case 6:
      return "arc";
    case 7:
      return "segment";
    case 8:
      return "polygon";
    case 9:
      return "polyline";
    case 10:
      return "curve";
    case 11:
      return "closed-curve";
    case 12:
      return "freehand-line";
    case 13:
      return "freehand-shape";
    case 22:
      return "graphic";
    case 23:
      return "object";
    case 24:
      return "connector";
    case 25:
      return "caption";
    case 26:
      return "path-polygon";
    case 27:
      return "path-polyline";
    case 29:
      return "measure";
    case 16:
      return "text";
    case 20:
      return "title";
    case 21:
      return "outline";
    case 28:
      return "page";
    default:
      return nullptr;
  }
}

}  // namespace sddhost
