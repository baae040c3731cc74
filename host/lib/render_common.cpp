#include <sddconv/render.h>

#include <cstdio>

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

std::string XmlEscape(std::string_view raw) {
  // file names reach here as bytes: what is not UTF-8 becomes U+FFFD first
  std::string cleaned;
  if (!IsUtf8(raw)) cleaned = ToValidUtf8(raw);
  const std::string_view text = cleaned.empty() ? raw : std::string_view(cleaned);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto ch = static_cast<unsigned char>(text[i]);
    switch (ch) {
      case '&':
        out += "&amp;";
        continue;
      case '<':
        out += "&lt;";
        continue;
      case '>':
        out += "&gt;";
        continue;
      case '"':
        out += "&quot;";
        continue;
      case '\'':
        out += "&apos;";
        continue;
      default:
        break;
    }
    if (ch < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') {
      out += "\xEF\xBF\xBD";
      continue;
    }
    // U+FFFE and U+FFFF are not XML characters either
    if (ch == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      out += "\xEF\xBF\xBD";
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(ch));
  }
  return out;
}

std::vector<std::string> WrapText(std::string_view text, size_t width) {
  if (width == 0) width = 1;
  // split into code points, tabs as spaces
  std::vector<std::string_view> cps;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    if (n > text.size() - i) n = text.size() - i;
    cps.push_back(text[i] == '\t' ? std::string_view(" ") : text.substr(i, n));
    i += n;
  }
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < cps.size()) {
    size_t end = start + width;
    if (end >= cps.size()) {
      end = cps.size();
    } else {
      // break after the last space in the line, if there is one
      size_t cut = end;
      while (cut > start && cps[cut] != " ") --cut;
      if (cut > start) end = cut;
    }
    size_t last = end;
    if (end < cps.size())
      while (last > start && cps[last - 1] == " ") --last;  // no line ends in a space it broke at
    std::string line;
    for (size_t i = start; i < last; ++i) line += cps[i];
    lines.push_back(std::move(line));
    start = end;
    while (start < cps.size() && cps[start] == " ") ++start;  // no line starts with a space
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

// ---------------------------------------------------------------------------

void AppendSectionText(const Section &section, std::string &out) {
  bool first = true;
  for (const Frame &f : section.frames) {
    if (f.paragraphs.empty()) continue;
    if (!first) out += '\n';
    first = false;
    for (const std::string &p : f.paragraphs) {
      out += p;
      out += '\n';
    }
  }
}

std::string RenderText(const Document &doc) {
  std::string out;
  for (size_t s = 0; s < doc.sections.size(); ++s) {
    if (s > 0) out += '\f';
    AppendSectionText(doc.sections[s], out);
  }
  return out;
}

std::string RenderInfo(const Document &doc) {
  std::string out;
  auto line = [&](const std::string &label, const std::string &value) {
    std::string l = label + ":";
    if (l.size() < 15) l.resize(15, ' ');
    out += l + value + "\n";
  };
  line("File", doc.path);
  line("Type", doc.typeName);
  line("Encoding", DescribeEncoding(doc.encoding));
  int user = 0;
  for (const Property &p : doc.properties) {
    const PropertyKey *k = KeyForProperty(p.id);
    std::string label = k ? k->label : "Property " + std::to_string(p.id);
    if (p.id == SDD_PROP_USER_FIELD) label += " " + std::to_string(++user);
    std::string value = p.value;
    if (k && k->kind == PropertyKey::Kind::kDate)
      if (auto iso = IsoDate(p.value)) value += " (" + *iso + ")";
    line(label, value);
  }
  line("Versions", std::to_string(doc.versions.size()));
  for (size_t i = 0; i < doc.versions.size(); ++i) {
    const Version &v = doc.versions[i];
    std::string text = "  " + std::to_string(i + 1) + ". " + (v.date.empty() ? "--/--/--" : v.date);
    if (!v.first.empty()) text += "  " + v.first;
    if (!v.second.empty()) text += "  " + v.second;
    out += text + "\n";
  }
  size_t frames = 0;
  for (const Section &s : doc.sections) frames += s.frames.size();
  line("Sections", std::to_string(doc.sections.size()) + " (" + std::to_string(frames) +
                       (frames == 1 ? " frame)" : " frames)"));
  return out;
}

}  // namespace sddhost
