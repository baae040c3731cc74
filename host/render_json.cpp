/*
 * Builds the JSON tree of a converted document: file and type, encoding, metadata, versions, then
 * sections with their frames and paragraphs. The ordered JSON type keeps keys in insertion order,
 * so the order of the assignments is the order of the output. Dates and durations keep their
 * stored value beside an ISO form, which is null when the conversion yields none.
 */
#include "host/render.h"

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

}  // namespace

ordered_json RenderJson(const Document &doc) {
  ordered_json j;
  j["file"] = doc.path;
  j["type"] = doc.typeName;
  ordered_json enc = {{"name", doc.encoding.name}, {"source", SourceName(doc.encoding.source)}};
  // Null marks an absent word, which keeps it distinct from a stored 0.
  enc["charset"] = doc.encoding.word ? ordered_json(*doc.encoding.word) : ordered_json(nullptr);
  j["encoding"] = enc;

  // Starts as an explicit object so that a document without properties gives {} and not null; the
  // arrays below do the same for [].
  ordered_json meta = ordered_json::object();
  int user = 0;
  for (const Property &p : doc.properties) {
    const PropertyKey *k = KeyForProperty(p.id);
    std::string key = k ? k->key : "sdd:property-" + std::to_string(p.id);
    // User fields share one id, so they are numbered from 1 in document order, before the check
    // for taken keys. That check appends to the key already extended: a third value for "a" lands
    // under "a#2#3".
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

  ordered_json sections = ordered_json::array();
  for (const Section &s : doc.sections) {
    ordered_json frames = ordered_json::array();
    for (const Frame &f : s.frames)
      frames.push_back(
          {{"rect", RectJson(f.rect)}, {"flags", f.flags}, {"paragraphs", f.paragraphs}});
    // Each inner pair begins with a string, so the library reads the braces as an object with the
    // keys page and frames, not as nested arrays.
    sections.push_back({{"page", RectJson(s.page)}, {"frames", frames}});
  }
  j["sections"] = sections;
  return j;
}

}  // namespace sddhost
