#include <sddconv/render.h>

#include <stdexcept>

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

// Everything but the sections: small whatever the document holds.
ordered_json RenderJsonHead(const Document &doc) {
  ordered_json j;
  j["file"] = doc.path;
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

}  // namespace

// The text is what dump() of the whole tree gives: "sections" is the head's
// last member, so the head's dump with an empty array there ends in "[]"
// and the closing brace, and the sections are written in the array's place.
std::string JsonTextBegin(const Document &doc, bool lines) {
  ordered_json head = RenderJsonHead(doc);
  head["sections"] = ordered_json::array();
  std::string out = head.dump(lines ? -1 : static_cast<int>(kStep), ' ', false, kReplace);
  const std::string_view emptyEnd = lines ? "[]}" : "[]\n}";
  if (!std::string_view(out).ends_with(emptyEnd))
    throw std::logic_error("the JSON head does not end with its sections");
  out.resize(out.size() - emptyEnd.size() + 1);  // keeps the "["
  return out;
}

void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out) {
  if (index != 0) out += ',';
  if (!lines) out.append("\n").append(kItemIndent, ' ');
  nlohmann::detail::serializer<ordered_json> writer(
      nlohmann::detail::output_adapter<char, std::string>(out), ' ', kReplace);
  writer.dump(SectionJson(section), !lines, false, lines ? 0 : kStep, lines ? 0 : kItemIndent);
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
