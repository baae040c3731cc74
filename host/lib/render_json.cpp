// SPDX-License-Identifier: Apache-2.0
#include <sddconv/collection.h>
#include <sddconv/render_parts.h>
#include <sddconv/utf8.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <set>
#include <variant>

#include "json_writer.h"
#include "render_json_attributes.h"

namespace sddhost {
namespace {

template <class W>
void WriteRect(W &w, const Rect &r) {
  w.StartObject();
  Member(w, "left", r.left);
  Member(w, "top", r.top);
  Member(w, "right", r.right);
  Member(w, "bottom", r.bottom);
  w.EndObject();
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

template <class W>
void StringOrNull(W &w, const std::optional<std::string> &s) {
  if (s)
    WriteString(w, *s);
  else
    w.Null();
}

// The members before "sections": small whatever the document holds.
template <class W>
void WriteHead(W &w, const Document &doc) {
  Member(w, "format", kJsonFormatVersion);
  Member(w, "file", ToValidUtf8(doc.path));
  // a name that is not UTF-8 is kept whole too, byte for byte
  if (!IsUtf8(doc.path)) Member(w, "file_bytes", HexBytes(doc.path));
  Member(w, "type", doc.typeName);
  const DocumentClass &dc = doc.documentClass;
  WriteKey(w, "document");
  w.StartObject();
  Member(w, "kind", dc.kindName());
  Member(w, "application", dc.application());
  WriteKey(w, "classId");
  StringOrNull(w, dc.classId.empty() ? std::nullopt : std::optional<std::string>(dc.classId));
  Member(w, "typeName", dc.userType);
  Member(w, "formatName", dc.formatName);
  w.EndObject();
  Member(w, "extended", doc.extended);
  WriteKey(w, "encoding");
  w.StartObject();
  Member(w, "name", doc.encoding.name);
  Member(w, "source", SourceName(doc.encoding.source));
  WriteKey(w, "charset");
  if (doc.encoding.word)
    Value(w, *doc.encoding.word);
  else
    w.Null();
  w.EndObject();

  WriteKey(w, "metadata");
  w.StartObject();
  std::set<std::string, std::less<>> keys;
  int user = 0;
  for (const Property &p : doc.properties) {
    const PropertyKey *k = KeyForProperty(p.id);
    std::string key = k ? k->key : "sdd:property-" + std::to_string(p.id);
    if (p.id == SDD_PROP_USER_FIELD) {
      ++user;
      key += p.name.empty() ? std::to_string(user) : p.name;
    }
    // an id the filter sent twice keeps both values
    for (int n = 2; keys.contains(key); ++n) key += "#" + std::to_string(n);
    keys.insert(key);
    WriteKey(w, key);
    w.StartObject();
    Member(w, "id", p.id);
    Member(w, "value", p.value);
    if (k && k->kind == PropertyKey::Kind::kDate) {
      WriteKey(w, "iso");
      StringOrNull(w, !p.stamp.empty() ? std::optional<std::string>(p.stamp) : IsoDate(p.value));
    } else if (k && k->kind == PropertyKey::Kind::kDuration) {
      WriteKey(w, "iso");
      StringOrNull(w, !p.stamp.empty() ? DurationFromStamp(p.stamp) : IsoDuration(p.value));
    }
    if (!p.name.empty()) Member(w, "name", p.name);
    // the template's key is text, so its "iso" is the only one
    if (p.id == SDD_XPROP_TEMPLATE_NAME && !p.stamp.empty()) Member(w, "iso", p.stamp);
    w.EndObject();
  }
  w.EndObject();

  WriteKey(w, "versions");
  w.StartArray();
  for (const Version &v : doc.versions) {
    w.StartObject();
    Member(w, "first", v.first);
    Member(w, "second", v.second);
    Member(w, "date", v.date);
    WriteKey(w, "dateIso");
    StringOrNull(w, !v.stamp.empty() ? std::optional<std::string>(v.stamp) : IsoDate(v.date));
    w.EndObject();
  }
  w.EndArray();
}

// A graphic object's or embedded object's own members.
template <class W>
void WritePicture(W &w, const FramePicture &p) {
  WriteKey(w, "picture");
  w.StartObject();
  WriteKey(w, "index");
  if (p.index)
    w.Uint64(*p.index);
  else
    w.Null();
  if (p.crop) {
    WriteKey(w, "crop");
    WriteRect(w, *p.crop);
  }
  if (p.mirrored) Member(w, "mirrored", true);
  if (p.linked) Member(w, "linked", true);
  if (!p.fileName.empty()) Member(w, "fileName", p.fileName);
  if (!p.filterName.empty()) Member(w, "filterName", p.filterName);
  if (!p.persistName.empty()) Member(w, "persistName", p.persistName);
  if (!p.programName.empty()) Member(w, "programName", p.programName);
  if (p.replacement) Member(w, "replacement", true);
  w.EndObject();
}

// The document's pictures, each once, with where they are shown.
template <class W>
void WritePictures(W &w, const std::vector<Picture> &pictures, const JsonOptions &options) {
  static constexpr const char *kCodings[] = {"raw", "zlib-dib", "container"};
  static constexpr const char *kLists[] = {"frames", "notes", "handout"};
  WriteKey(w, "pictures");
  w.StartArray();
  for (const Picture &p : pictures) {
    w.StartObject();
    Member(w, "format", p.formatName());
    Member(w, "mediaType", p.mediaType());
    WriteKey(w, "coding");
    NameOrNull(w, p.coding <= SDD_XCODING_CONTAINER ? kCodings[p.coding] : nullptr);
    Member(w, "size", static_cast<uint64_t>(p.bytes.size()));
    if (p.storedCoding != p.coding) {
      // inflated by the host: how the document keeps it
      WriteKey(w, "stored");
      w.StartObject();
      WriteKey(w, "coding");
      NameOrNull(w, p.storedCoding <= SDD_XCODING_CONTAINER ? kCodings[p.storedCoding] : nullptr);
      Member(w, "size", p.storedSize);
      w.EndObject();
    }
    Member(w, "sha256", p.sha256);
    Put(w, "width", p.width);
    Put(w, "height", p.height);
    Member(w, "complete", p.complete);
    WriteKey(w, "uses");
    w.StartArray();
    for (const Picture::Use &u : p.uses) {
      if (u.prompt && !options.placeholders) continue;
      w.StartObject();
      Member(w, "slide", u.slide != 0 ? u.slide : u.section);
      Member(w, "section", u.section);
      Member(w, "list", kLists[static_cast<size_t>(u.list)]);
      Member(w, "frame", static_cast<uint64_t>(options.placeholders ? u.frame : u.shownFrame));
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
  }
  w.EndArray();
}

// The members of a frame's info, "kind" to "placeholderKind".
template <class W>
void WriteFrameInfo(W &w, const Frame &f, const JsonOptions &options) {
  if (f.kind) {
    WriteKey(w, "kind");
    NameOrNull(w, ObjectKindName(*f.kind));
    Member(w, "kindId", *f.kind);
  }
  Put(w, "layer", f.layer);
  if (f.master) Member(w, "master", true);
  if (f.masterPage) Member(w, "masterPage", *f.masterPage);
  if (f.groupDepth != 0) Member(w, "groupDepth", f.groupDepth);
  if (f.placeholder && options.placeholders) {
    Member(w, "placeholder", true);
    Member(w, "placeholderKind", PlaceholderKindName(*f.placeholder));
  }
}

// A section's master pages, "masterPage" to "mastersStored".
template <class W>
void WriteMasters(W &w, const Section &s) {
  if (s.masterPage) Member(w, "masterPage", *s.masterPage);
  if (!s.masters.empty()) {
    WriteKey(w, "masters");
    w.StartArray();
    for (const MasterUse &m : s.masters) {
      w.StartObject();
      Member(w, "masterPage", m.masterPage);
      WriteKey(w, "hiddenLayers");
      w.StartArray();
      // MasterUse::hiddenLayers' ascending ids, from the set's words
      for (uint32_t word = 0; word < m.layers.size(); ++word)
        for (uint32_t hidden = ~m.layers[word]; hidden != 0; hidden &= hidden - 1)
          w.Uint64(32 * word + static_cast<uint32_t>(std::countr_zero(hidden)));
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    if (s.mastersStored > s.masters.size()) Member(w, "mastersStored", s.mastersStored);
  }
}

// What a frame's info members are written from.
struct FrameInfoLook {
  uint32_t kind = 0, layer = 0, masterPage = 0, groupDepth = 0;
  bool hasLayer = false, master = false, hasMasterPage = false;
  uint8_t placeholder = 0;  // shown placeholders only; 0 none
  bool operator==(const FrameInfoLook &) const = default;
};

// Members that repeat from frame to frame and section to section, in a
// text writer: written through the writer once for each distinct value
// (a frame's info, kept for a few, and a section's master pages, kept for
// the last) and then copied as the bytes it wrote. Most frames of a
// document share a handful of infos, and member by member they cost as much
// as the rest of a plain frame. Copying behind the writer's back is sound
// because an object's state in it is only "has members" and "a key is due",
// the same after one member as after several, and these members always
// follow others of their object; the bytes, which carry their indentation,
// are only copied where they were written, frames and sections each at one
// depth in every section.
class RepeatedMembers {
 public:
  explicit RepeatedMembers(JsonBuffer &buffer) : buffer_(buffer) {}

  // `f`'s info members (it has a kind).
  template <class W>
  void writeFrameInfo(W &w, const Frame &f, const JsonOptions &options) {
    FrameInfoLook look;
    look.kind = *f.kind;
    look.hasLayer = f.layer.has_value();
    look.layer = f.layer.value_or(0);
    look.master = f.master;
    look.hasMasterPage = f.masterPage.has_value();
    look.masterPage = f.masterPage.value_or(0);
    look.groupDepth = f.groupDepth;
    if (f.placeholder && options.placeholders)
      look.placeholder = static_cast<uint8_t>(*f.placeholder);
    for (const Entry &e : entries_)
      if (e.look == look) return copy(e.bytes);
    const size_t at = buffer_.GetSize();
    WriteFrameInfo(w, f, options);
    if (entries_.size() < kMaxLooks) entries_.push_back({look, written(at)});
  }

  // `s`'s master pages.
  template <class W>
  void writeMasters(W &w, const Section &s) {
    if (mastersKept_ && SameMasters(s, mastersOf_)) return copy(mastersBytes_);
    const size_t at = buffer_.GetSize();
    WriteMasters(w, s);
    mastersOf_.masterPage = s.masterPage;
    mastersOf_.masters = s.masters;
    mastersOf_.mastersStored = s.mastersStored;
    mastersBytes_ = written(at);
    mastersKept_ = true;
  }

 private:
  void copy(const std::string &bytes) {
    std::memcpy(buffer_.Push(bytes.size()), bytes.data(), bytes.size());
  }
  std::string written(size_t at) const {
    return std::string(buffer_.GetString() + at, buffer_.GetSize() - at);
  }
  // the same members written for both
  static bool SameMasters(const Section &a, const Section &b) {
    if (a.masterPage != b.masterPage || a.masters.size() != b.masters.size()) return false;
    for (size_t i = 0; i < a.masters.size(); ++i)
      if (a.masters[i].masterPage != b.masters[i].masterPage ||
          a.masters[i].layers != b.masters[i].layers)
        return false;
    return a.masters.empty() || a.mastersStored == b.mastersStored;
  }

  // frame infos kept; the frames of any others are written member by member
  static constexpr size_t kMaxLooks = 32;
  struct Entry {
    FrameInfoLook look;
    std::string bytes;
  };
  JsonBuffer &buffer_;
  std::vector<Entry> entries_;
  Section mastersOf_;  // the last section's master pages, and their bytes
  std::string mastersBytes_;
  bool mastersKept_ = false;
};

template <class W>
void WriteFrames(W &w, const std::vector<Frame> &frames, const JsonOptions &options,
                 RepeatedMembers *repeated) {
  w.StartArray();
  for (const Frame &f : frames) {
    if (f.isPrompt() && !options.placeholders) continue;
    w.StartObject();
    WriteKey(w, "rect");
    WriteRect(w, f.rect);
    Member(w, "flags", f.flags);
    if constexpr (!std::is_same_v<W, TreeJson>) {
      if (repeated != nullptr && f.kind)
        repeated->writeFrameInfo(w, f, options);
      else
        WriteFrameInfo(w, f, options);
    } else {
      WriteFrameInfo(w, f, options);
    }
    const Geometry &g = f.geometry;
    if (g.rotation != 0) Member(w, "rotation", g.rotation);
    if (g.shear != 0) Member(w, "shear", g.shear);
    if (g.own) {
      WriteKey(w, "ownRect");
      WriteRect(w, *g.own);
    }
    if (g.cornerRadius) Member(w, "cornerRadius", *g.cornerRadius);
    if (g.measure) {
      WriteKey(w, "measure");
      w.StartObject();
      WriteKey(w, "start");
      Pair(w, g.measure->start.x, g.measure->start.y);
      WriteKey(w, "end");
      Pair(w, g.measure->end.x, g.measure->end.y);
      Member(w, "ownText", g.measure->ownText);
      w.EndObject();
    }
    if (g.arc) {
      static constexpr const char *kArcs[] = {"ellipse", "sector", "arc", "segment"};
      WriteKey(w, "arc");
      w.StartObject();
      WriteKey(w, "kind");
      NameOrNull(w, g.arc->kind >= SDD_XARC_ELLIPSE && g.arc->kind <= SDD_XARC_SEGMENT
                        ? kArcs[g.arc->kind - SDD_XARC_ELLIPSE]
                        : nullptr);
      Put(w, "start", g.arc->start);
      Put(w, "end", g.arc->end);
      w.EndObject();
    }
    if (!g.polygons.empty()) {
      WriteKey(w, "polygons");
      w.StartArray();
      for (const PathPolygon &p : g.polygons) {
        w.StartObject();
        Member(w, "closed", p.closed);
        WriteKey(w, "points");
        w.StartArray();
        for (const PathPoint &pt : p.points) {
          w.StartArray();
          w.Int64(pt.x);
          w.Int64(pt.y);
          if (pt.flags != 0) w.Uint64(pt.flags);
          w.EndArray();
        }
        w.EndArray();
        w.EndObject();
      }
      w.EndArray();
    }
    if (!f.points.empty()) {
      WriteKey(w, "points");
      w.StartArray();
      for (const Point &p : f.points) Pair(w, p.x, p.y);
      w.EndArray();
    }
    if (f.picture) WritePicture(w, *f.picture);
    Member(w, "paragraphs", f.paragraphs);
    WriteAttributes(w, f);
    w.EndObject();
  }
  w.EndArray();
}

template <class W>
void WriteSection(W &w, const Section &s, size_t index, const JsonOptions &options,
                  RepeatedMembers *repeated = nullptr) {
  const PageSize page = s.shownPage();
  w.StartObject();
  if (s.slide != 0)
    Member(w, "slide", s.slide);
  else
    Member(w, "slide", index + 1);
  WriteKey(w, "page");
  w.StartObject();
  Member(w, "width", page.width);
  Member(w, "height", page.height);
  Member(w, "unit", "1/100 mm");
  Member(w, "orientation", page.landscape ? "landscape" : "portrait");
  Member(w, "stored", s.pageSize.has_value());
  w.EndObject();
  if constexpr (!std::is_same_v<W, TreeJson>) {
    if (repeated != nullptr)
      repeated->writeMasters(w, s);
    else
      WriteMasters(w, s);
  } else {
    WriteMasters(w, s);
  }
  if (s.background) {
    const PageBackground &b = *s.background;
    WriteKey(w, "background");
    w.StartObject();
    Member(w, "source", b.source == PageBackground::Source::kPage ? "page" : "master");
    if (b.masterPage) Member(w, "masterPage", *b.masterPage);
    if (b.fill) {
      WriteKey(w, "fill");
      WriteFillStyle(w, *b.fill);
    }
    w.EndObject();
  }
  WriteKey(w, "header");
  WriteRect(w, s.page);
  WriteKey(w, "frames");
  WriteFrames(w, s.frames, options, repeated);
  WriteKey(w, "notes");
  WriteFrames(w, s.notes, options, repeated);
  // only when it lists a frame: a handout page holds nothing but the slides'
  // pictures, which are placeholders
  if (std::any_of(s.handout.begin(), s.handout.end(),
                  [&](const Frame &f) { return !f.isPrompt() || options.placeholders; })) {
    WriteKey(w, "handout");
    WriteFrames(w, s.handout, options, repeated);
  }
  w.EndObject();
}

// A text writer and the buffer it writes into; what it wrote is taken
// out with drain().
template <class W>
struct TextJson {
  JsonBuffer buffer;
  W w{buffer};
  RepeatedMembers repeated{buffer};
  explicit TextJson() {
    if constexpr (std::is_same_v<W, PrettyJson>) w.SetIndent(' ', 2);
  }
  void drain(std::string &out) {
    out.append(buffer.GetString(), buffer.GetSize());
    buffer.Clear();
  }
  // Puts the writer where section `index` of the sections' array goes,
  // writing nothing: the pieces are written apart and put together by the
  // caller.
  void enterSections(size_t index) {
    w.StartObject();
    w.Key("sections");
    w.StartArray();
    if (index != 0) w.Null();  // the next item comes after a comma
    buffer.Clear();
  }
  // Section `index` alone, from a writer that may have written others.
  void section(const Section &s, size_t index, const JsonOptions &options) {
    buffer.Clear();
    w.Reset(buffer);
    enterSections(index);
    WriteSection(w, s, index, options, &repeated);
  }
};

template <class W>
void WriteBegin(W &w, const Document &doc) {
  w.StartObject();
  WriteHead(w, doc);
  WriteKey(w, "sections");
  w.StartArray();
}

template <class W>
void WriteEnd(W &w, const std::vector<std::string> &warnings,
              const std::vector<Picture> *pictures = nullptr, const JsonOptions &options = {}) {
  w.EndArray();
  if (pictures != nullptr && !pictures->empty()) WritePictures(w, *pictures, options);
  Member(w, "warnings", warnings);
  w.EndObject();
}

// Calls `f` with the text writer of the form asked for.
template <class F>
void WithTextJson(bool lines, F &&f) {
  if (lines) {
    TextJson<CompactJson> t;
    f(t);
  } else {
    TextJson<PrettyJson> t;
    f(t);
  }
}

}  // namespace

bool WritesAlike(std::string_view s) {
  // 1: written as \u00XX; 2: the start of a multi-byte character
  static constexpr auto kKinds = [] {
    std::array<uint8_t, 256> k{};
    for (int c = 0; c < 0x20; ++c) k[c] = 1;
    for (const char c : {'\b', '\t', '\n', '\f', '\r'}) k[static_cast<unsigned char>(c)] = 0;
    for (int c = 0x80; c < 0x100; ++c) k[c] = 2;
    return k;
  }();
  // eight bytes at a time past the printable ASCII that most text is
  constexpr uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
  size_t i = 0;
  for (uint64_t x; i + 8 <= s.size(); i += 8) {
    std::memcpy(&x, s.data() + i, 8);
    const bool below20 = ((x - kOnes * 0x20) & ~x & kHighBits) != 0;
    if (below20 || (x & kHighBits) != 0) break;
  }
  bool high = false;
  for (; i < s.size(); ++i) {
    const uint8_t kind = kKinds[static_cast<unsigned char>(s[i])];
    if (kind == 1) return false;
    high |= kind == 2;
  }
  return !high || IsUtf8(s);
}

std::string DumpString(std::string_view s) {
  return nlohmann::json(std::string(s))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::ordered_json SectionJsonTree(const Section &section, size_t index,
                                       const JsonOptions &options) {
  TreeJson t;
  WriteSection(t, section, index, options);
  return t.take();
}

nlohmann::ordered_json RenderJson(const Document &doc, const JsonOptions &options) {
  TreeJson t;
  WriteBegin(t, doc);
  for (size_t i = 0; i < doc.sections.size(); ++i) WriteSection(t, doc.sections[i], i, options);
  WriteEnd(t, doc.warnings, &doc.pictures, options);
  return t.take();
}

std::string JsonTextBegin(const Document &doc, bool lines) {
  std::string out;
  WithTextJson(lines, [&](auto &t) {
    WriteBegin(t.w, doc);
    t.drain(out);
  });
  return out;
}

void AppendJsonSection(const Section &section, size_t index, bool lines, std::string &out,
                       const JsonOptions &options) {
  WithTextJson(lines, [&](auto &t) {
    t.section(section, index, options);
    t.drain(out);
  });
}

struct JsonSectionWriter::Impl {
  std::variant<TextJson<CompactJson>, TextJson<PrettyJson>> json;
  JsonOptions options;
  Impl(bool lines, const JsonOptions &o)
      : json(lines ? decltype(json)(std::in_place_index<0>)
                   : decltype(json)(std::in_place_index<1>)),
        options(o) {}
};

JsonSectionWriter::JsonSectionWriter(bool lines, const JsonOptions &options)
    : impl_(std::make_unique<Impl>(lines, options)) {}
JsonSectionWriter::~JsonSectionWriter() = default;

std::string_view JsonSectionWriter::write(const Section &section, size_t index) {
  return std::visit(
      [&](auto &t) {
        t.section(section, index, impl_->options);
        return std::string_view(t.buffer.GetString(), t.buffer.GetSize());
      },
      impl_->json);
}

std::string JsonTextEnd(size_t sections, bool lines, const std::vector<std::string> &warnings) {
  std::string out;
  WithTextJson(lines, [&](auto &t) {
    t.enterSections(sections);
    WriteEnd(t.w, warnings);
    t.drain(out);
  });
  return out;
}

std::string JsonTextEnd(size_t sections, bool lines, const Document &doc,
                        const JsonOptions &options) {
  std::string out;
  WithTextJson(lines, [&](auto &t) {
    t.enterSections(sections);
    WriteEnd(t.w, doc.warnings, &doc.pictures, options);
    t.drain(out);
  });
  return out;
}

std::string RenderJsonText(const Document &doc, bool lines, const JsonOptions &options) {
  std::string out;
  WithTextJson(lines, [&](auto &t) {
    WriteBegin(t.w, doc);
    for (size_t i = 0; i < doc.sections.size(); ++i) {
      WriteSection(t.w, doc.sections[i], i, options, &t.repeated);
      t.drain(out);  // the buffer holds a section at most
    }
    WriteEnd(t.w, doc.warnings, &doc.pictures, options);
    t.drain(out);
  });
  return out;
}

}  // namespace sddhost
