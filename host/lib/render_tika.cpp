// SPDX-License-Identifier: Apache-2.0
// The document in the key set and layout of the common content-extraction
// server's recursive metadata list (docs/json.md, "--keys=tika"): a list of
// flat objects whose values are all strings, the document's own first.
#include <sddconv/render_parts.h>

#include <algorithm>
#include <string_view>

namespace sddhost {
namespace {

using nlohmann::ordered_json;

// Our metadata keys that carry over under the same name, their value as it
// stands.
constexpr std::string_view kSameKeys[] = {"dc:title",     "dc:subject",       "dc:description",
                                          "meta:keyword", "meta:last-author", "cp:revision"};
// Dates and the editing time: their ISO form, or nothing when there is none
// (a pipeline parses these as dates).
constexpr std::string_view kIsoKeys[] = {"dcterms:created", "dcterms:modified", "meta:print-date",
                                         "meta:editing-duration"};

bool Blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

const char *TikaContentType(const Document &doc) {
  return doc.documentClass.kind == DocumentClass::Kind::kDrawing
             ? "application/vnd.stardivision.draw"
             : "application/vnd.stardivision.impress";
}

ordered_json RenderTika(const Document &doc) {
  // The metadata keys and ISO forms of our own JSON, so the two never read a
  // property differently; only the properties are copied.
  Document head;
  head.properties = doc.properties;
  head.extended = doc.extended;
  const ordered_json meta = RenderJson(head)["metadata"];

  ordered_json d = ordered_json::object();
  d["Content-Type"] = TikaContentType(doc);
  for (const auto &[key, item] : meta.items()) {
    const std::string &value = item["value"].get_ref<const std::string &>();
    // a name of one space is how these files leave the author unset
    if (Blank(value)) continue;
    const std::string_view k = key;
    if (k == "meta:initial-author") {
      d["dc:creator"] = value;
      d["meta:initial-author"] = value;
    } else if (std::find(std::begin(kIsoKeys), std::end(kIsoKeys), k) != std::end(kIsoKeys)) {
      if (item["iso"].is_string()) d[key] = item["iso"];
    } else if (std::find(std::begin(kSameKeys), std::end(kSameKeys), k) != std::end(kSameKeys) ||
               StartsWith(k, "custom:") || StartsWith(k, "sdd:")) {
      d[key] = value;
    }
  }
  const std::string application = doc.documentClass.application();
  if (application != "unknown") d["extended-properties:Application"] = application;
  d[doc.documentClass.kind == DocumentClass::Kind::kDrawing ? "meta:page-count"
                                                            : "meta:slide-count"] =
      std::to_string(doc.sections.size());
  if (!doc.warnings.empty()) {
    std::string warn;
    for (const std::string &w : doc.warnings) warn.append(warn.empty() ? "" : "\n").append(w);
    d["X-TIKA:EXCEPTION:warn"] = warn;
  }
  d["X-TIKA:content"] = RenderText(doc);
  return ordered_json::array({std::move(d)});
}

std::string RenderTikaText(const Document &doc, bool lines) {
  return RenderTika(doc).dump(lines ? -1 : 2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace sddhost
