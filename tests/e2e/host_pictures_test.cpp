// SPDX-License-Identifier: Apache-2.0
// Pictures on the host's side: the collector fed the calls of graphic
// objects and embedded-object frames (picture records, their bytes in
// chunks, their end), the document's pictures it makes of them, and the
// same through the real filter from made and corpus documents into the
// model and JSON.
#include <gtest/gtest.h>
#include <sddconv/collection.h>
#include <sddconv/collector.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <cstring>
#include <string>
#include <vector>

#include "collector_calls.h"
#include "host_test_util.h"
#include "real_filter_test.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"
#include "testing/picture_builder.h"

using namespace sddhost;
using hosttest::kU1;
using hosttest::kU2;

namespace {

// A PNG's signature and header: 3 x 2 pixels.
std::vector<uint8_t> SmallPng() {
  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D',
                            'R',  0,   0,   0,   3,    0,    0,    0,    2, 8, 6, 0,  0,   0};
  for (int i = 0; i < 9000; ++i) b.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

void Begin(Collector &c, uint32_t kind, uint32_t page = 1) {
  FrameRecord f{};
  f.left = 100, f.top = 200, f.right = 5100, f.bottom = 4200, f.frameFlags = 256;
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  c.onObjectSetting(9, 720);
  SddXFrameInfo info{kind, 0, 0, 0, SDD_XPAGE_STANDARD, page, 0, 0};
  c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof info, &info);
}

void End(Collector &c) {
  c.onVectorItem(SDD_ITEM_TEXT_END, 0, nullptr);
  c.onVectorItem(SDD_ITEM_FRAME_END, 0, nullptr);
  c.onBreak(SDD_BREAK_FRAME_END);
}

// A record with names behind its fixed part.
template <typename Record>
std::vector<uint8_t> WithNames(const Record &r, const std::string &a, const std::string &b) {
  std::string out(reinterpret_cast<const char *>(&r), sizeof r);
  out += a;
  out += b;
  return std::vector<uint8_t>(out.begin(), out.end());
}

// The picture calls: its record, `bytes` in chunks of at most 4096, its end
// (`stated` bytes said; complete when all came).
void SendPicture(Collector &c, uint32_t format, const std::vector<uint8_t> &bytes, uint32_t stated,
                 uint32_t flags = SDD_XPICTURE_FLAG_DIMENSIONS) {
  SddXPicture p{format, SDD_XCODING_RAW, stated, 3, 2, flags, 4, 1234};
  c.onVectorItem(SDD_XITEM_PICTURE, sizeof p, &p);
  for (size_t at = 0; at < bytes.size(); at += SDD_XPICTURE_CHUNK_BYTES) {
    const size_t n = std::min<size_t>(SDD_XPICTURE_CHUNK_BYTES, bytes.size() - at);
    c.onVectorItem(SDD_XITEM_PICTURE_DATA, static_cast<uint32_t>(n), bytes.data() + at);
  }
  SddXPictureEnd e{static_cast<uint32_t>(bytes.size()), bytes.size() == stated ? 1u : 0u};
  c.onVectorItem(SDD_XITEM_PICTURE_END, sizeof e, &e);
}

std::string Hex(const std::vector<uint8_t> &b) {
  return Sha256(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()));
}

}  // namespace

TEST(PictureCollector, OnePicturePerDocumentWithEveryUse) {
  const std::vector<uint8_t> png = SmallPng();
  Document doc;
  Collector c(doc, false, kU1, kU2);
  for (uint32_t section = 1; section <= 2; ++section) {
    c.onSectionType(SDD_SECTION_VECTOR);
    SddXPage page{0, SDD_XPAGE_STANDARD, section, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
    c.onVectorItem(SDD_XITEM_PAGE, sizeof page, &page);
    Begin(c, 16, section);
    End(c);
    // the same logo on both slides, cropped on the first
    Begin(c, 22, section);
    SddXGraphic g{
        SDD_XGRAPHIC_PICTURE | (section == 1 ? SDD_XGRAPHIC_CROP : 0u), 10, 20, 30, 40, 8, 3, 0};
    const std::vector<uint8_t> rec = WithNames(g, "logo.png", "PNG");
    c.onVectorItem(SDD_XITEM_GRAPHIC, static_cast<uint32_t>(rec.size()), rec.data());
    SendPicture(c, SDD_XPICTURE_PNG, png, static_cast<uint32_t>(png.size()));
    End(c);
  }
  ASSERT_EQ(doc.pictures.size(), 1u);
  const Picture &p = doc.pictures[0];
  EXPECT_EQ(p.bytes, png);
  EXPECT_EQ(p.sha256, Hex(png));
  EXPECT_STREQ(p.formatName(), "png");
  EXPECT_STREQ(p.mediaType(), "image/png");
  EXPECT_EQ(p.width, 3u);
  EXPECT_EQ(p.height, 2u);
  EXPECT_TRUE(p.complete);
  ASSERT_EQ(p.uses.size(), 2u);
  EXPECT_EQ(p.uses[0], (Picture::Use{1, 1, FrameList::kFrames, 1, 1, false}));
  EXPECT_EQ(p.uses[1], (Picture::Use{2, 2, FrameList::kFrames, 1, 1, false}));
  for (const Section &s : doc.sections) {
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_FALSE(s.frames[0].picture);
    ASSERT_TRUE(s.frames[1].picture);
    EXPECT_EQ(s.frames[1].picture->index, 0u);
    EXPECT_EQ(s.frames[1].picture->fileName, "logo.png");
    EXPECT_EQ(s.frames[1].picture->filterName, "PNG");
  }
  ASSERT_TRUE(doc.sections[0].frames[1].picture->crop);
  EXPECT_EQ(doc.sections[0].frames[1].picture->crop->bottom, 40);
  EXPECT_FALSE(doc.sections[1].frames[1].picture->crop);
}

// Each use names its frame as both listings number it: among every frame of
// its list, and among those that show no prompt. The count goes on from one
// picture to the next in a list and starts again in another list or section.
TEST(PictureCollector, UsesCountTheFramesBeforeThemInTheirOwnList) {
  const std::vector<uint8_t> a = SmallPng();
  std::vector<uint8_t> b = a;
  b.back() ^= 1;
  Document doc;
  Collector c(doc, false, kU1, kU2);
  // a frame of `kind` on a page of `pageKind`; `prompt`: an empty placeholder
  auto frame = [&](uint32_t kind, uint32_t pageKind, bool prompt, const std::vector<uint8_t> *pic,
                   uint32_t page) {
    FrameRecord f{};
    f.left = 100, f.top = 200, f.right = 5100, f.bottom = 4200, f.frameFlags = 256;
    c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
    SddXFrameInfo info{kind,     0,    prompt ? SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER : 0u,         0,
                       pageKind, page, prompt ? SDD_XPLACEHOLDER_TITLE : SDD_XPLACEHOLDER_NONE, 0};
    c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof info, &info);
    if (pic) {
      SddXGraphic g{SDD_XGRAPHIC_PICTURE, 0, 0, 0, 0, 0, 0, 0};
      const std::vector<uint8_t> rec = WithNames(g, "", "");
      c.onVectorItem(SDD_XITEM_GRAPHIC, static_cast<uint32_t>(rec.size()), rec.data());
      SendPicture(c, SDD_XPICTURE_PNG, *pic, static_cast<uint32_t>(pic->size()));
    }
    End(c);
  };
  for (uint32_t section = 1; section <= 2; ++section) {
    c.onSectionType(SDD_SECTION_VECTOR);
    SddXPage page{0, SDD_XPAGE_STANDARD, section, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
    c.onVectorItem(SDD_XITEM_PAGE, sizeof page, &page);
    frame(20, SDD_XPAGE_STANDARD, true, nullptr, section);   // 0: a prompt
    frame(22, SDD_XPAGE_STANDARD, false, &a, section);       // 1, shown 0
    frame(16, SDD_XPAGE_STANDARD, true, nullptr, section);   // 2: a prompt
    frame(16, SDD_XPAGE_STANDARD, false, nullptr, section);  // 3
    frame(22, SDD_XPAGE_STANDARD, false, &a, section);       // 4, shown 2
    frame(22, SDD_XPAGE_NOTES, false, &b, section);          // notes 0
    frame(22, SDD_XPAGE_STANDARD, true, &b, section);        // 5, a prompt itself
  }
  ASSERT_EQ(doc.pictures.size(), 2u);
  const auto kF = FrameList::kFrames, kN = FrameList::kNotes;
  EXPECT_EQ(doc.pictures[0].uses, (std::vector<Picture::Use>{{1, 1, kF, 1, 0, false},
                                                             {1, 1, kF, 4, 2, false},
                                                             {2, 2, kF, 1, 0, false},
                                                             {2, 2, kF, 4, 2, false}}));
  EXPECT_EQ(doc.pictures[1].uses, (std::vector<Picture::Use>{{1, 1, kN, 0, 0, false},
                                                             {1, 1, kF, 5, 3, true},
                                                             {2, 2, kN, 0, 0, false},
                                                             {2, 2, kF, 5, 3, true}}));
}

TEST(PictureCollector, CutAndUnsizedPicturesAndFramesWithout) {
  const std::vector<uint8_t> png = SmallPng();
  const std::vector<uint8_t> half(png.begin(), png.begin() + 5000);
  Document doc;
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  // an embedded object without a replacement: listed, no picture
  Begin(c, 23);
  SddXEmbedded e{SDD_XEMBEDDED_VALID, 8, 9, 0};
  const std::vector<uint8_t> rec = WithNames(e, "Object 1", "StarChart");
  c.onVectorItem(SDD_XITEM_EMBEDDED, static_cast<uint32_t>(rec.size()), rec.data());
  End(c);
  // an embedded object whose replacement is cut short
  Begin(c, 23);
  SddXEmbedded r{SDD_XEMBEDDED_REPLACEMENT, 0, 0, 0};
  c.onVectorItem(SDD_XITEM_EMBEDDED, sizeof r, &r);
  SendPicture(c, SDD_XPICTURE_PNG, half, static_cast<uint32_t>(png.size()), 0);
  End(c);
  // a picture whose frame ends before its end record is not kept
  Begin(c, 22);
  SddXPicture open{SDD_XPICTURE_GIF, 0, 10, 0, 0, 0, SDD_XNONE, 0};
  c.onVectorItem(SDD_XITEM_PICTURE, sizeof open, &open);
  End(c);
  // and names longer than the record holds are cut at its end
  Begin(c, 23);
  SddXEmbedded lying{0, 200, 200, 0};
  const std::vector<uint8_t> shortRec = WithNames(lying, "Obj", "");
  c.onVectorItem(SDD_XITEM_EMBEDDED, static_cast<uint32_t>(shortRec.size()), shortRec.data());
  End(c);

  const std::vector<Frame> &f = doc.sections.at(0).frames;
  ASSERT_EQ(f.size(), 4u);
  ASSERT_TRUE(f[0].picture);
  EXPECT_EQ(f[0].picture->persistName, "Object 1");
  EXPECT_EQ(f[0].picture->programName, "StarChart");
  EXPECT_FALSE(f[0].picture->replacement);
  EXPECT_FALSE(f[0].picture->index);
  ASSERT_TRUE(f[1].picture);
  EXPECT_TRUE(f[1].picture->replacement);
  ASSERT_EQ(f[1].picture->index, 0u);
  EXPECT_FALSE(f[2].picture);
  EXPECT_EQ(f[3].picture->persistName, "Obj");
  EXPECT_EQ(f[3].picture->programName, "");
  ASSERT_EQ(doc.pictures.size(), 1u);
  EXPECT_FALSE(doc.pictures[0].complete);
  EXPECT_EQ(doc.pictures[0].bytes, half);
  EXPECT_FALSE(doc.pictures[0].width);  // the header's size was not read
}

// A bitmap stored with zlib-coded pixels is inflated into the plain file;
// one whose coded bytes are damaged stays as stored, with a warning.
TEST(PictureCollector, ZlibCodedBitmapsInflateIntoPlainOnes) {
  std::vector<uint8_t> damaged = sddtest::SampleZlibBitmap();
  damaged[damaged.size() - 3] ^= 0x55;
  const struct {
    std::vector<uint8_t> stored;
    std::vector<uint8_t> bytes;
    uint32_t coding;
    size_t warnings;
  } cases[] = {
      {sddtest::SampleZlibBitmap(), sddtest::SampleBitmap(), SDD_XCODING_RAW, 0},
      {damaged, damaged, SDD_XCODING_ZLIB_DIB, 1},
  };
  for (const auto &k : cases) {
    Document doc;
    Collector c(doc, false, kU1, kU2);
    c.onSectionType(SDD_SECTION_VECTOR);
    Begin(c, 22);
    SddXPicture p{SDD_XPICTURE_BMP,
                  SDD_XCODING_ZLIB_DIB,
                  static_cast<uint32_t>(k.stored.size()),
                  0,
                  0,
                  0,
                  SDD_XNONE,
                  0};
    c.onVectorItem(SDD_XITEM_PICTURE, sizeof p, &p);
    c.onVectorItem(SDD_XITEM_PICTURE_DATA, static_cast<uint32_t>(k.stored.size()), k.stored.data());
    SddXPictureEnd e{static_cast<uint32_t>(k.stored.size()), 1};
    c.onVectorItem(SDD_XITEM_PICTURE_END, sizeof e, &e);
    End(c);
    ASSERT_EQ(doc.pictures.size(), 1u);
    EXPECT_EQ(doc.pictures[0].bytes, k.bytes);
    EXPECT_EQ(doc.pictures[0].coding, k.coding);
    EXPECT_EQ(doc.pictures[0].storedCoding, SDD_XCODING_ZLIB_DIB);
    EXPECT_EQ(doc.pictures[0].storedSize, k.stored.size());
    EXPECT_EQ(doc.pictures[0].sha256, Hex(k.bytes));
    EXPECT_EQ(doc.warnings.size(), k.warnings);
  }
}

TEST(PictureCollector, WarningsInPlainWords) {
  Document doc;
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  const struct {
    uint32_t code, detail;
    const char *words;
  } cases[] = {
      {SDD_XWARN_PICTURE_UNREAD, 22, "the picture of an object of kind 22 could not be read"},
      {SDD_XWARN_PICTURE_CUT, 300, "a picture is cut short, 300 of its stored bytes are missing"},
      {SDD_XWARN_PICTURE_FORMAT, 0x44434241, "unknown format (first bytes 41424344)"},
      {SDD_XWARN_PICTURE_DIMENSIONS, 1, "no believable width and height"},
      {SDD_XWARN_PICTURE_TOO_LARGE, 70000000, "a picture of 70000000 bytes"},
  };
  for (const auto &k : cases) {
    SddXWarning w{k.code, 77, k.detail, 0};
    c.onVectorItem(SDD_XITEM_WARNING, sizeof w, &w);
  }
  ASSERT_EQ(doc.warnings.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_NE(doc.warnings[i].find(cases[i].words), std::string::npos) << doc.warnings[i];
    EXPECT_NE(doc.warnings[i].find("byte 77"), std::string::npos) << doc.warnings[i];
  }
}

namespace {

class HostPictures : public hosttest::RealFilterTest {};

sddtest::Object PictureObject(uint16_t kind, sddtest::Rect r, sddtest::Bytes records) {
  sddtest::Object o = sddtest::Object::Box(r, kind);
  o.kindRecords = std::move(records);
  return o;
}

// Two slides: a PNG logo on the master page's background layer (so on
// both), an empty title
// placeholder and a JPEG on the second, an embedded object without a
// replacement on the first.
std::string MadeDeck(const hosttest::TempDir &dir) {
  sddtest::GraphicRecord logo;
  logo.picture = sddtest::NativeLink(sddtest::kLinkPng, sddtest::SamplePng());
  logo.fileName = "logo.png";
  sddtest::GraphicRecord photo;
  photo.picture = sddtest::NativeLink(sddtest::kLinkJpeg, sddtest::SampleJpeg());
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000);
  sddtest::Object master = PictureObject(22, {100, 100, 2100, 1100}, sddtest::GraphicRecords(logo));
  master.layer = 1;  // the master page's objects that every slide shows
  d.object(master).end();
  sddtest::PageLayout slide;
  slide.pageValue = 1;
  d.page(slide).object({1000, 2000, 9000, 3000}).text({"One"});
  d.object(PictureObject(23, {1000, 4000, 9000, 9000},
                         sddtest::EmbeddedRecords({"", "", false, std::nullopt, true})));
  d.end();
  d.page(2).end();  // a notes page ends each slide's section
  d.page(slide);
  sddtest::Object title = sddtest::Object::TextBox({1000, 500, 9000, 1500}, {"Click"}, 20);
  title.emptyPlaceholder = 1;
  d.object(title);
  d.object(PictureObject(22, {1000, 4000, 9000, 9000}, sddtest::GraphicRecords(photo))).end();
  d.page(2).end();
  const std::string path = dir / "pictures.sdd";
  sddtest::StyleSheetBuilder style;
  style.fieldArray({});
  hosttest::WriteCompound(path, {{SDD_STREAM_DRAWING, d.finish()},
                                 {SDD_STREAM_STYLES, style.finish()},
                                 {SDD_STREAM_INFO, sddtest::BuildDocumentInfo({})}});
  return path;
}

std::string HashOf(const sddtest::Bytes &b) {
  return Sha256(std::string_view(reinterpret_cast<const char *>(b.data()), b.size()));
}

}  // namespace

TEST_F(HostPictures, MadeDeckIntoTheModelAndJson) {
  const std::string path = MadeDeck(dir);
  const ConvertResult r = Convert(path);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.doc.pictures.size(), 2u);
  const Picture &png = r.doc.pictures[0];
  EXPECT_EQ(png.bytes, sddtest::SamplePng());
  EXPECT_EQ(png.sha256, HashOf(sddtest::SamplePng()));
  // the master page's logo, once, shown on both slides
  ASSERT_EQ(png.uses.size(), 2u);
  EXPECT_EQ(png.uses[0].section, 1u);
  EXPECT_EQ(png.uses[1].section, 2u);
  const Picture &jpeg = r.doc.pictures[1];
  EXPECT_EQ(jpeg.format, SDD_XPICTURE_JPEG);
  EXPECT_EQ(jpeg.width, 8u);
  EXPECT_EQ(jpeg.height, 4u);
  ASSERT_EQ(jpeg.uses.size(), 1u);
  EXPECT_EQ(jpeg.uses[0].frame, 2u);       // behind the logo and the empty title
  EXPECT_EQ(jpeg.uses[0].shownFrame, 1u);  // the title left out
  ASSERT_EQ(r.doc.sections.size(), 2u);
  const std::vector<Frame> &first = r.doc.sections[0].frames;
  ASSERT_EQ(first.size(), 3u);
  ASSERT_TRUE(first[0].picture && first[0].picture->index);
  EXPECT_EQ(*first[0].picture->index, 0u);
  EXPECT_EQ(first[0].picture->fileName, "logo.png");
  ASSERT_TRUE(first[2].picture);  // the embedded object: listed without a picture
  EXPECT_EQ(first[2].kind, 23u);
  EXPECT_FALSE(first[2].picture->index);
  EXPECT_EQ(first[2].rect.bottom, 9000);

  // JSON: the entries, the frames' references, the uses as each listing numbers them
  const nlohmann::json j = nlohmann::json::parse(RenderJsonText(r.doc, false));
  ASSERT_EQ(j["pictures"].size(), 2u);
  EXPECT_EQ(j["pictures"][0]["format"], "png");
  EXPECT_EQ(j["pictures"][0]["mediaType"], "image/png");
  EXPECT_EQ(j["pictures"][0]["coding"], "raw");
  EXPECT_EQ(j["pictures"][0]["size"], sddtest::SamplePng().size());
  EXPECT_EQ(j["pictures"][0]["sha256"], png.sha256);
  EXPECT_EQ(j["pictures"][0]["width"], 3);
  EXPECT_FALSE(j["pictures"][0].contains("bytes"));
  EXPECT_EQ(j["pictures"][1]["uses"][0]["frame"], 1);
  EXPECT_EQ(j["pictures"][1]["uses"][0]["slide"], 2);
  EXPECT_EQ(j["sections"][1]["frames"][1]["picture"]["index"], 1);
  EXPECT_EQ(j["sections"][0]["frames"][2]["kind"], "object");
  EXPECT_TRUE(j["sections"][0]["frames"][2]["picture"]["index"].is_null());
  JsonOptions all;
  all.placeholders = true;
  const nlohmann::json p = nlohmann::json::parse(RenderJsonText(r.doc, true, all));
  EXPECT_EQ(p["pictures"][1]["uses"][0]["frame"], 2);
  EXPECT_EQ(p["sections"][1]["frames"][2]["picture"]["index"], 1);
  // the tree (what Python's read() takes) and the streamed pieces say the same
  EXPECT_EQ(nlohmann::json(RenderJson(r.doc, all)), p);
  std::string pieces = JsonTextBegin(r.doc, true);
  for (size_t i = 0; i < r.doc.sections.size(); ++i)
    AppendJsonSection(r.doc.sections[i], i, true, pieces, all);
  pieces += JsonTextEnd(r.doc.sections.size(), true, r.doc, all);
  EXPECT_EQ(pieces, RenderJsonText(r.doc, true, all));

  // plainly: no picture, no frame of either kind
  const ConvertResult plain = Convert(path, false);
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_TRUE(plain.doc.pictures.empty());
  for (const Section &s : plain.doc.sections)
    for (const Frame &f : s.frames) EXPECT_FALSE(f.picture);
  EXPECT_FALSE(nlohmann::json::parse(RenderJsonText(plain.doc, false)).contains("pictures"));
}

// go-oox-5.sdd: three embedded objects on its first slide and one on its
// second, each with its rectangle and its light-blue fill, none with a
// stored replacement (their records store no storage name and no picture).
TEST_F(HostPictures, CorpusEmbeddedFramesWithTheirRectangles) {
  const ConvertResult r =
      Convert(std::string(SDD_CORPUS_DIR) + "/fosnola__libstaroffice__Pres5__go-oox-5.sdd");
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<std::pair<uint32_t, Rect>> seen;
  for (const Section &s : r.doc.sections)
    for (const Frame &f : s.frames) {
      if (f.kind != 23u) continue;
      ASSERT_TRUE(f.picture);
      EXPECT_FALSE(f.picture->index);
      EXPECT_FALSE(f.picture->replacement);
      ASSERT_TRUE(f.style && f.style->fill);
      EXPECT_EQ(f.style->fill->color, 0x99CCFFu);
      seen.push_back({s.slide, f.rect});
    }
  const std::vector<std::pair<uint32_t, Rect>> want = {{1, {798, 5838, 13744, 16760}},
                                                       {1, {14587, 5472, 24900, 11878}},
                                                       {1, {14781, 13745, 25094, 20151}},
                                                       {2, {16779, 11126, 27419, 20412}}};
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].first, want[i].first) << i;
    EXPECT_EQ(seen[i].second.left, want[i].second.left) << i;
    EXPECT_EQ(seen[i].second.top, want[i].second.top) << i;
    EXPECT_EQ(seen[i].second.right, want[i].second.right) << i;
    EXPECT_EQ(seen[i].second.bottom, want[i].second.bottom) << i;
  }
  EXPECT_TRUE(r.doc.pictures.empty());
  EXPECT_TRUE(r.doc.warnings.empty());
  // their rectangles are drawn with their look
  const std::string svg = RenderSvgPage(r.doc, r.doc.sections[0], 1);
  EXPECT_NE(svg.find("x=\"798\" y=\"5838\" width=\"12946\" height=\"10922\" fill=\"#99CCFF\""),
            std::string::npos);
}
