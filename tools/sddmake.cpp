// SPDX-License-Identifier: Apache-2.0
// sddmake: writes a StarOffice Impress compound file (*.sdd) from a small
// JSON description. The stream bytes come from the project's document
// builders; libgsf's compound-file writer puts them into the file.
//
//   sddmake sample.json sample.sdd
//
// The description (every member optional; docs/json.md has the details):
//   charset      document character-set word (1 Windows-1252, 2 Mac Roman,
//                12 ISO-8859-1); texts are converted to it from UTF-8
//   protected    true: the protection flag is set
//   omit         names of streams to leave out of the file
//   properties   title, subject, comment, keywords, created/modified/printed
//                ({by, date "YYYY-MM-DD", time "HH:MM:SS"}), user (up to four
//                {name, value}), editingTime "HH:MM:SS", revision
//   versions     [{first, second, by, date, time}]
//   fields       the style sheets' stored text fields, referred to by index:
//                {kind: date|time|page|string|pair|second, date|time|a|b}
//   layers       [{id, name}]; "LAYER_BACKGRNDOBJ" is the background layer
//   masterPages  [{width, height, objects}]
//   pages        [{value, objects, hiddenMasterLayer}]; value 1 slides, 2 notes
//                and so on; hiddenMasterLayer: a layer of the master page the
//                page does not show
//   object       {kind, rect [l, t, r, b], layer, suppress, paragraphs, members,
//                ownRect [l, t, r, b] (unrotated), rotation, shear (1/100 degree),
//                picture png|jpeg|gif|bmp|wmf|emf (kind 22: its picture; 23: the
//                replacement), pictureFile (the picture's bytes from this file
//                instead of the test support's small one)}
//   paragraph    "text" or {text, fields [indices]}; "\t" and "\n" as stored
#include <iconv.h>
#include <sddconv/charset.h>
#include <sddconv/encoding.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>

#include "sddfilter.h"
#include "testing/compound_writer.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"
#include "testing/picture_builder.h"

using nlohmann::json;
using sddtest::Bytes;

namespace {

class Recoder {
 public:
  explicit Recoder(const std::string &to) : cd_(iconv_open(to.c_str(), "UTF-8")) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("unknown encoding " + to);
  }
  ~Recoder() { iconv_close(cd_); }
  Recoder(const Recoder &) = delete;
  Recoder &operator=(const Recoder &) = delete;

  /// UTF-8 to the document's 8-bit encoding; a character it cannot hold is
  /// an error, so a sample never silently differs from its description.
  std::string operator()(const std::string &utf8) {
    std::string out(utf8.size() * 4 + 4, '\0');
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(utf8.data());
    size_t inLeft = utf8.size();
    char *o = out.data();
    size_t oLeft = out.size();
    if (iconv(cd_, &in, &inLeft, &o, &oLeft) == static_cast<size_t>(-1))
      throw std::runtime_error("text cannot be stored in the document's encoding: " + utf8);
    out.resize(out.size() - oLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

int Two(const std::string &s, size_t at) {
  if (at + 2 > s.size() || !isdigit(static_cast<unsigned char>(s[at])) ||
      !isdigit(static_cast<unsigned char>(s[at + 1])))
    throw std::runtime_error("bad date or time: " + s);
  return (s[at] - '0') * 10 + (s[at + 1] - '0');
}

/// "YYYY-MM-DD" (or a stored number) as a packed date.
uint32_t Date(const json &j) {
  if (j.is_number_unsigned()) return j.get<uint32_t>();
  const std::string s = j.get<std::string>();
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') throw std::runtime_error("bad date: " + s);
  return sddtest::PackDate(Two(s, 0) * 100 + Two(s, 2), Two(s, 5), Two(s, 8));
}

/// "HH:MM:SS" (or a stored number) as a packed time.
uint32_t Time(const json &j) {
  if (j.is_number_unsigned()) return j.get<uint32_t>();
  const std::string s = j.get<std::string>();
  if (s.size() != 8 || s[2] != ':' || s[5] != ':') throw std::runtime_error("bad time: " + s);
  return sddtest::PackTime(Two(s, 0), Two(s, 3), Two(s, 6));
}

/// A file's bytes, whole.
Bytes ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Maker {
  Recoder text;

  std::string str(const json &j, const char *key) { return j.contains(key) ? text(j[key]) : ""; }

  sddtest::Stamp stamp(const json &j) {
    sddtest::Stamp s;
    if (!j.is_object()) return s;
    s.name = str(j, "by");
    if (j.contains("date")) s.date = Date(j["date"]);
    if (j.contains("time")) s.time = Time(j["time"]);
    return s;
  }

  sddtest::Field field(const json &j) {
    const std::string kind = j.at("kind");
    if (kind == "date") return sddtest::Field::Date(Date(j.at("date")));
    if (kind == "time") return sddtest::Field::Time(Time(j.at("time")));
    if (kind == "page") return sddtest::Field::PageNumber();
    if (kind == "string") return sddtest::Field::String(str(j, "a"));
    if (kind == "pair") return sddtest::Field::StringPair(str(j, "a"), str(j, "b"));
    if (kind == "second") return sddtest::Field::SecondString(str(j, "a"), str(j, "b"));
    throw std::runtime_error("unknown field kind " + kind);
  }

  sddtest::Paragraph paragraph(const json &j) {
    if (j.is_string()) return sddtest::Paragraph(text(j));
    sddtest::Paragraph p(str(j, "text"));
    for (const json &f : j.value("fields", json::array())) p.field(f.get<uint16_t>());
    return p;
  }

  sddtest::Object object(const json &j) {
    sddtest::Object o;
    o.kind = j.value("kind", 16);
    if (j.contains("rect")) {
      const json &r = j["rect"];
      o.rect = {r.at(0).get<int32_t>(), r.at(1).get<int32_t>(), r.at(2).get<int32_t>(),
                r.at(3).get<int32_t>()};
    }
    if (j.contains("ownRect")) {
      const json &r = j["ownRect"];
      o.ownRect = sddtest::Rect{r.at(0).get<int32_t>(), r.at(1).get<int32_t>(),
                                r.at(2).get<int32_t>(), r.at(3).get<int32_t>()};
    }
    o.rotation = j.value("rotation", 0);
    o.shear = j.value("shear", 0);
    o.layer = j.value("layer", 0);
    o.suppress = j.value("suppress", false) ? 1 : 0;
    if (j.contains("paragraphs")) {
      sddtest::Text t;
      for (const json &p : j["paragraphs"]) t.paragraphs.push_back(paragraph(p));
      o.text = t;
    }
    if (j.contains("picture")) {
      // one of the test support's small pictures, as a native link
      const std::string format = j["picture"];
      const sddtest::Bytes bytes =
          j.contains("pictureFile") ? ReadBytes(j["pictureFile"].get<std::string>())
          : format == "png"         ? sddtest::SamplePng()
          : format == "jpeg"        ? sddtest::SampleJpeg()
          : format == "gif"         ? sddtest::SampleGif()
          : format == "bmp"         ? sddtest::SampleBitmap()
          : format == "wmf"         ? sddtest::SampleWmf()
          : format == "emf"         ? sddtest::SampleEmf()
                                    : throw std::runtime_error("unknown picture " + format);
      // the format is the bytes' own; the link's word is passed on as stored
      const uint16_t link = format == "png"    ? sddtest::kLinkPng
                            : format == "jpeg" ? sddtest::kLinkJpeg
                            : format == "gif"  ? sddtest::kLinkGif
                                               : sddtest::kLinkWmf;
      if (o.kind == 22) {
        sddtest::GraphicRecord g;
        g.picture = sddtest::NativeLink(link, bytes);
        o.kindRecords = sddtest::GraphicRecords(g);
      } else if (o.kind == 23) {
        sddtest::EmbeddedRecord e;
        e.valid = true;
        e.replacement = sddtest::NativeLink(link, bytes);
        o.kindRecords = sddtest::EmbeddedRecords(e);
      } else {
        throw std::runtime_error("a picture needs kind 22 or 23");
      }
    }
    for (const json &m : j.value("members", json::array())) o.members.push_back(object(m));
    if (!o.members.empty()) o.kind = 1;
    return o;
  }

  Bytes info(const json &doc) {
    sddtest::DocumentInfo info;
    info.protection = doc.value("protected", false) ? 1 : 0;
    info.afterFlag = doc.value("charset", 1);  // its low 16 bits are the character-set word
    const json p = doc.value("properties", json::object());
    info.created = stamp(p.value("created", json()));
    info.modified = stamp(p.value("modified", json()));
    info.printed = stamp(p.value("printed", json()));
    info.title = str(p, "title");
    info.subject = str(p, "subject");
    info.comment = str(p, "comment");
    info.keywords = str(p, "keywords");
    size_t i = 0;
    for (const json &u : p.value("user", json::array())) {
      if (i == info.userFields.size()) throw std::runtime_error("at most four user fields");
      info.userFields[i++] = {str(u, "name"), str(u, "value")};
    }
    if (p.contains("editingTime")) info.editingTime = Time(p["editingTime"]);
    info.revision = p.value("revision", 0);
    return sddtest::BuildDocumentInfo(info);
  }

  Bytes versions(const json &doc) {
    std::vector<sddtest::VersionEntry> entries;
    for (const json &v : doc["versions"])
      entries.push_back({str(v, "first"), str(v, "second"), stamp(v)});
    return sddtest::BuildVersionList(entries);
  }

  Bytes drawing(const json &doc) {
    sddtest::DrawingBuilder d;
    for (const json &l : doc.value("layers", json::array()))
      d.layer(l.at("id"), text(l.at("name")));
    for (const json &m : doc.value("masterPages", json::array())) {
      d.masterPage(m.value("width", 28000), m.value("height", 21000));
      for (const json &o : m.value("objects", json::array())) d.object(object(o));
      d.end();
    }
    for (const json &pg : doc.value("pages", json::array())) {
      sddtest::PageLayout page;
      page.pageValue = pg.value("value", 1);
      if (pg.contains("hiddenMasterLayer"))
        page.hiddenMasterLayer = pg.at("hiddenMasterLayer").get<uint8_t>();
      d.page(page);
      for (const json &o : pg.value("objects", json::array())) d.object(object(o));
      d.end();
    }
    return d.finish();
  }

  Bytes styles(const json &doc) {
    sddtest::StyleSheetBuilder s;
    std::vector<sddtest::Field> fields;
    for (const json &f : doc.value("fields", json::array())) fields.push_back(field(f));
    s.array(4000, 0).fieldArray(fields);
    return s.finish();
  }
};

}  // namespace

namespace {

// Writes one description's file; throws on any fault.
void Make(const char *descriptionPath, const char *outputPath) {
  std::ifstream in(descriptionPath);
  if (!in) throw std::runtime_error(std::string("cannot read ") + descriptionPath);
  const json doc = json::parse(in);
  const uint16_t charset = doc.value("charset", 1);
  const char *encoding = sddhost::EncodingForWord(charset);
  Maker make{Recoder(encoding ? encoding : sddhost::kFallbackEncoding)};

  std::vector<std::pair<std::string, Bytes>> streams = {
      {SDD_STREAM_DRAWING, make.drawing(doc)},
      {SDD_STREAM_STYLES, make.styles(doc)},
      {SDD_STREAM_INFO, make.info(doc)},
  };
  if (doc.contains("versions")) streams.emplace_back(SDD_STREAM_VERSIONS, make.versions(doc));
  for (const json &name : doc.value("omit", json::array()))
    std::erase_if(streams, [&](const auto &s) { return s.first == name.get<std::string>(); });
  // streams of other programs' files, to make one of those
  const json added = doc.value("add", json::object());
  for (const auto &[name, size] : added.items())
    streams.emplace_back(name, Bytes(size.get<size_t>(), 7));
  const json cuts = doc.value("cut", json::object());
  for (const auto &[name, size] : cuts.items())
    for (auto &s : streams)
      if (s.first == name && size.get<size_t>() < s.second.size()) s.second.resize(size);

  std::vector<sddtest::NamedStream> named;
  for (const auto &[name, bytes] : streams) named.push_back({name, &bytes});
  std::string error;
  if (!sddtest::WriteCompoundFile(outputPath, named, error)) throw std::runtime_error(error);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr,
                 "usage: sddmake DESCRIPTION.json OUTPUT.sdd [DESCRIPTION.json OUTPUT.sdd ...]\n");
    return 2;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    try {
      Make(argv[i], argv[i + 1]);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "sddmake: %s: %s\n", argv[i], e.what());
      return 1;
    }
  }
  return 0;
}
