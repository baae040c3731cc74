#include <sddconv/render.h>

namespace sddhost {
namespace {

using nlohmann::ordered_json;

ordered_json RectJson(const Rect &r) {
  return {{"left", r.left}, {"top", r.top}, {"right", r.right}, {"bottom", r.bottom}};
}

const char *SourceName(EncodingChoice::Source s) {
  switch (s) {
    case EncodingChoice::Source::kDocument:
      return "document";
    case EncodingChoice::Source::kOption:
      return "option";
    case EncodingChoice::Source::kFallback:
      break;
  }
  return "fallback";
}

std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Everything but the sections: small whatever the document holds.
ordered_json RenderJsonHead(const Document &doc) {
  ordered_json j;
  j["file"] = ToValidUtf8(doc.path);
  // a name that is not UTF-8 is kept whole too, byte for byte
  if (!IsUtf8(doc.path)) j["file_bytes"] = HexBytes(doc.path);
  j["type"] = doc.typeName;
  ordered_json enc = {{"name", doc.encoding.name}, {"source", SourceName(doc.encoding.source)}};
  enc["charset"] = doc.encoding.word ? ordered_json(*doc.encoding.word) : ordered_json(nullptr);
  j["encoding"] = enc;

  ordered_json meta = ordered_json::object();
  int user = 0;
  for (const Property &p : doc.properties) {
    const PropertyKey *k = KeyForProperty(p.id);
    std::string key = k ? k->key : "sdd:property-" + std::to_string(p.id);
    if (p.id == SDD_PROP_USER_FIELD) key += std::to_string(++user);
    // an id the filter sent twice keeps both values
    for (int n = 2; meta.contains(key); ++n) key += "#" + std::to_string(n);
    ordered_json item = {{"id", p.id}, {"value", p.value}};
    if (k && k->kind == PropertyKey::Kind::kDate) {
      const auto iso = IsoDate(p.value);
      item["iso"] = iso ? ordered_json(*iso) : ordered_json(nullptr);
    } else if (k && k->kind == PropertyKey::Kind::kDuration) {
      const auto iso = IsoDuration(p.value);
      item["iso"] = iso ? ordered_json(*iso) : ordered_json(nullptr);
    }
    meta[key] = item;
  }
  j["metadata"] = meta;

  ordered_json versions = ordered_json::array();
  for (const Version &v : doc.versions) {
    ordered_json e = {{"first", v.first}, {"second", v.second}, {"date", v.date}};
    const auto iso = IsoDate(v.date);
    e["dateIso"] = iso ? ordered_json(*iso) : ordered_json(nullptr);
    versions.push_back(e);
  }
  j["versions"] = versions;

  return j;
}

ordered_json SectionJson(const Section &s) {
  ordered_json frames = ordered_json::array();
  for (const Frame &f : s.frames)
    frames.push_back(
        {{"rect", RectJson(f.rect)}, {"flags", f.flags}, {"paragraphs", f.paragraphs}});
  return {{"page", RectJson(s.page)}, {"frames", frames}};
}

}  // namespace

ordered_json RenderJson(const Document &doc) {
  ordered_json j = RenderJsonHead(doc);
  ordered_json sections = ordered_json::array();
  for (const Section &s : doc.sections) sections.push_back(SectionJson(s));
  j["sections"] = sections;
  return j;
}

namespace {

constexpr auto kReplace = ordered_json::error_handler_t::replace;
// Indent of the top object's members, and of the sections' items.
constexpr unsigned kStep = 2, kItemIndent = 4;

// `value` as dump() writes it at `indent` inside a larger tree: dump()
// starts every value at the margin, and the newlines it writes are its own
// (a newline inside a string comes out as \n), so each gets the indent.
void AppendDump(const ordered_json &value, bool lines, unsigned indent, std::string &out) {
  const std::string text = value.dump(lines ? -1 : static_cast<int>(kStep), ' ', false, kReplace);
  if (lines || indent == 0) {
    out += text;
    return;
  }
  size_t from = 0;
  for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
    out.append(text, from, nl + 1 - from).append(indent, ' ');
  out.append(text, from, std::string::npos);
}

}  // namespace

// The text is what dump() of the whole tree gives, written member by member:
// the head's members, then "sections" (the last member) opened, its items
// and its close written as they come.
std::string JsonTextBegin(const Document &doc, bool lines) {
  const ordered_json head = RenderJsonHead(doc);
  std::string out = "{";
  for (auto it = head.begin(); it != head.end(); ++it) {
    if (!lines) out.append("\n").append(kStep, ' ');
    AppendDump(ordered_json(it.key()), lines, 0, out);
    out += lines ? ":" : ": ";
    AppendDump(it.value(), lines, kStep, out);
    out += ',';
  }
  if (!lines) out.append("\n").append(kStep, ' ');
  AppendDump(ordered_json("sections"), lines, 0, out);
  out += lines ? ":[" : ": [";
  return out;
}

void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out) {
  if (index != 0) out += ',';
  if (!lines) out.append("\n").append(kItemIndent, ' ');
  AppendDump(SectionJson(section), lines, kItemIndent, out);
}

std::string JsonTextEnd(size_t sections, bool lines) {
  if (lines) return "]}";
  if (sections == 0) return "]\n}";
  return "\n" + std::string(kStep, ' ') + "]\n}";
}

std::string RenderJsonText(const Document &doc, bool lines) {
  std::string out = JsonTextBegin(doc, lines);
  for (size_t i = 0; i < doc.sections.size(); ++i)
    AppendJsonSection(doc.sections[i], i, lines, out);
  out += JsonTextEnd(doc.sections.size(), lines);
  return out;
}

}  // namespace sddhost
