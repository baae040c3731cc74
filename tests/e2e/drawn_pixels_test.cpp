// SPDX-License-Identifier: Apache-2.0
// What the pictures draw, read back pixel by pixel: Windows and enhanced
// metafiles (their records checked before libwmf or libemf2svg reads them, drawn into a PNG of
// their frame's resolution, a made document's metafile seen where it lies on the slide; a broken
// one keeps its frame), and thick lines under their arrowheads.
#include <gtest/gtest.h>
#include <sddconv/collection.h>
#include <sddconv/raster.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <cstdint>
#include <string>
#include <vector>

#include "png_read.h"
#include "real_filter_test.h"
#include "svg_metafile.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"
#include "testing/picture_builder.h"

using namespace sddhost;

namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

struct Decoded : PngPixels {  // RGBA
  Rgba at(uint32_t x, uint32_t y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }
};

Decoded Decode(const std::string &png) { return {ReadPng(png, PNG_FORMAT_RGBA)}; }

std::string FromBase64(std::string_view in) {
  std::string out;
  uint32_t v = 0;
  int bits = 0;
  for (char c : in) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (d < 0) continue;
    v = v << 6 | static_cast<uint32_t>(d), bits += 6;
    if (bits >= 8) out += static_cast<char>((v >> (bits -= 8)) & 0xFF);
  }
  return out;
}

std::string_view View(const sddtest::Bytes &b) {
  return {reinterpret_cast<const char *>(b.data()), b.size()};
}

// Colours as libwmf draws the sample: its pen red, its brush blue.
bool Red(Rgba p) { return p.r > 200 && p.g < 60 && p.b < 60; }
bool Blue(Rgba p) { return p.b > 200 && p.r < 60 && p.g < 60; }
bool White(Rgba p) { return p.r > 245 && p.g > 245 && p.b > 245; }

// The sample with one word changed (`at`, a byte offset), or cut to `size`.
sddtest::Bytes Patched(size_t at, uint32_t word16) {
  sddtest::Bytes b = sddtest::SampleWmf();
  b[at] = static_cast<uint8_t>(word16), b[at + 1] = static_cast<uint8_t>(word16 >> 8);
  return b;
}
sddtest::Bytes Cut(size_t size) {
  sddtest::Bytes b = sddtest::SampleWmf();
  b.resize(size);
  return b;
}

// The sample without its placeable header, the standard header first.
sddtest::Bytes Unplaced() {
  const sddtest::Bytes b = sddtest::SampleWmf();
  return sddtest::Bytes(b.begin() + 22, b.end());
}

// The sample's records after the window's two, as a polygon of `count`
// points holding `held` of them, then the end.
sddtest::Bytes WithPolygon(uint32_t count, uint32_t held) {
  sddtest::ByteWriter w;
  const sddtest::Bytes b = sddtest::SampleWmf();
  w.bytes(sddtest::Bytes(b.begin(), b.begin() + 60));  // headers, window origin and extent
  w.u32(4 + 2 * held).u16(0x0324).u16(count);
  for (uint32_t i = 0; i < held; ++i) w.u16(100 * i).u16(100);
  w.u32(3).u16(0);
  sddtest::Bytes out = w.take();
  const uint32_t words = static_cast<uint32_t>((out.size() - 22) / 2);
  out[28] = static_cast<uint8_t>(words), out[29] = static_cast<uint8_t>(words >> 8);
  const uint32_t largest = std::max<uint32_t>(5, 4 + 2 * held);
  out[34] = static_cast<uint8_t>(largest), out[35] = static_cast<uint8_t>(largest >> 8);
  return out;
}

TEST(WmfFault, RecordsThatDoNotHoldTogetherAreRefusedBeforeTheReaderSeesThem) {
  const size_t whole = sddtest::SampleWmf().size();
  const struct Case {
    const char *what;
    sddtest::Bytes bytes;
    const char *fault;  // nullptr: played
  } cases[] = {
      {"the sample", sddtest::SampleWmf(), nullptr},
      {"without its placeable header", Unplaced(), nullptr},
      {"a polygon whose points its record holds", WithPolygon(3, 3), nullptr},
      {"cut in its placeable header", Cut(12), "cut short in its placeable header"},
      {"an empty bounding box", Patched(10, 0), "its bounding box is empty"},
      {"cut in its header", Cut(30), "cut short in its header"},
      {"no header behind the placeable one", Patched(24, 7), "no metafile header"},
      {"its end record lost: the header states more", Cut(whole - 6),
       "its header states more bytes than it has"},
      {"a header that states less than its records", Patched(28, 20),
       "its records run past its end"},
      {"a largest record of two words", Patched(34, 2), "its header's largest record is too small"},
      {"a record of no words (it would never end)", Patched(40, 0),
       "a record is shorter than its head"},
      {"a record longer than the header's largest", Patched(40, 9),
       "a record is longer than its header's largest"},
      {"a largest record longer than any there is", Patched(34, 0x4000), nullptr},
      {"the end record turned into another", Patched(whole - 2, 0x0213),
       "its records run past its end"},
      {"a polygon of more points than its record", WithPolygon(40, 3),
       "a polygon has more points than its record"},
  };
  for (const Case &c : cases) {
    const char *fault = WmfFault(View(c.bytes));
    EXPECT_STREQ(fault, c.fault) << c.what;
  }
  // a record whose length reaches past the end, the header's largest saying
  // it may be that long
  sddtest::Bytes past = Patched(34, 0x4000);
  past[40] = 0x00, past[41] = 0x30;  // 0x3000 words
  EXPECT_STREQ(WmfFault(View(past)), "its records run past its end");
  // more bytes than a metafile is read with
  sddtest::Bytes huge = sddtest::SampleWmf();
  huge.resize(kMaxMetafileBytes + 1);
  EXPECT_STREQ(WmfFault(View(huge)), "larger than a metafile is read");
}

// The EMF sample with the u32 at `at` changed, or cut to `size`.
sddtest::Bytes EmfPatched(size_t at, uint32_t word) {
  sddtest::Bytes b = sddtest::SampleEmf();
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(word >> (8 * k));
  return b;
}
sddtest::Bytes EmfCut(size_t size) {
  sddtest::Bytes b = sddtest::SampleEmf();
  b.resize(size);
  return b;
}

TEST(EmfFault, RecordsThatDoNotHoldTogetherAreRefusedBeforeTheReaderSeesThem) {
  const size_t whole = sddtest::SampleEmf().size();
  const struct Case {
    const char *what;
    sddtest::Bytes bytes;
    const char *fault;  // nullptr: converted
  } cases[] = {
      {"the sample", sddtest::SampleEmf(), nullptr},
      {"cut in its header", EmfCut(60), "cut short in its header"},
      {"no signature", EmfPatched(40, 0x20202020), "no metafile header"},
      {"a header record of 80 bytes", EmfPatched(4, 80), "its header's size lies"},
      {"a header record longer than the bytes", EmfPatched(4, 4096), "its header's size lies"},
      {"an empty frame", EmfPatched(32, 0), "its frame is empty"},
      {"its end record lost: the header states more", EmfCut(whole - 20),
       "its header states more bytes than it has"},
      {"a description beyond the header", EmfPatched(60, 40),
       "its description lies outside its header"},
      {"a record of no bytes (it would never end)", EmfPatched(112, 0),
       "a record is shorter than its head"},
      {"a record of 30 bytes", EmfPatched(112, 30), "a record's size is no multiple of four"},
      {"a record longer than the file", EmfPatched(112, 0x10000), "its records run past its end"},
      {"the end record turned into another", EmfPatched(whole - 20, 54),
       "its records run past its end"},
  };
  for (const Case &c : cases) EXPECT_STREQ(EmfFault(View(c.bytes)), c.fault) << c.what;
}

// Both metafile formats the pictures read, with their samples (the same
// drawing) and how they stand on what lies behind them.
struct Format {
  const char *name;
  uint32_t format;
  sddtest::Bytes (*sample)();
  size_t endRecord;  // bytes of the end record, which a cut loses
  bool transparent;  // where it draws nothing, what is behind it shows
};
const Format kFormats[] = {
    {"WMF", SDD_XPICTURE_WMF, &sddtest::SampleWmf, 6, true},
    {"EMF", SDD_XPICTURE_EMF, &sddtest::SampleEmf, 20, true},
};

Document Deck(const sddtest::Bytes &bytes, uint32_t format) {
  Document d;
  d.path = "metafile.sdd";
  d.extended = true;
  Section s;
  s.pageSize = PageSize{28000, 21000, true};
  Frame f{{2000, 4000, 12000, 9000}, 256, {}};
  f.kind = 22;
  f.picture.emplace().index = 0;
  s.frames.push_back(f);
  d.sections.push_back(std::move(s));
  Picture &p = d.pictures.emplace_back();
  p.format = format;
  p.bytes.assign(bytes.begin(), bytes.end());
  return d;
}

// The metafile drawn by its library into a PNG at 192 dots per inch of its
// frame (10 x 5 cm: 756 x 378 pixels); the picture has no other reference
// than its data.
TEST(MetafilePictures, DrawnIntoAPngOfItsFramesResolution) {
  for (const Format &m : kFormats) {
    const Document doc = Deck(m.sample(), m.format);
    const std::string svg = RenderSvgPage(doc, doc.sections[0], 1);
    const std::string uri = "href=\"data:image/png;base64,";
    const size_t at = svg.find(uri);
    ASSERT_NE(at, std::string::npos) << m.name << "\n" << svg;
    EXPECT_EQ(svg.find("href=\"", at + 1), std::string::npos) << m.name;
    const size_t from = at + uri.size();
    const Decoded d =
        Decode(FromBase64(std::string_view(svg).substr(from, svg.find('"', from) - from)));
    ASSERT_EQ(d.width, 756u) << m.name;
    ASSERT_EQ(d.height, 378u) << m.name;
    // the rectangle's middle, the line's middle, two places it leaves empty
    EXPECT_TRUE(Blue(d.at(d.width * 460 / 2000, d.height / 2))) << m.name;
    EXPECT_TRUE(Red(d.at(d.width * 1490 / 2000, d.height / 2))) << m.name;
    for (const Rgba empty : {d.at(d.width - 2, 1), d.at(d.width / 2 + 2, d.height - 2)}) {
      if (m.transparent)
        EXPECT_EQ(empty.a, 0) << m.name;
      else
        EXPECT_TRUE(White(empty)) << m.name;
    }
  }
}

// A placeable Windows metafile's box is what its frame stretches, not what
// it draws: with its box and window twice the drawing's size (4000 x 2000),
// the drawing takes the picture's top left quarter and leaves the rest white.
TEST(MetafilePictures, APlaceableMetafilesBoxIsStretchedOverItsFrame) {
  sddtest::Bytes wmf = sddtest::SampleWmf();
  auto put = [&wmf](size_t at, uint32_t v) {
    wmf[at] = static_cast<uint8_t>(v), wmf[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put(10, 4000), put(12, 2000);  // the placeable box's right and bottom
  uint32_t check = 0;
  for (size_t i = 0; i < 20; i += 2) check ^= uint32_t{wmf[i]} | uint32_t{wmf[i + 1]} << 8;
  put(20, check);
  put(56, 2000), put(58, 4000);  // the window extent's record at 50: y, then x
  const Document doc = Deck(wmf, SDD_XPICTURE_WMF);
  const std::string svg = RenderSvgPage(doc, doc.sections[0], 1);
  const std::string uri = "href=\"data:image/png;base64,";
  const size_t at = svg.find(uri);
  ASSERT_NE(at, std::string::npos) << svg;
  const size_t from = at + uri.size();
  const Decoded d =
      Decode(FromBase64(std::string_view(svg).substr(from, svg.find('"', from) - from)));
  ASSERT_EQ(d.width, 756u);
  EXPECT_TRUE(Blue(d.at(d.width * 460 / 4000, d.height * 500 / 2000)));
  EXPECT_TRUE(Red(d.at(d.width * 1490 / 4000, d.height * 500 / 2000)));
  // where the line's middle would be if what it draws were stretched
  EXPECT_TRUE(White(d.at(d.width * 1490 / 2000, d.height / 2)));
  EXPECT_TRUE(White(d.at(d.width * 3 / 4, d.height * 3 / 4)));
}

// libwmf paints on white: the white that reaches the picture's edge is made
// transparent, white the drawing encloses is kept. The sample with a white
// rectangle inside its blue one, outlined in its red pen.
TEST(MetafilePictures, WhiteTheDrawingEnclosesStaysWhite) {
  const sddtest::Bytes sample = sddtest::SampleWmf();
  sddtest::ByteWriter w;
  w.bytes(sddtest::Bytes(sample.begin(), sample.end() - 6));   // all but the end record
  w.u32(7).u16(0x02FC).u16(0).u16(0xFFFF).u16(0x00FF).u16(0);  // a white brush: object 2
  w.u32(4).u16(0x012D).u16(2);
  w.u32(7).u16(0x041B).u16(600).u16(600).u16(400).u16(300);  // bottom, right, top, left
  w.u32(3).u16(0);
  sddtest::Bytes wmf = w.take();
  const uint32_t words = static_cast<uint32_t>((wmf.size() - 22) / 2);
  wmf[28] = static_cast<uint8_t>(words), wmf[29] = static_cast<uint8_t>(words >> 8);
  wmf[32] = 3;  // objects
  ASSERT_EQ(WmfFault(View(wmf)), nullptr);
  const Document doc = Deck(wmf, SDD_XPICTURE_WMF);
  const std::string svg = RenderSvgPage(doc, doc.sections[0], 1);
  const std::string uri = "href=\"data:image/png;base64,";
  const size_t at = svg.find(uri);
  ASSERT_NE(at, std::string::npos) << svg;
  const size_t from = at + uri.size();
  const Decoded d =
      Decode(FromBase64(std::string_view(svg).substr(from, svg.find('"', from) - from)));
  ASSERT_EQ(d.width, 756u);
  const Rgba inside = d.at(d.width * 450 / 2000, d.height / 2);
  EXPECT_TRUE(White(inside));
  EXPECT_EQ(inside.a, 255);
  EXPECT_TRUE(Blue(d.at(d.width * 100 / 2000, d.height / 2)));
  EXPECT_EQ(d.at(d.width - 2, 1).a, 0);  // undrawn
}

// A Windows metafile without a placeable header that draws nothing: its
// records hold together, and libwmf finds nothing to stretch over a frame.
sddtest::Bytes EmptyWmf() {
  sddtest::ByteWriter w;
  w.u16(1).u16(9).u16(0x0300).u32(12).u16(0).u32(3).u16(0);  // the header, 12 words in all
  w.u32(3).u16(0);                                           // the end record
  return w.take();
}

// A deck of four pages showing one picture, known by its SHA-256 as the
// collector gives it: three in the frame of Deck, the fourth in one twice
// as wide. Drawn with one PagePictures, a bitmap is converted once for all
// four, a metafile once for each size it is drawn at; a picture shown as
// stored converts nothing. Each page is the same as drawn on its own.
TEST(PagePictures, APictureOnEveryPageIsConvertedOnceForTheDocument) {
  const struct Case {
    const char *name;
    uint32_t format;
    sddtest::Bytes bytes;
    size_t conversions;
  } cases[] = {
      {"WMF", SDD_XPICTURE_WMF, sddtest::SampleWmf(), 2},
      {"EMF", SDD_XPICTURE_EMF, sddtest::SampleEmf(), 2},
      {"BMP", SDD_XPICTURE_BMP, sddtest::SampleBitmap(), 1},
      {"PNG", SDD_XPICTURE_PNG, sddtest::SamplePng(), 0},
  };
  for (const Case &c : cases) {
    Document doc = Deck(c.bytes, c.format);
    doc.pictures[0].sha256 = Sha256(View(c.bytes));
    Section wide = doc.sections[0];
    wide.frames[0].rect.right += 10000;
    doc.sections.push_back(doc.sections[0]);
    doc.sections.push_back(doc.sections[0]);
    doc.sections.push_back(wide);
    PagePictures pictures;
    std::vector<uint32_t> widths;
    for (size_t i = 0; i < doc.sections.size(); ++i) {
      const std::string page = RenderSvgPage(doc, doc.sections[i], i + 1, {}, pictures);
      EXPECT_EQ(page, RenderSvgPage(doc, doc.sections[i], i + 1)) << c.name << ", page " << i + 1;
      const std::string type = c.conversions == 0 ? doc.pictures[0].mediaType() : "image/png";
      const std::string uri = "href=\"data:" + type + ";base64,";
      const size_t at = page.find(uri);
      ASSERT_NE(at, std::string::npos) << c.name << "\n" << page;
      const size_t from = at + uri.size();
      widths.push_back(
          Decode(FromBase64(std::string_view(page).substr(from, page.find('"', from) - from)))
              .width);
    }
    EXPECT_EQ(pictures.conversions(), c.conversions) << c.name;
    EXPECT_EQ(widths[1], widths[0]) << c.name;
    // a metafile drawn at the wide frame's resolution, a bitmap as it is
    EXPECT_EQ(widths[3], c.conversions == 2 ? 2 * widths[0] : widths[0]) << c.name;
  }
}

// More pictures than are kept: the oldest go, and every page still shows
// its own. Bitmaps told apart by one pixel each, drawn twice over.
TEST(PagePictures, PastWhatIsKeptThePagesStillShowTheirOwnPictures) {
  const size_t n = kMaxKeptPictures + 2;
  Document doc = Deck(sddtest::SampleBitmap(), SDD_XPICTURE_BMP);
  doc.pictures.clear();
  const Section first = doc.sections[0];
  doc.sections.clear();
  for (size_t i = 0; i < n; ++i) {
    sddtest::Bytes bmp = sddtest::SampleBitmap();
    bmp[54] = static_cast<uint8_t>(i),
    bmp[55] = static_cast<uint8_t>(i >> 8);  // one pixel's blue and green
    Picture &p = doc.pictures.emplace_back();
    p.format = SDD_XPICTURE_BMP;
    p.bytes.assign(bmp.begin(), bmp.end());
    p.sha256 = Sha256(View(bmp));
    Section s = first;
    s.frames[0].picture->index = i;
    doc.sections.push_back(std::move(s));
  }
  PagePictures pictures;
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < n; ++i)
      ASSERT_EQ(RenderSvgPage(doc, doc.sections[i], i + 1, {}, pictures),
                RenderSvgPage(doc, doc.sections[i], i + 1))
          << "round " << round << ", page " << i + 1;
  // the oldest had gone by the time each came round again
  EXPECT_EQ(pictures.conversions(), 2 * n);
}

// A picture that passes the checks but that its library cannot draw keeps
// its frame, and the pages that tried it say so; without the pages' word
// nothing is said of it, as nothing tried it.
TEST(PagePictures, APictureItsLibraryCannotDrawIsTold) {
  sddtest::Bytes shortBitmap = sddtest::SampleBitmap();
  shortBitmap.resize(shortBitmap.size() - 8);  // fewer pixels than its header says
  const struct Case {
    const char *name;
    uint32_t format;
    sddtest::Bytes bytes;
    const char *said;
  } cases[] = {
      {"WMF drawing nothing", SDD_XPICTURE_WMF, EmptyWmf(),
       "slide 2: picture in WMF format drawn as its frame (libwmf could not draw it)"},
      {"bitmap cut short", SDD_XPICTURE_BMP, shortBitmap,
       "slide 2: picture in BMP format drawn as its frame (gdk-pixbuf could not read it whole)"},
  };
  for (const Case &c : cases) {
    if (c.format == SDD_XPICTURE_WMF) {
      ASSERT_EQ(WmfFault(View(c.bytes)), nullptr) << c.name;
    }
    Document doc = Deck(c.bytes, c.format);
    doc.pictures[0].sha256 = Sha256(View(c.bytes));
    doc.pictures[0].uses.push_back({1, 2});
    doc.sections.push_back(doc.sections[0]);
    PagePictures pictures;
    for (size_t i = 0; i < doc.sections.size(); ++i) {
      const std::string page = RenderSvgPage(doc, doc.sections[i], i + 1, {}, pictures);
      EXPECT_EQ(page.find("<image"), std::string::npos) << c.name << "\n" << page;
      EXPECT_NE(page.find("data-kind=\"22\""), std::string::npos) << c.name;
    }
    EXPECT_EQ(pictures.conversions(), 1u) << c.name;  // not tried again on the second page
    EXPECT_EQ(PicturesDrawnAsFrames(doc, pictures), std::vector<std::string>{c.said}) << c.name;
    EXPECT_TRUE(PicturesDrawnAsFrames(doc).empty()) << c.name;
  }
}

class MetafileDeck : public hosttest::RealFilterTest {
 protected:
  // A slide of 28 x 21 cm with the metafile's graphic object over
  // (2000, 4000)-(12000, 9000).
  std::string Made(const sddtest::Bytes &bytes) {
    sddtest::GraphicRecord g;
    // the link's type word is passed on as stored; the format is the bytes'
    g.picture = sddtest::NativeLink(sddtest::kLinkWmf, bytes);
    sddtest::DrawingBuilder b;
    b.layer(1, "LAYER_BACKGRNDOBJ");
    b.masterPage(28000, 21000).end();
    sddtest::Object o = sddtest::Object::Box({2000, 4000, 12000, 9000}, 22);
    o.kindRecords = sddtest::GraphicRecords(g);
    b.page(1).object(o).end();
    b.page(2).end();
    const std::string path = dir / "metafile.sdd";
    sddtest::StyleSheetBuilder style;
    style.fieldArray({});
    hosttest::WriteCompound(path, {{SDD_STREAM_DRAWING, b.finish()},
                                   {SDD_STREAM_STYLES, style.finish()},
                                   {SDD_STREAM_INFO, sddtest::BuildDocumentInfo({})}});
    return path;
  }
};

// Read by the real filter and drawn 560 pixels wide (50 units a pixel):
// the frame covers (40, 80)-(240, 180), a tenth of a pixel a unit of the
// metafile; the sample's rectangle and line are where the frame puts them,
// the page white around them. A metafile cut short keeps its frame's
// rectangle, and is said to.
TEST_F(MetafileDeck, TheMetafileIsDrawnWhereItsFrameLiesOnTheSlide) {
  for (const Format &m : kFormats) {
    const sddtest::Bytes whole = m.sample();
    const struct Case {
      const char *what;
      sddtest::Bytes bytes;
      bool drawn;
    } cases[] = {
        {"whole", whole, true},
        {"cut short", sddtest::Bytes(whole.begin(), whole.end() - m.endRecord), false},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(m.name) + ", " + c.what);
      const ConvertResult r = Convert(Made(c.bytes));
      ASSERT_TRUE(r.ok) << r.error;
      ASSERT_EQ(r.doc.pictures.size(), 1u);
      EXPECT_EQ(r.doc.pictures[0].format, m.format);
      PngOptions png;
      png.width = 560;
      const Decoded d = Decode(RenderPngPage(r.doc, r.doc.sections.at(0), 1, {}, png));
      ASSERT_EQ(d.width, 560u);
      // in the frame: the rectangle's middle (460, 500 of the metafile's
      // 2000 x 1000), the line's middle (1490, 500), above the line (1800, 150)
      EXPECT_EQ(Blue(d.at(40 + 46, 80 + 50)), c.drawn);
      EXPECT_EQ(Red(d.at(40 + 149, 80 + 50)), c.drawn);
      EXPECT_TRUE(White(d.at(40 + 180, 80 + 15)) || !c.drawn);
      EXPECT_TRUE(White(d.at(20, 40)));  // outside the frame
      const std::vector<std::string> said = PicturesDrawnAsFrames(r.doc);
      EXPECT_EQ(said.size(), c.drawn ? 0u : 1u);
      if (!c.drawn && !said.empty()) {
        EXPECT_EQ(said[0], std::string("slide 1: picture in ") + m.name +
                               " format drawn as its frame (it cannot be read: its header "
                               "states more bytes than it has)");
      }
    }
  }
}

// A line 400 wide from (1000, 1000) to (9000, 1000) under a head 600 wide
// and long at its end, drawn 1400 pixels wide (20 units a pixel): the line
// stops 40 inside the head's base (8440), so beside the tip, where the head
// is narrow, the page shows; the line's butt is not there.
TEST(ArrowPixels, AThickLinesButtDoesNotShowBesideItsHeadsTip) {
  Document d;
  d.extended = true;
  Section s;
  s.pageSize = PageSize{28000, 21000, true};
  Frame f{{1000, 800, 9000, 1200}, 2048, {}};
  f.kind = 2;
  f.points = {{1000, 1000}, {9000, 1000}};
  LineStyle &ls = f.style.emplace().line.emplace();
  ls.style = 1;
  ls.width = 400;
  ls.color = 0x000000;
  ls.end = LineStyle::Arrow{3, 600, 600, 600, false};
  s.frames.push_back(f);
  d.sections.push_back(std::move(s));
  PngOptions png;
  png.width = 1400;
  const Decoded p = Decode(RenderPngPage(d, d.sections[0], 1, {}, png));
  ASSERT_EQ(p.width, 1400u);
  auto dark = [](Rgba c) { return c.r < 60 && c.g < 60 && c.b < 60; };
  const struct {
    const char *what;
    uint32_t x, y;  // drawing units
    bool dark;
  } samples[] = {
      {"the line, 150 above its middle", 6000, 850, true},
      {"the head's base, 250 above the line's middle", 8450, 750, true},
      {"the tip", 8960, 1000, true},
      {"beside the tip, where the butt would be", 8950, 1150, false},
      {"beside the tip, above", 8950, 850, false},
      {"past the tip", 9100, 1000, false},
  };
  for (const auto &c : samples) EXPECT_EQ(dark(p.at(c.x / 20, c.y / 20)), c.dark) << c.what;
}

}  // namespace
