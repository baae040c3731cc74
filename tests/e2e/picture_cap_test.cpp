// SPDX-License-Identifier: Apache-2.0
// Pictures whose headers state more pixels than are drawn: read from the
// header before any decoder sees it, left out of the pages drawn into PNG
// and PDF (their frames drawn, and said), kept as stored in an SVG.
#include <gtest/gtest.h>
#include <sddconv/collection.h>
#include <sddconv/raster.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture_size.h"
#include "png_read.h"
#include "testing/picture_builder.h"

using namespace sddhost;

namespace {

std::string Text(const sddtest::Bytes &b) { return std::string(b.begin(), b.end()); }

uint32_t Crc32(std::string_view b) {
  uint32_t c = 0xFFFFFFFF;
  for (char ch : b) {
    c ^= static_cast<uint8_t>(ch);
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

void PutBe(std::string &b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>(v >> (8 * (bytes - 1 - i)));
}
void PutLe16(std::string &b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v), b[at + 1] = static_cast<char>(v >> 8);
}

// The sample PNG stating `w` x `h`, its IHDR's checksum made again, so
// that only its size lies (a decoder would take it whole).
std::string PngStating(uint32_t w, uint32_t h) {
  std::string b = Text(sddtest::SamplePng());
  PutBe(b, 16, w, 4), PutBe(b, 20, h, 4);
  PutBe(b, 29, Crc32(std::string_view(b).substr(12, 17)), 4);
  return b;
}

// The sample JPEG stating `w` x `h` in its frame header.
std::string JpegStating(uint32_t w, uint32_t h) {
  std::string b = Text(sddtest::SampleJpeg());
  const size_t sof = b.find("\xFF\xC0");
  PutBe(b, sof + 5, h, 2), PutBe(b, sof + 7, w, 2);
  return b;
}

// The JPEG `b` with comment segments after its start to make it
// `size` bytes long at least.
std::string Padded(std::string b, size_t size) {
  while (b.size() < size) {
    const size_t n = std::min<size_t>(65533, size - b.size());
    std::string segment = "\xFF\xFE";
    segment += static_cast<char>((n + 2) >> 8), segment += static_cast<char>((n + 2) & 0xFF);
    b.insert(2, segment + std::string(n, 'x'));
  }
  return b;
}

// The sample GIF (4 x 2, a table of 8 colours, its image descriptor at 37)
// with its logical screen stating `w` x `h`, or with its screen as it is
// and its one image `w` x `h`.
std::string GifStating(uint32_t w, uint32_t h, bool inImage = false) {
  std::string b = Text(sddtest::SampleGif());
  PutLe16(b, inImage ? 37 + 5 : 6, w), PutLe16(b, inImage ? 37 + 7 : 8, h);
  return b;
}

}  // namespace

// The size as the header states it, however the bytes before it are laid
// out; none where the header is not there whole.
TEST(StatedPictureSize, ReadsTheSizeTheHeaderStates) {
  const std::string jpeg = Text(sddtest::SampleJpeg());
  // fill bytes before a marker, a comment segment and a restart marker
  // standing alone before the frame header; a progressive frame header
  std::string filled = jpeg;
  filled.insert(2, std::string("\xFF\xFF\xFF\xFE\x00\x04xy\xFF\xD3", 10));
  std::string progressive = jpeg;
  progressive[progressive.find("\xFF\xC0") + 1] = '\xC2';
  // the first scan before any frame header, and a segment running past the end
  std::string scanFirst = jpeg;
  scanFirst.insert(2, std::string("\xFF\xDA\x00\x02", 4));
  const std::string runsPast = jpeg.substr(0, jpeg.find("\xFF\xC0") + 6);
  // a GIF with an extension before its image, one with its image reaching
  // past the screen at an offset, and one that ends in its colour table
  std::string extended = Text(sddtest::SampleGif());
  extended.insert(37, std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8));
  std::string offset = GifStating(3000, 10, true);
  PutLe16(offset, 37 + 1, 500), PutLe16(offset, 37 + 3, 7);
  const std::string gifCut = Text(sddtest::SampleGif()).substr(0, 20);
  const struct Case {
    const char *name;
    uint32_t format;
    std::string bytes;
    std::optional<StatedSize> size;
  } cases[] = {
      {"PNG", SDD_XPICTURE_PNG, Text(sddtest::SamplePng()), StatedSize{3, 2}},
      {"PNG stating 2^31 a side", SDD_XPICTURE_PNG, PngStating(1u << 31, 1u << 31),
       StatedSize{1u << 31, 1u << 31}},
      {"PNG cut in its header", SDD_XPICTURE_PNG, PngStating(9, 9).substr(0, 23), std::nullopt},
      {"PNG without IHDR first", SDD_XPICTURE_PNG,
       [] {
         std::string b = PngStating(9, 9);
         b[12] = 'i';
         return b;
       }(),
       std::nullopt},
      {"JPEG", SDD_XPICTURE_JPEG, jpeg, StatedSize{8, 4}},
      {"JPEG stating 60000 x 50000", SDD_XPICTURE_JPEG, JpegStating(60000, 50000),
       StatedSize{60000, 50000}},
      {"JPEG with fill, a comment and a restart", SDD_XPICTURE_JPEG, filled, StatedSize{8, 4}},
      {"progressive JPEG", SDD_XPICTURE_JPEG, progressive, StatedSize{8, 4}},
      {"JPEG scanned before its frame header", SDD_XPICTURE_JPEG, scanFirst, std::nullopt},
      {"JPEG cut in its frame header", SDD_XPICTURE_JPEG, runsPast, std::nullopt},
      {"JPEG without its start", SDD_XPICTURE_JPEG, jpeg.substr(2), std::nullopt},
      {"GIF", SDD_XPICTURE_GIF, Text(sddtest::SampleGif()), StatedSize{4, 2}},
      {"GIF's screen 60000 x 60000", SDD_XPICTURE_GIF, GifStating(60000, 60000),
       StatedSize{60000, 60000}},
      {"GIF's image 65535 x 40000", SDD_XPICTURE_GIF, GifStating(65535, 40000, true),
       StatedSize{65535, 40000}},
      {"GIF's image at (500, 7)", SDD_XPICTURE_GIF, offset, StatedSize{3500, 17}},
      {"GIF with an extension", SDD_XPICTURE_GIF, extended, StatedSize{4, 2}},
      {"GIF cut in its table", SDD_XPICTURE_GIF, gifCut, std::nullopt},
      {"a bitmap", SDD_XPICTURE_BMP, Text(sddtest::SampleBitmap()), std::nullopt},
  };
  for (const Case &c : cases) {
    const std::optional<StatedSize> got = StatedPictureSize(c.format, c.bytes);
    ASSERT_EQ(got.has_value(), c.size.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->width, c.size->width) << c.name;
      EXPECT_EQ(got->height, c.size->height) << c.name;
    }
  }
}

// Every prefix of each picture, in a buffer of its own length (so that a
// read past its end is the sanitizers' to see): the size the whole states,
// or none once the header is cut.
TEST(StatedPictureSize, APictureCutAnywhereIsReadWithinItsBytes) {
  const struct Case {
    uint32_t format;
    std::string bytes;
  } cases[] = {{SDD_XPICTURE_PNG, Text(sddtest::SamplePng())},
               {SDD_XPICTURE_JPEG, Text(sddtest::SampleJpeg())},
               {SDD_XPICTURE_GIF, GifStating(300, 200, true)}};
  for (const Case &c : cases) {
    const std::optional<StatedSize> whole = StatedPictureSize(c.format, c.bytes);
    ASSERT_TRUE(whole.has_value()) << c.format;
    for (size_t n = 0; n < c.bytes.size(); ++n) {
      const std::unique_ptr<char[]> cut(new char[n ? n : 1]);
      std::memcpy(cut.get(), c.bytes.data(), n);
      const std::optional<StatedSize> got = StatedPictureSize(c.format, {cut.get(), n});
      if (!got) continue;
      // a GIF cut before its image states its screen alone
      const bool screen = c.format == SDD_XPICTURE_GIF && got->width == 4 && got->height == 2;
      EXPECT_TRUE(screen || (got->width == whole->width && got->height == whole->height))
          << c.format << " cut to " << n;
    }
  }
}

namespace {

// A slide of 28 x 21 cm with the picture's graphic object over
// (2000, 4000)-(12000, 9000), shown on slide 1.
Document Deck(const std::string &bytes, uint32_t format) {
  Document d;
  d.path = "deck.sdd";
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
  p.sha256 = Sha256(bytes);
  p.uses.push_back({1, 1});
  return d;
}

struct Stated {
  const char *name;
  uint32_t format;
  std::string bytes;
  const char *said;    // null: drawn
  bool large = false;  // drawn, but too large to decode in a test
};

std::vector<Stated> StatedCases() {
  return {
      {"PNG 60000 x 60000", SDD_XPICTURE_PNG, PngStating(60000, 60000),
       "slide 1: picture in PNG format drawn as its frame (its header states 60000 x 60000 "
       "pixels, more than the 64 M drawn)"},
      {"JPEG 65535 x 65535", SDD_XPICTURE_JPEG, JpegStating(65535, 65535),
       "slide 1: picture in JPEG format drawn as its frame (its header states 65535 x 65535 "
       "pixels, more than the 64 M drawn)"},
      {"GIF whose image is 40000 x 3000", SDD_XPICTURE_GIF, GifStating(40000, 3000, true),
       "slide 1: picture in GIF format drawn as its frame (its header states 40000 x 3000 "
       "pixels, more than the 64 M drawn)"},
      {"JPEG 8192 x 8193", SDD_XPICTURE_JPEG, JpegStating(8192, 8193),
       "slide 1: picture in JPEG format drawn as its frame (its header states 8192 x 8193 "
       "pixels, more than the 64 M drawn)"},
      {"PNG stating no size", SDD_XPICTURE_PNG, PngStating(3, 2).substr(0, 20),
       "slide 1: picture in PNG format drawn as its frame (its header states no size)"},
      {"PNG 0 x 5", SDD_XPICTURE_PNG, PngStating(0, 5),
       "slide 1: picture in PNG format drawn as its frame (its header states 0 x 5 pixels)"},
      {"JPEG 8192 x 8192, the most drawn, its bytes enough for its blocks", SDD_XPICTURE_JPEG,
       Padded(JpegStating(8192, 8192), 8192 / 8 * 8192 / 8 / 8), nullptr, true},
      {"arithmetic-coded JPEG 8192 x 8192 in its few bytes", SDD_XPICTURE_JPEG,
       [] {
         std::string b = JpegStating(8192, 8192);
         b[b.find("\xFF\xC0") + 1] = '\xC9';
         return b;
       }(),
       nullptr, true},
      {"GIF of a screen of 8000 x 8000 and an image of 4 x 2", SDD_XPICTURE_GIF,
       GifStating(8000, 8000), nullptr, true},
      {"JPEG 8192 x 8192 in its few bytes", SDD_XPICTURE_JPEG, JpegStating(8192, 8192),
       "slide 1: picture in JPEG format drawn as its frame (its header states 8192 x 8192 "
       "pixels, more than its 646 bytes can hold)"},
      {"PNG 2000 x 1000 in its few bytes", SDD_XPICTURE_PNG, PngStating(2000, 1000),
       "slide 1: picture in PNG format drawn as its frame (its header states 2000 x 1000 "
       "pixels, more than its 81 bytes can hold)"},
      {"the sample PNG", SDD_XPICTURE_PNG, Text(sddtest::SamplePng()), nullptr},
      {"the sample JPEG", SDD_XPICTURE_JPEG, Text(sddtest::SampleJpeg()), nullptr},
      {"the sample GIF", SDD_XPICTURE_GIF, Text(sddtest::SampleGif()), nullptr},
  };
}

}  // namespace

// Pages drawn into pixels leave a picture stating too many pixels (or none)
// out, on every page that shows it, and say why once; an SVG's pages carry
// every one as stored and say nothing of them.
TEST(PictureCap, PagesDrawnIntoPixelsLeaveOutAPictureStatingTooManyPixels) {
  for (const Stated &c : StatedCases()) {
    Document doc = Deck(c.bytes, c.format);
    doc.sections.push_back(doc.sections[0]);
    const std::string stored = "base64," + [&] {
      const std::string svg = RenderSvgPage(doc, doc.sections[0], 1);
      const size_t at = svg.find("base64,") + 7;
      EXPECT_NE(at, std::string::npos + 7) << c.name;
      return svg.substr(at, svg.find('"', at) - at);
    }();
    PagePictures drawn, svg;
    drawn.drawIntoPixels();
    for (size_t i = 0; i < doc.sections.size(); ++i) {
      const std::string page = RenderSvgPage(doc, doc.sections[i], i + 1, {}, drawn);
      EXPECT_EQ(page.find("<image") != std::string::npos, c.said == nullptr) << c.name;
      EXPECT_NE(page.find("data-kind=\"22\""), std::string::npos) << c.name;
      EXPECT_NE(RenderSvgPage(doc, doc.sections[i], i + 1, {}, svg).find(stored), std::string::npos)
          << c.name;
    }
    EXPECT_EQ(PicturesDrawnAsFrames(doc, drawn),
              c.said ? std::vector<std::string>{c.said} : std::vector<std::string>{})
        << c.name;
    EXPECT_TRUE(PicturesDrawnAsFrames(doc, svg).empty()) << c.name;
  }
}

// Drawn for real: a PNG and a PDF of a slide showing a picture that states
// 60000 x 60000 pixels in a few hundred bytes are made whole, the frame's
// place white where the picture would be; the sample pictures, under the
// cap, are still drawn there.
TEST(PictureCap, PngAndPdfOfAPictureStatingTooManyPixelsAreMadeWithoutIt) {
  for (const Stated &c : StatedCases()) {
    if (c.large) continue;
    const Document doc = Deck(c.bytes, c.format);
    PagePictures pictures;
    PngOptions png;
    png.width = 560;  // 50 units a pixel: the frame over (40, 80)-(240, 180)
    const PngPixels d =
        ReadPng(RenderPngPage(doc, doc.sections[0], 1, {}, png, pictures), PNG_FORMAT_RGB);
    ASSERT_EQ(d.width, 560u) << c.name;
    const size_t middle = (static_cast<size_t>(130) * d.width + 140) * 3;
    const bool white =
        d.pixels[middle] == 255 && d.pixels[middle + 1] == 255 && d.pixels[middle + 2] == 255;
    EXPECT_EQ(white, c.said != nullptr) << c.name;
    EXPECT_EQ(PicturesDrawnAsFrames(doc, pictures).size(), c.said ? 1u : 0u) << c.name;
    std::string pdf;
    PdfWriter writer(doc, [&pdf](std::string_view b) {
      pdf += b;
      return true;
    });
    writer.addPage(doc, doc.sections[0], 1);
    writer.finish();
    EXPECT_TRUE(pdf.starts_with("%PDF-")) << c.name;
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos) << c.name;
    EXPECT_EQ(PicturesDrawnAsFrames(doc, writer.pictures()).size(), c.said ? 1u : 0u) << c.name;
  }
}
