// SPDX-License-Identifier: Apache-2.0
// Pictures on the host's side: the collector fed the calls of graphic
// objects and embedded-object frames (picture records, their bytes in
// chunks, their end), and the document's pictures it makes of them.
#include <gtest/gtest.h>
#include <sddconv/collection.h>
#include <sddconv/document.h>
#include <sddconv/collector.h>

#include <cstring>
#include <string>
#include <vector>

#include "collector_calls.h"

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

void Begin(Collector &c, uint32_t kind, uint32_t pageKind = SDD_XPAGE_STANDARD) {
  FrameRecord f{};
  f.left = 100, f.top = 200, f.right = 5100, f.bottom = 4200, f.frameFlags = 256;
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  c.onObjectSetting(9, 720);
  SddXFrameInfo info{kind, 0, 0, 0, pageKind, 1, 0, 0};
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
    Begin(c, 16);
    End(c);
    // the same logo on both slides, cropped on the first
    Begin(c, 22);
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
  EXPECT_EQ(p.uses[0], (Picture::Use{1, 1, FrameList::kFrames, 1}));
  EXPECT_EQ(p.uses[1], (Picture::Use{2, 2, FrameList::kFrames, 1}));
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
