// SPDX-License-Identifier: Apache-2.0
// Writes seed inputs for the whole-filter target, in the target's input
// format, once per host configuration below: documents written with the
// document builder (each feature of the format in a small file), and real
// documents, each compound file named on the command line split into its
// four streams with libgsf.
//
//   make_seeds OUTDIR FILE...
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "filter_input.h"
#include "gsf/corpus.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"
#include "testing/picture_builder.h"

namespace {

struct Config {
  const char *name;
  sddtest::Bytes bytes;
};

// Host configurations worth starting from: plain, revisiting the second or
// the first section after its start, the second before its start, a 32-bit
// host with 1 KB buffers delivering 3 bytes per read and answering 0 to the
// first section break, and a second open revisiting the first section
// before its start. The last two matter to the extended target (config
// byte 4, bits 2-3): the option cleared after the first open and a second
// open without it; kept, and a second open with it, revisiting the second
// section.
const Config kConfigs[] = {
    {"plain", {}},
    {"revisit-after", {0x10, 0, 0, 0, 1}},
    {"revisit-first-after", {0x10, 0, 0, 0, 0}},
    {"revisit-second-before", {0x20, 0, 0, 0, 1}},
    {"chunked", {0x01 | 0x08 | 0x40, 3, 0, 0, 0, 1}},
    {"reopen-revisit-before", {0x20 | 0x80, 0, 0, 0, 0}},
    {"reopen-plain", {0x80, 0, 0, 0, 0}},
    {"keep-extended-reopen", {0x10 | 0x80, 0, 0, 0, 0x0C | 1}},
};

using sddtest::Bytes;
using sddtest::Field;
using sddtest::Object;
using sddtest::Paragraph;
using sddtest::Rect;

struct BuiltDocument {
  const char *name;
  Bytes draw, style, info, versions;
};

std::vector<Field> EveryField() {
  return {Field::Date(sddtest::PackDate(1999, 12, 31)),
          Field::Time(sddtest::PackTime(23, 59, 59)),
          Field::PageNumber(),
          Field::SecondString("a", "shown\tb"),
          Field::String("one\ntwo"),
          Field::StringPair("Lovelace", "Ada\xff"),
          Field::Raw(0x82, {1, 2, 3, 4, 0, 0}),
          Field::Raw(4, {})};
}

// A page whose record tail stores its kind (what extended output reads).
sddtest::PageLayout KindPage(uint16_t value, uint16_t kind) {
  sddtest::PageLayout p;
  p.pageValue = value;
  p.tail = sddtest::PageTail{kind, kind == 0 ? std::optional<uint32_t>(1) : std::nullopt, {}};
  return p;
}

std::vector<BuiltDocument> BuilderDocuments() {
  std::vector<BuiltDocument> docs;
  sddtest::DocumentInfo info;
  info.title = "Seed";
  info.created = {"Ada", sddtest::PackDate(1999, 3, 14), sddtest::PackTime(9, 30, 0)};
  info.userFields[1] = {"Client", "Engines"};
  info.editingTime = sddtest::PackTime(2, 15, 30);
  info.revision = 7;
  const Bytes infoBytes = sddtest::BuildDocumentInfo(info);
  const Bytes versions = sddtest::BuildVersionList(
      {{"First draft", "Ada", {"Ada", sddtest::PackDate(1999, 3, 14), 0}}});

  {  // master page with background and other layers; pages 1,0,1,0 (sections)
    sddtest::DrawingBuilder d;
    d.layer(0, "LAYER_LAYOUT").layer(1, "LAYER_BACKGRNDOBJ");
    d.masterPage(800, 600).object({0, 0, 800, 50}).on(1).text({"Background"});
    d.object({0, 550, 800, 600}).on(0).text({Paragraph("Page ").field(2)}).end();
    for (int i = 0; i < 4; ++i)
      d.page(static_cast<uint16_t>(i % 2 == 0 ? 1 : 0))
          .object({10, 10, 300, 60}, 20)
          .text({"Slide", "line\tone\ntwo\xff"})
          .end();
    sddtest::StyleSheetBuilder s;
    s.array(4000).array(4001, 2, Bytes(8, 0)).fieldArray(EveryField());
    docs.push_back({"sections-and-fields", d.finish(), s.finish(), infoBytes, versions});
  }
  {  // what extended output sends: page kinds, notes, lines, named and lost
     // groups, fields and tabs in place, a line break, a field not found
    sddtest::DrawingBuilder d;
    d.masterPage(KindPage(0, 2)).end();
    d.masterPage(KindPage(1, 0)).object({0, 0, 800, 50}).text({"Master"}).end();
    d.masterPage(KindPage(2, 1)).end();
    d.page(KindPage(0, 2)).end();
    for (int slide = 0; slide < 2; ++slide) {
      Object line = Object::Box({10, 20, 300, 400}, 2);
      line.linePoints = Rect{15, 25, 290, 390};
      Object named = Object::Group({Object::TextBox({1, 2, 3, 4}, {"member"})});
      named.groupSize = 38;
      named.groupName = "Group 1";
      Object lost = Object::Group({Object::Box({5, 5, 6, 6})});
      lost.groupMembersLost = true;
      d.page(KindPage(1, 0))
          .object(line)
          .object(Object::TextBox({1, 2, 3, 4}, {Paragraph("a\xff"
                                                           "b\xff"
                                                           "c\xff")
                                                     .run(sddtest::Run::TabAt(1))
                                                     .field(2)
                                                     .run(sddtest::Run::FieldAt(5, 40)),
                                                 Paragraph("one\ntwo")}))
          .object(named)
          .object(lost)
          .end();
      d.page(KindPage(2, 1)).object(Object::TextBox({1, 2, 3, 4}, {"notes"})).end();
    }
    sddtest::StyleSheetBuilder s;
    s.array(4000).fieldArray(EveryField());
    sddtest::DocumentInfo never = info;
    never.printed = {"", sddtest::PackDate(1601, 1, 1), 0};
    docs.push_back(
        {"extended", d.finish(), s.finish(), sddtest::BuildDocumentInfo(never), versions});
  }
  {  // every shown kind, a suppressed object, a group nested twice
    sddtest::DrawingBuilder d;
    d.masterPage(1000, 700).end();
    d.page(1);
    for (uint16_t kind : {2, 11, 16, 20, 21, 24, 25, 29, 12, 30})
      d.object(Object::TextBox({kind, 2, 3, 4}, {"k"}, kind));
    Object hidden = Object::Box({1, 1, 2, 2});
    hidden.suppress = 1;
    d.object(hidden);
    Object inner =
        Object::Group({Object::Box({5, 5, 6, 6}), Object::TextBox({7, 7, 8, 8}, {"in"})});
    d.object(Object::Group({inner, Object::Box({9, 9, 10, 10}, 21)}));
    Object optional = Object::TextBox({1, 2, 3, 4}, {"optional block"});
    optional.optionalBlock = 12;
    optional.secondBlock = 9;
    d.object(optional).end();
    docs.push_back(
        {"kinds-and-groups", d.finish(), sddtest::StyleSheetBuilder().finish(), infoBytes, {}});
  }
  {  // texts with their own item pool, other markers, a field run in the middle
    sddtest::DrawingBuilder d;
    d.masterPage(500, 400).end();
    d.page(1);
    Object own = Object::TextBox({0, 0, 100, 100}, {"own pool", "second"});
    sddtest::OwnPool pool;
    pool.arrays.push_back({4001, 1, Bytes(4, 0), std::nullopt});
    pool.fields = {Field::String("from the pool")};
    own.text->pool = pool;
    d.object(own);
    Object marker = Object::TextBox({0, 0, 1, 1}, {"marker 1"});
    marker.text->marker = 0x12345678u;
    d.object(marker);
    Object badMarker = Object::TextBox({0, 0, 1, 1}, {"not read"});
    badMarker.text->marker = 0x52345678u;
    d.object(badMarker);
    Paragraph mid("middle field");
    mid.field(1).run(sddtest::Run::Other()).withTail();
    mid.skipA = 3;
    mid.skipB = 2;
    d.object(Object::TextBox({0, 0, 2, 2}, {mid, Paragraph("after").field(0)}));
    d.end();
    d.page(2).object({0, 0, 5, 5}).text({"hidden: page value 2"}).end();
    sddtest::StyleSheetBuilder s;
    s.array(4000).fieldArray(EveryField());
    docs.push_back({"pools-and-runs", d.finish(), s.finish(), infoBytes, versions});
  }
  {  // the pools and style sheets as the suite writes them: objects' line,
     // fill, shadow and text frame, paragraphs with styles and runs
    namespace item = sddtest::item;
    sddtest::StylePoolBuilder p;
    const uint16_t none = p.set(1017, {{1000, p.item(1000, item::U16(0))}});
    const uint16_t dashed =
        p.set(1017, {{1000, p.item(1000, item::U16(2))},
                     {1001, p.item(1001, item::Dash("d", 0, 1, 20, 1, 50, 20))},
                     {1004, p.item(1004, item::Arrow("a", {{0, 0}, {50, 100}, {100, 0}}))}});
    const uint16_t gradient = p.set(
        1047,
        {{1018, p.item(1018, item::U16(2))},
         {1020,
          p.item(1020, item::Gradient("g", 1, 0xFF0000, 0x0000FF, 900, 0, 50, 50, 100, 100, 0),
                 1)}});
    const uint16_t centred = p.set(1096, {{4003, p.item(4003, item::U8(3))}});
    p.defaultItem(4007, item::FontHeight(494), 1);
    p.style("Standard", "", 2,
            {{4006, p.item(4006, item::Font(3, 2, 0, "Times"))},
             {1068, p.item(1068, item::NamedColour("s", 0x808080))},
             {4002, p.item(4002, item::LineSpacing(100, 0, 0, 0, 1))}});
    p.style("Title", "Standard", 2, {{4007, p.item(4007, item::FontHeight(1128), 1)}});
    const uint16_t blue = p.item(4005, item::Colour(0x0000FF));
    const uint16_t bold = p.item(4009, item::U8(8));
    sddtest::DrawingBuilder d;
    d.masterPage(500, 400).end();
    d.page(1);
    Object box = Object::Box({0, 0, 100, 100}, 3);
    box.attributes =
        sddtest::ObjectAttributes{{none, gradient, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0}, "Standard", 2};
    d.object(box);
    Object line = Object::Box({0, 0, 100, 0}, 2);
    line.attributes =
        sddtest::ObjectAttributes{{dashed, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0}, "Standard", 2};
    d.object(line);
    Object title =
        Object::TextBox({0, 0, 100, 20},
                        {Paragraph("Blue and bold")
                             .styled("Title")
                             .run({4005, blue, 0, 4})
                             .run({4009, bold, 5, 13}),
                         Paragraph("plain\xff").styled("Title").run(sddtest::Run::TabAt(5))},
                        20);
    title.attributes =
        sddtest::ObjectAttributes{{0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0, centred, 0xFFF0}, "Title", 2};
    d.object(title);
    Object missing = Object::TextBox({0, 0, 1, 1}, {Paragraph("x").styled("Nowhere")});
    missing.attributes = sddtest::ObjectAttributes{{0, 0, 0, 0, 0, 0}, "Nowhere", 2};
    d.object(missing).end();
    docs.push_back({"attributes", d.finish(), p.finish(), infoBytes, {}});
  }
  {  // pictures: a PNG through its native link with a crop, a bitmap as
     // stored, a link whose size lies, an embedded object with its
     // replacement behind a length word and one without
    namespace item = sddtest::item;
    sddtest::StylePoolBuilder p;
    sddtest::ByteWriter crop;
    crop.u32(10).u32(20).u32(30).u32(40);
    const uint16_t set = p.set(1243, {{1238, p.item(1238, crop.take(), 1)}});
    const uint16_t fill = p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                       {1019, p.item(1019, item::NamedColour("c", 0x99CCFF))}});
    p.style("Standard", "", 2, {});
    auto pictureObject = [](uint16_t kind, Bytes records) {
      Object o = Object::Box({100, 100, 2100, 1100}, kind);
      o.kindRecords = std::move(records);
      return o;
    };
    sddtest::GraphicRecord png;
    png.picture = sddtest::NativeLink(sddtest::kLinkPng, sddtest::SamplePng());
    png.fileName = "logo.png";
    png.filterName = "PNG";
    png.graphicSet = set;
    sddtest::GraphicRecord bitmap;
    bitmap.picture = sddtest::SampleBitmap();
    bitmap.mirrored = true;
    sddtest::GraphicRecord lying;
    lying.picture = sddtest::NativeLink(sddtest::kLinkJpeg, sddtest::SampleJpeg(), 100000);
    sddtest::DrawingBuilder d;
    d.masterPage(500, 400).end();
    d.page(1);
    Object logo = pictureObject(22, sddtest::GraphicRecords(png));
    logo.attributes =
        sddtest::ObjectAttributes{{0xFFF0, fill, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0}, "Standard", 2};
    d.object(logo);
    d.object(pictureObject(22, sddtest::GraphicRecords(bitmap)));
    d.object(pictureObject(22, sddtest::GraphicRecords(lying)));
    d.object(pictureObject(
        23, sddtest::EmbeddedRecords({"Object 1", "StarChart", true, sddtest::SampleGif(), true})));
    Object frame = pictureObject(23, sddtest::EmbeddedRecords({}));
    frame.recordVersion = 17;
    d.object(frame).end();
    docs.push_back({"pictures", d.finish(), p.finish(), infoBytes, {}});
  }
  {  // master pages and backgrounds: the slide master's background
     // rectangle, a page's own background object, a page on two master
     // pages with a layer hidden; a rectangle and a text of version 5 with
     // their corner radii; measure lines with and without their own text
    namespace item = sddtest::item;
    sddtest::StylePoolBuilder p;
    const uint16_t blue = p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                       {1019, p.item(1019, item::NamedColour("b", 0x0000FF))}});
    const uint16_t red = p.set(1047, {{1018, p.item(1018, item::U16(1))},
                                      {1019, p.item(1019, item::NamedColour("r", 0xFF0000))}});
    p.style("Standard", "", 2, {});
    auto filled = [](uint16_t fill) {
      Object o = Object::Box({0, 0, 500, 400}, 3);
      o.emptyPlaceholder = 1;
      o.attributes =
          sddtest::ObjectAttributes{{0xFFF0, fill, 0xFFF0, 0xFFF0, 0xFFF0, 0xFFF0}, "Standard", 2};
      return o;
    };
    sddtest::DrawingBuilder d;
    d.masterPage(KindPage(0, 2)).end();
    d.masterPage(KindPage(0, 0)).object(filled(blue)).end();
    d.masterPage(KindPage(0, 1)).end();
    sddtest::PageLayout own = KindPage(1, 0);
    own.background = filled(red);
    Object rect = Object::Box({0, 0, 100, 100}, 3);
    rect.recordVersion = 5;
    rect.cornerRadius = 250;
    Object text = Object::TextBox({0, 0, 100, 20}, {Paragraph("round")});
    text.recordVersion = 5;
    text.cornerRadius = 100;
    d.page(own).object(rect).object(text).end();
    sddtest::PageLayout two = KindPage(1, 0);
    two.moreMasters = {2};
    two.hiddenMasterLayer = 3;
    Object measure = Object::TextBox({0, 0, 3000, 500}, {Paragraph("12 cm")}, 29);
    measure.measure = Object::Measure{0, 250, 3000, 250, true};
    Object measured = Object::Box({0, 0, 3000, 500}, 29);
    measured.measure = Object::Measure{0, 0, 0, 900, false};
    d.page(two).object(measure).object(measured).end();
    d.page(KindPage(2, 1)).end();
    docs.push_back({"pages", d.finish(), p.finish(), infoBytes, {}});
  }
  {  // style sheets without the field array; a deck of several slides
    sddtest::DeckLayout layout;
    layout.slides = 3;
    layout.objectsPerSlide = 3;
    layout.paragraphs = 2;
    const sddtest::Document deck = sddtest::BuildDeck(layout);
    docs.push_back({"deck", deck.draw, deck.style, infoBytes, versions});
    sddtest::StyleSheetBuilder s;
    s.array(4000).endMarker();
    docs.push_back({"deck-no-field-array", deck.draw, s.finish(), infoBytes, {}});
  }
  return docs;
}

void Write(const std::filesystem::path &out, const std::string &stem,
           const std::vector<const Bytes *> &parts, int &written) {
  for (const Config &c : kConfigs) {
    const Bytes input = sddfuzz::FilterInput::Serialize(c.bytes, parts);
    std::ofstream f(out / (stem + "." + c.name), std::ios::binary);
    f.write(reinterpret_cast<const char *>(input.data()),
            static_cast<std::streamsize>(input.size()));
    ++written;
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTDIR FILE...\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  std::filesystem::create_directories(out);
  int written = 0;
  for (const BuiltDocument &doc : BuilderDocuments()) {
    std::vector<const Bytes *> parts = {&doc.draw, &doc.style, &doc.info};
    if (!doc.versions.empty()) parts.push_back(&doc.versions);
    Write(out, std::string("builder-") + doc.name, parts, written);
  }
  for (int i = 2; i < argc; ++i) {
    const auto streams = sddtest::LoadCompoundFile(argv[i]);
    std::vector<const sddtest::Bytes *> parts;
    static const sddtest::Bytes kNone;
    for (const char *name : sddfuzz::FilterInput::kNames) {
      auto it = streams.find(name);
      parts.push_back(it == streams.end() ? nullptr : &it->second);
    }
    // Absent streams can only be left off at the end of the input.
    while (!parts.empty() && parts.back() == nullptr) parts.pop_back();
    for (auto &p : parts)
      if (p == nullptr) p = &kNone;
    const std::string stem = std::filesystem::path(argv[i]).stem().string();
    for (const Config &c : kConfigs) {
      const sddtest::Bytes input = sddfuzz::FilterInput::Serialize(c.bytes, parts);
      std::ofstream f(out / (stem + "." + c.name), std::ios::binary);
      f.write(reinterpret_cast<const char *>(input.data()),
              static_cast<std::streamsize>(input.size()));
      ++written;
    }
  }
  std::printf("%d seeds in %s\n", written, out.c_str());
  return 0;
}
