// SPDX-License-Identifier: Apache-2.0
#include <sddconv/collection.h>
#include <sddconv/render.h>

#include <algorithm>

#include "render_json_attributes.h"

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

// "hh:mm:ss" (hours as stored, any number of digits) to "PT<h>H<m>M<s>S".
std::optional<std::string> DurationFromStamp(std::string_view s) {
  const size_t a = s.find(':');
  if (a == std::string_view::npos || a == 0 || s.size() != a + 6 || s[a + 3] != ':')
    return std::nullopt;
  for (size_t i = 0; i < a; ++i)
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  const auto rest = IsoDuration("00" + std::string(s.substr(a)));
  if (!rest) return std::nullopt;
  std::string hours(s.substr(0, a));
  hours.erase(0, std::min(hours.find_first_not_of('0'), hours.size() - 1));
  return "PT" + hours + "H" + rest->substr(4);  // rest is "PT0H<m>M<s>S"
}

// Everything but the sections: small whatever the document holds.
ordered_json RenderJsonHead(const Document &doc) {
  ordered_json j;
  j["format"] = kJsonFormatVersion;
  j["file"] = ToValidUtf8(doc.path);
  // a name that is not UTF-8 is kept whole too, byte for byte
  if (!IsUtf8(doc.path)) j["file_bytes"] = HexBytes(doc.path);
  j["type"] = doc.typeName;
  const DocumentClass &dc = doc.documentClass;
  j["document"] = {
      {"kind", dc.kindName()},
      {"application", dc.application()},
      {"classId", dc.classId.empty() ? ordered_json(nullptr) : ordered_json(dc.classId)},
      {"typeName", dc.userType},
      {"formatName", dc.formatName}};
  j["extended"] = doc.extended;
  ordered_json enc = {{"name", doc.encoding.name}, {"source", SourceName(doc.encoding.source)}};
  enc["charset"] = doc.encoding.word ? ordered_json(*doc.encoding.word) : ordered_json(nullptr);
  j["encoding"] = enc;

  ordered_json meta = ordered_json::object();
  int user = 0;
  for (const Property &p : doc.properties) {
    const PropertyKey *k = KeyForProperty(p.id);
    std::string key = k ? k->key : "sdd:property-" + std::to_string(p.id);
    if (p.id == SDD_PROP_USER_FIELD) {
      ++user;
      key += p.name.empty() ? std::to_string(user) : p.name;
    }
    // an id the filter sent twice keeps both values
    for (int n = 2; meta.contains(key); ++n) key += "#" + std::to_string(n);
    ordered_json item = {{"id", p.id}, {"value", p.value}};
    if (k && k->kind == PropertyKey::Kind::kDate) {
      const auto iso = !p.stamp.empty() ? std::optional<std::string>(p.stamp) : IsoDate(p.value);
      item["iso"] = iso ? ordered_json(*iso) : ordered_json(nullptr);
    } else if (k && k->kind == PropertyKey::Kind::kDuration) {
      const auto iso = !p.stamp.empty() ? DurationFromStamp(p.stamp) : IsoDuration(p.value);
      item["iso"] = iso ? ordered_json(*iso) : ordered_json(nullptr);
    }
    if (!p.name.empty()) item["name"] = p.name;
    if (p.id == SDD_XPROP_TEMPLATE_NAME && !p.stamp.empty()) item["iso"] = p.stamp;
    meta[key] = item;
  }
  j["metadata"] = meta;

  ordered_json versions = ordered_json::array();
  for (const Version &v : doc.versions) {
    ordered_json e = {{"first", v.first}, {"second", v.second}, {"date", v.date}};
    const auto iso = !v.stamp.empty() ? std::optional<std::string>(v.stamp) : IsoDate(v.date);
    e["dateIso"] = iso ? ordered_json(*iso) : ordered_json(nullptr);
    versions.push_back(e);
  }
  j["versions"] = versions;

  return j;
}

ordered_json FramesJson(const std::vector<Frame> &frames, const JsonOptions &options) {
  ordered_json out = ordered_json::array();
  for (const Frame &f : frames) {
    if (f.isPrompt() && !options.placeholders) continue;
    ordered_json j = {{"rect", RectJson(f.rect)}, {"flags", f.flags}};
    if (f.kind) {
      const char *name = ObjectKindName(*f.kind);
      j["kind"] = name ? ordered_json(name) : ordered_json(nullptr);
      j["kindId"] = *f.kind;
    }
    if (f.layer) j["layer"] = *f.layer;
    if (f.master) j["master"] = true;
    if (f.groupDepth != 0) j["groupDepth"] = f.groupDepth;
    if (f.placeholder && options.placeholders) {
      j["placeholder"] = true;
      j["placeholderKind"] = PlaceholderKindName(*f.placeholder);
    }
    const Geometry &g = f.geometry;
    if (g.rotation != 0) j["rotation"] = g.rotation;
    if (g.shear != 0) j["shear"] = g.shear;
    if (g.arc) {
      static constexpr const char *kArcs[] = {"ellipse", "sector", "arc", "segment"};
      ordered_json a;
      a["kind"] = g.arc->kind >= SDD_XARC_ELLIPSE && g.arc->kind <= SDD_XARC_SEGMENT
                      ? ordered_json(kArcs[g.arc->kind - SDD_XARC_ELLIPSE])
                      : ordered_json(nullptr);
      if (g.arc->start) a["start"] = *g.arc->start;
      if (g.arc->end) a["end"] = *g.arc->end;
      j["arc"] = a;
    }
    if (!g.polygons.empty()) {
      ordered_json polygons = ordered_json::array();
      for (const PathPolygon &p : g.polygons) {
        ordered_json points = ordered_json::array();
        for (const PathPoint &pt : p.points)
          points.push_back(pt.flags == 0 ? ordered_json{pt.x, pt.y}
                                         : ordered_json{pt.x, pt.y, pt.flags});
        polygons.push_back({{"closed", p.closed}, {"points", points}});
      }
      j["polygons"] = polygons;
    }
    if (!f.points.empty()) {
      ordered_json points = ordered_json::array();
      for (const Point &p : f.points) points.push_back({p.x, p.y});
      j["points"] = points;
    }
    j["paragraphs"] = f.paragraphs;
    AddAttributesJson(f, j);
    out.push_back(std::move(j));
  }
  return out;
}

ordered_json SectionJson(const Section &s, size_t index, const JsonOptions &options) {
  const PageSize page = s.shownPage();
  ordered_json j;
  j["slide"] = s.slide != 0 ? s.slide : index + 1;
  j["page"] = {{"width", page.width},
               {"height", page.height},
               {"unit", "1/100 mm"},
               {"orientation", page.landscape ? "landscape" : "portrait"},
               {"stored", s.pageSize.has_value()}};
  j["header"] = RectJson(s.page);
  j["frames"] = FramesJson(s.frames, options);
  j["notes"] = FramesJson(s.notes, options);
  if (!s.handout.empty()) j["handout"] = FramesJson(s.handout, options);
  return j;
}

}  // namespace

ordered_json SectionJsonTree(const Section &section, size_t index, const JsonOptions &options) {
  return SectionJson(section, index, options);
}

ordered_json RenderJson(const Document &doc, const JsonOptions &options) {
  ordered_json j = RenderJsonHead(doc);
  ordered_json sections = ordered_json::array();
  for (size_t i = 0; i < doc.sections.size(); ++i)
    sections.push_back(SectionJson(doc.sections[i], i, options));
  j["sections"] = sections;
  j["warnings"] = doc.warnings;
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
// the head's members, then "sections" opened, its items written as they
// come, and the end closing it and adding "warnings" (the last member).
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

void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out,
                       const JsonOptions &options) {
  if (index != 0) out += ',';
  if (!lines) out.append("\n").append(kItemIndent, ' ');
  AppendDump(SectionJson(section, index, options), lines, kItemIndent, out);
}

std::string JsonTextEnd(size_t sections, bool lines, const std::vector<std::string> &warnings) {
  std::string out = lines || sections == 0 ? "]" : "\n" + std::string(kStep, ' ') + "]";
  out += lines ? ",\"warnings\":" : ",\n" + std::string(kStep, ' ') + "\"warnings\": ";
  AppendDump(ordered_json(warnings), lines, kStep, out);
  out += lines ? "}" : "\n}";
  return out;
}

std::string RenderJsonText(const Document &doc, bool lines, const JsonOptions &options) {
  std::string out = JsonTextBegin(doc, lines);
  for (size_t i = 0; i < doc.sections.size(); ++i)
    AppendJsonSection(doc.sections[i], i, lines, out, options);
  out += JsonTextEnd(doc.sections.size(), lines, doc.warnings);
  return out;
}

}  // namespace sddhost
