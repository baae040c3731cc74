// SPDX-License-Identifier: Apache-2.0
// `sddconv images`: the names a document's pictures get, their manifest
// member read back exactly, and the command as a process (a document
// without pictures, resuming, usage errors, clashing names).

#include <gtest/gtest.h>
#include <sddconv/collection.h>
#include <sddconv/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host_test_util.h"
#include "process_support.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"
#include "testing/picture_builder.h"

namespace fs = std::filesystem;
using namespace sddhost;

namespace {

Picture Made(uint32_t format, const std::string &bytes, std::vector<Picture::Use> uses,
             uint32_t coding = SDD_XCODING_RAW, bool complete = true) {
  Picture p;
  p.format = format;
  p.coding = coding;
  p.bytes.assign(bytes.begin(), bytes.end());
  p.sha256 = Sha256(bytes);
  p.uses = std::move(uses);
  p.complete = complete;
  return p;
}

Picture::Use On(uint32_t section, uint32_t slide) {
  return {section, slide, FrameList::kFrames, 0};
}

}  // namespace

TEST(Images, EachPictureIsNamedByTheSlideItIsFirstShownOnAndItsNumberThere) {
  Document doc;
  doc.pictures = {
      Made(SDD_XPICTURE_PNG, "png on 3", {On(3, 3), On(5, 5)}),
      // a master page's picture: shown on every slide, named by the first
      Made(SDD_XPICTURE_GIF, "gif of the master", {On(1, 1), On(2, 2), On(3, 3)}),
      Made(SDD_XPICTURE_JPEG, "jpeg on 3", {On(3, 3)}),
      Made(SDD_XPICTURE_BMP, "zlib-coded pixels", {On(2, 2)}, SDD_XCODING_ZLIB_DIB),
      Made(SDD_XPICTURE_UNKNOWN, "what is this", {On(2, 2)}),
      Made(SDD_XPICTURE_PNG, "cut", {On(4, 4)}, SDD_XCODING_RAW, false),
      // a section whose slide number is not known: its own number
      Made(SDD_XPICTURE_WMF, "metafile", {On(6, 0)}),
  };
  // the same bytes twice are one picture
  doc.pictures.push_back(doc.pictures[0]);
  struct Case {
    const char *suffix;
    uint32_t slide, number;
    bool written;
  };
  const Case cases[] = {
      {"-3-1.png", 3, 1, true}, {"-1-1.gif", 1, 1, true}, {"-3-2.jpeg", 3, 2, true},
      {"-2-1.bin", 2, 1, true}, {"-2-2.bin", 2, 2, true}, {"-4-1.png", 4, 1, false},
      {"-6-1.wmf", 6, 1, true},
  };
  const std::vector<PictureFile> files = PictureFiles(doc);
  ASSERT_EQ(files.size(), std::size(cases));
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(cases[i].suffix);
    EXPECT_EQ(files[i].picture, &doc.pictures[i]);
    EXPECT_EQ(files[i].suffix, cases[i].suffix);
    EXPECT_EQ(files[i].slide, cases[i].slide);
    EXPECT_EQ(files[i].number, cases[i].number);
    EXPECT_EQ(files[i].left.empty(), cases[i].written) << files[i].left;
  }
  EXPECT_EQ(files[5].left, "cut short: 3 bytes of it are stored");
}

TEST(Images, PicturesPastTheCapAreListedNotWritten) {
  Document doc;
  // a cut one does not count against the cap
  doc.pictures.push_back(Made(SDD_XPICTURE_PNG, "cut", {On(1, 1)}, SDD_XCODING_RAW, false));
  for (size_t i = 0; i <= kMaxPictureFiles; ++i)
    doc.pictures.push_back(Made(SDD_XPICTURE_GIF, std::to_string(i), {On(1, 1)}));
  const std::vector<PictureFile> files = PictureFiles(doc);
  ASSERT_EQ(files.size(), kMaxPictureFiles + 2);
  size_t written = 0;
  for (const PictureFile &f : files) written += f.left.empty() ? 1 : 0;
  EXPECT_EQ(written, kMaxPictureFiles);
  EXPECT_EQ(files.back().left, "past the 65536 pictures one document writes");
  EXPECT_EQ(files.back().suffix, "-1-65538.gif");
}

TEST(Images, TheManifestListsEachPictureAndReadsItBackExactly) {
  ManifestEntry e;
  e.path = "in/deck.sdd";
  e.size = 4096;
  e.sha256 = std::string(64, 'a');
  e.type = "compound file";
  e.command = "images";
  e.status = "converted";
  e.sections = 3;
  // a name that is not UTF-8 is kept exactly through its output
  e.outputs = {"deck.sdd-3-1.png", "caf\xE9.sdd-3-2.jpeg"};
  e.pictures = {{"deck.sdd-3-1.png", 3, 1, "png", 8, std::string(64, 'b'), ""},
                {"", 4, 1, "png", 3, std::string(64, 'c'), "cut short: 3 bytes of it are stored"},
                {"caf\xE9.sdd-3-2.jpeg", 3, 2, "jpeg", 9, std::string(64, 'd'), ""}};
  const std::string line = ManifestLine(e);
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(line);
  EXPECT_EQ(
      j["pictures"].dump(),
      R"([{"output":"deck.sdd-3-1.png","slide":3,"number":1,"format":"png","size":8,"sha256":")" +
          std::string(64, 'b') +
          R"("},{"output":null,"slide":4,"number":1,"format":"png","size":3,"sha256":")" +
          std::string(64, 'c') +
          R"(","reason":"cut short: 3 bytes of it are stored"},{"output":"caf)"
          "\xEF\xBF\xBD"
          R"(.sdd-3-2.jpeg","slide":3,"number":2,"format":"jpeg","size":9,"sha256":")" +
          std::string(64, 'd') + R"("}])");
  const std::optional<ManifestEntry> back = ParseManifestLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pictures, e.pictures);
  EXPECT_EQ(ManifestLine(*back), line);
  // a document without pictures has the member, empty; other commands none
  e.outputs.clear();
  e.pictures.clear();
  EXPECT_NE(ManifestLine(e).find(R"("outputs":[],"sections":3,"pictures":[]})"), std::string::npos);
  e.command = "json";
  EXPECT_EQ(ManifestLine(e).find("pictures"), std::string::npos);
}

namespace {

using proctest::Q;

class ImagesCommand : public proctest::DirTest {
 protected:
  ImagesCommand() : DirTest("sddimages") {}
  proctest::Result Conv(const std::string &args) {
    return proctest::Run(Q(std::string(SDD_BUILD_DIR) + "/sddconv") + " " + args,
                         dir / "stderr.txt");
  }
};

const fs::path kCorpus = SDD_CORPUS_DIR;
const std::string kImpress = (kCorpus / "apache__tika__testStarOffice-5.2-impress.sdd").string();

}  // namespace

TEST_F(ImagesCommand, ADocumentWithoutPicturesWritesNothingAndSaysSo) {
  const fs::path out = dir / "out";
  proctest::Result r = Conv("images " + Q(kImpress) + " -o " + Q(out.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
            "sddconv: 1 file: 1 converted, 0 failed; 0 pictures written, 1 document without "
            "pictures");
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"manifest.jsonl"});
  EXPECT_EQ(
      proctest::Slurp(out / "manifest.jsonl"),
      R"({"manifest":2,"path":")" + kImpress +
          R"(","size":29184,"sha256":"0f34605aed1d5ea113a24a3d616210762ce27e2912c69f24a34cbb09d6541f65","type":"compound file","command":"images","options":[],"status":"converted","reason":null,"outputs":[],"sections":1,"pictures":[]})"
          "\n");
  // done before: left as it is
  r = Conv("images --skip-existing " + Q(kImpress) + " -o " + Q(out.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("1 done before; 0 pictures written"), std::string::npos) << r.err;
  // -q says nothing
  r = Conv("images -q " + Q(kImpress) + " -o " + Q(out.string()));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

TEST_F(ImagesCommand, UsageErrorsAndClashingNamesExit2AndWriteNothing) {
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  fs::copy_file(kImpress, dir / "a" / "deck.sdd");
  fs::copy_file(kImpress, dir / "b" / "deck.sdd");
  const std::string out = Q((dir / "out").string());
  struct Case {
    std::string args, message;
  };
  const Case cases[] = {
      {"images " + Q(kImpress), "images needs an output directory: -o DIR"},
      {"images " + Q(kImpress) + " -o -", "images needs an output directory: -o DIR"},
      {"images --plain " + Q(kImpress) + " -o " + out, "--plain"},
      {"images --slides 1 " + Q(kImpress) + " -o " + out, "--slides"},
      {"images " + Q((dir / "a" / "deck.sdd").string()) + " " +
           Q((dir / "b" / "deck.sdd").string()) + " -o " + out,
       "would both be written to " + (dir / "out" / "deck.sdd-N-N.FORMAT").string()},
  };
  for (const Case &c : cases) {
    const proctest::Result r = Conv(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_FALSE(fs::exists(dir / "out"));
}

namespace {

// A deck of four slides (each with its notes page) whose pictures are given
// per slide, each a graphic object's or an embedded object's records.
std::string PictureDeck(const std::vector<std::vector<std::pair<uint16_t, sddtest::Bytes>>> &slides,
                        size_t cutTo = 0) {
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  for (const auto &objects : slides) {
    d.page(1).object({1000, 1000, 9000, 3000}).text({"Title"});
    for (const auto &[kind, records] : objects) {
      sddtest::Object o = sddtest::Object::Box({2000, 4000, 12000, 9000}, kind);
      o.kindRecords = records;
      d.object(o);
    }
    d.end();
    d.page(2).end();
  }
  sddtest::Bytes draw = d.finish();
  if (cutTo != 0) draw.resize(cutTo);
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  hosttest::TempDir tmp;
  const std::string path = tmp / "deck.sdd";
  sddtest::DocumentInfo info;
  info.afterFlag = 1;  // Windows-1252
  hosttest::WriteCompound(path, {{"StarDrawDocument3", draw},
                                 {"SfxStyleSheets", st.finish()},
                                 {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
  return hosttest::ReadText(path);
}

sddtest::Bytes GraphicOf(const sddtest::Bytes &native) {
  sddtest::GraphicRecord g;
  g.picture = native;
  return sddtest::GraphicRecords(g);
}

std::string AsString(const sddtest::Bytes &b) { return std::string(b.begin(), b.end()); }

}  // namespace

// A deck with a PNG on slide 1, a JPEG, the same PNG again and an embedded
// object's GIF on slide 2, nothing on slide 3: three files, the PNG once,
// each named by the slide it is first shown on, listed in the manifest.
TEST_F(ImagesCommand, EachPictureOnceInItsOwnFormatNamedBySlideAndNumber) {
  using namespace sddtest;
  const Bytes png = NativeLink(kLinkPng, SamplePng()), jpeg = NativeLink(kLinkJpeg, SampleJpeg());
  EmbeddedRecord chart;
  chart.persistName = "Object 1";
  chart.valid = true;
  chart.replacement = NativeLink(kLinkGif, SampleGif());
  const std::string deck =
      PictureDeck({{{22, GraphicOf(png)}},
                   {{22, GraphicOf(jpeg)}, {22, GraphicOf(png)}, {23, EmbeddedRecords(chart)}},
                   {}});
  fs::create_directories(dir / "in");
  { std::ofstream(dir / "in" / "deck.sdd", std::ios::binary) << deck; }
  const fs::path out = dir / "out";
  const proctest::Result r =
      Conv("images -r " + Q((dir / "in").string()) + " -o " + Q(out.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.substr(0, r.err.find(" in ")),
            "sddconv: 1 file: 1 converted, 0 failed; 3 pictures written");
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"deck.sdd-1-1.png", "deck.sdd-2-1.jpeg",
                                             "deck.sdd-2-2.gif", "manifest.jsonl"}));
  EXPECT_EQ(proctest::Slurp(out / "deck.sdd-1-1.png"), AsString(SamplePng()));
  EXPECT_EQ(proctest::Slurp(out / "deck.sdd-2-1.jpeg"), AsString(SampleJpeg()));
  EXPECT_EQ(proctest::Slurp(out / "deck.sdd-2-2.gif"), AsString(SampleGif()));
  const nlohmann::ordered_json line =
      nlohmann::ordered_json::parse(proctest::Slurp(out / "manifest.jsonl"));
  EXPECT_EQ(line["outputs"].dump(),
            R"(["deck.sdd-1-1.png","deck.sdd-2-1.jpeg","deck.sdd-2-2.gif"])");
  EXPECT_EQ(line["sections"], 3);
  // the sizes and SHA-256 of the sample pictures' bytes
  EXPECT_EQ(line["pictures"].dump(),
            R"([{"output":"deck.sdd-1-1.png","slide":1,"number":1,"format":"png","size":81,)"
            R"("sha256":"ff7e229cca2f3e71ea54ecdf225c93ae775736735aa6d81e5d4b18a20a1c4768"},)"
            R"({"output":"deck.sdd-2-1.jpeg","slide":2,"number":1,"format":"jpeg","size":646,)"
            R"("sha256":"2372cf9c516cc462e84d431f8e54d232dde61ca6a955d977aa2fdd60b4ea4c98"},)"
            R"({"output":"deck.sdd-2-2.gif","slide":2,"number":2,"format":"gif","size":63,)"
            R"("sha256":"7cc1f22cd13ab24f314998cf808dfa96d7c19c2fb50d9b664005ea66bd7f2daf"}])");
  // the same with --jobs 4 from Python's side of the collection layer is
  // tests/python's; here: done before, every output still there
  const proctest::Result again =
      Conv("images --skip-existing -r " + Q((dir / "in").string()) + " -o " + Q(out.string()));
  EXPECT_NE(again.err.find("1 done before; 0 pictures written"), std::string::npos) << again.err;
  fs::remove(out / "deck.sdd-2-1.jpeg");
  const proctest::Result redo =
      Conv("images --skip-existing -r " + Q((dir / "in").string()) + " -o " + Q(out.string()));
  EXPECT_NE(redo.err.find("3 pictures written"), std::string::npos) << redo.err;
  EXPECT_EQ(proctest::Slurp(out / "deck.sdd-2-1.jpeg"), AsString(SampleJpeg()));
}

// A picture the drawing stream cuts short is listed with why, and no file
// of it is written; the document still converts (with its warning).
TEST_F(ImagesCommand, APictureCutShortIsListedAndNotWritten) {
  using namespace sddtest;
  Bytes big = SamplePng();
  for (int i = 0; i < 6000; ++i) big.push_back(static_cast<uint8_t>(i * 13));
  // the stream ends 3,000 bytes in, inside the picture's 6,081
  const std::string deck = PictureDeck({{{22, GraphicOf(NativeLink(kLinkPng, big))}}}, 3000);
  const fs::path in = dir / "cut.sdd", out = dir / "out";
  { std::ofstream(in, std::ios::binary) << deck; }
  const proctest::Result r = Conv("images " + Q(in.string()) + " -o " + Q(out.string()));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("; 0 pictures written, 1 not written"), std::string::npos) << r.err;
  const nlohmann::ordered_json line =
      nlohmann::ordered_json::parse(proctest::Slurp(out / "manifest.jsonl"));
  EXPECT_EQ(line["outputs"].dump(), "[]");
  ASSERT_EQ(line["pictures"].size(), 1u) << line.dump();
  EXPECT_EQ(line["pictures"][0]["output"], nullptr);
  const uint64_t stored = line["pictures"][0]["size"];
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, big.size());
  EXPECT_EQ(line["pictures"][0]["reason"],
            "cut short: " + std::to_string(stored) + " bytes of it are stored");
  EXPECT_EQ(line["pictures"][0]["format"], "png");
}

// A picture the pictures cannot show: svg, png and pdf draw its frame and
// say so on standard error, once a picture (not with -q), with why: a
// Windows metafile whose header states more bytes than it has, a
// PostScript picture (no reader for it here), and one whose records hold
// together but that draws nothing, which libwmf cannot stretch over its
// frame. Pictures they show, a PNG and a whole metafile, are not mentioned.
TEST_F(ImagesCommand, PicturesDrawnAsTheirFramesAreSaidOnStandardError) {
  using namespace sddtest;
  Bytes cut = SampleWmf();
  cut.resize(cut.size() - 6);  // the end record lost
  const std::string eps = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n";
  ByteWriter empty;  // no placeable header; the header of 12 words in all, the end record
  empty.u16(1).u16(9).u16(0x0300).u32(12).u16(0).u32(3).u16(0).u32(3).u16(0);
  const std::string deck =
      PictureDeck({{{22, GraphicOf(NativeLink(kLinkPng, SamplePng()))},
                    {22, GraphicOf(NativeLink(kLinkWmf, SampleWmf()))}},
                   {{22, GraphicOf(NativeLink(kLinkWmf, cut))}},
                   {{22, GraphicOf(NativeLink(kLinkWmf, Bytes(eps.begin(), eps.end())))}},
                   {{22, GraphicOf(NativeLink(kLinkWmf, empty.take()))}}});
  const std::string in = (dir / "deck.sdd").string();
  { std::ofstream(in, std::ios::binary) << deck; }
  const std::string said = "sddconv: " + in +
                           ": slide 2: picture in WMF format drawn as its frame (it cannot be "
                           "read: its header states more bytes than it has)\n" +
                           "sddconv: " + in +
                           ": slide 3: picture in EPS format drawn as its frame (no reader for "
                           "it here)\n" +
                           "sddconv: " + in +
                           ": slide 4: picture in WMF format drawn as its frame (libwmf could "
                           "not draw it)\n";
  for (const char *command : {"svg", "png", "pdf"}) {
    const fs::path out = dir / (std::string(command) + "-out");
    const bool pdf = std::string(command) == "pdf";
    fs::create_directories(out);
    proctest::Result r = Conv(std::string(command) + " " + Q(in) + " -o " +
                              Q(pdf ? (out / "deck.pdf").string() : out.string() + "/"));
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_NE(r.err.find(said), std::string::npos) << command << ": " << r.err;
    EXPECT_EQ(r.err.find("slide 1"), std::string::npos) << command << ": " << r.err;
    r = Conv(std::string(command) + " -q " + Q(in) + " -o " +
             Q(pdf ? (out / "deck.pdf").string() : out.string() + "/"));
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    EXPECT_EQ(r.err.find("drawn as its frame"), std::string::npos) << command << ": " << r.err;
  }
  // text and json draw nothing and say nothing of it
  const proctest::Result text = Conv("text " + Q(in));
  EXPECT_EQ(text.err.find("drawn as its frame"), std::string::npos) << text.err;
}

// A picture whose header states more pixels than png and pdf draw (a JPEG
// of 60000 x 60000 in a few hundred bytes, a GIF whose image reaches 40000
// x 3000 past its small screen) never reaches a decoder, which would take
// gigabytes for it: png and pdf draw its frame, finish the document and say
// why; svg carries it as stored and says nothing. The PNG beside them is
// drawn.
TEST_F(ImagesCommand, APictureStatingTooManyPixelsIsDrawnAsItsFrame) {
  using namespace sddtest;
  Bytes jpeg = SampleJpeg();
  const size_t sof = AsString(jpeg).find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 7] = 0xEA, jpeg[sof + 6] = jpeg[sof + 8] = 0x60;  // 60000
  Bytes gif = SampleGif();
  gif[37 + 5] = 0x40, gif[37 + 6] = 0x9C, gif[37 + 7] = 0xB8, gif[37 + 8] = 0x0B;  // 40000 x 3000
  const std::string deck = PictureDeck({{{22, GraphicOf(NativeLink(kLinkJpeg, jpeg))}},
                                        {{22, GraphicOf(NativeLink(kLinkPng, SamplePng()))}},
                                        {{22, GraphicOf(NativeLink(kLinkGif, gif))}}});
  const std::string in = (dir / "deck.sdd").string();
  { std::ofstream(in, std::ios::binary) << deck; }
  const std::string said = "sddconv: " + in +
                           ": slide 1: picture in JPEG format drawn as its frame (its header "
                           "states 60000 x 60000 pixels, more than the 64 M drawn)\n" +
                           "sddconv: " + in +
                           ": slide 3: picture in GIF format drawn as its frame (its header "
                           "states 40000 x 3000 pixels, more than the 64 M drawn)\n";
  for (const char *command : {"svg", "png", "pdf"}) {
    const std::string c = command;
    const fs::path out = dir / (c + "-out");
    fs::create_directories(out);
    const proctest::Result r =
        Conv(c + " " + Q(in) + " -o " +
             Q(c == "pdf" ? (out / "deck.pdf").string() : out.string() + "/"));
    EXPECT_EQ(r.status, 0) << command << ": " << r.err;
    if (c == "svg") {
      EXPECT_EQ(r.err.find("drawn as its frame"), std::string::npos) << r.err;
      EXPECT_TRUE(fs::exists(out / "deck.sdd-1.svg"));
    } else {
      EXPECT_NE(r.err.find(said), std::string::npos) << command << ": " << r.err;
      EXPECT_EQ(r.err.find("slide 2"), std::string::npos) << command << ": " << r.err;
    }
    if (c == "png") {
      for (const char *page : {"deck.sdd-1.png", "deck.sdd-2.png", "deck.sdd-3.png"}) {
        EXPECT_TRUE(hosttest::ReadText(out / page).starts_with("\x89PNG")) << page;
      }
    }
    if (c == "pdf") {
      const std::string pdf = hosttest::ReadText(out / "deck.pdf");
      EXPECT_TRUE(pdf.starts_with("%PDF-"));
      EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
    }
  }
  // the SVG of slide 1 holds the JPEG as stored, its stated size and all
  const std::string svg = hosttest::ReadText(dir / "svg-out" / "deck.sdd-1.svg");
  EXPECT_NE(svg.find("data:image/jpeg;base64,"), std::string::npos);
}

// The catalogue's PNG thumbnails are drawn as `sddconv png` draws the
// slides, so such a JPEG never reaches a decoder there either; its SVG
// thumbnails carry it as stored.
TEST_F(ImagesCommand, TheCataloguesPngThumbnailsLeaveOutAPictureStatingTooManyPixels) {
  using namespace sddtest;
  Bytes jpeg = SampleJpeg();
  const size_t sof = AsString(jpeg).find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  jpeg[sof + 5] = jpeg[sof + 7] = 0xEA, jpeg[sof + 6] = jpeg[sof + 8] = 0x60;  // 60000
  fs::create_directories(dir / "in");
  const std::string in = (dir / "in" / "deck.sdd").string();
  {
    std::ofstream(in, std::ios::binary)
        << PictureDeck({{{22, GraphicOf(NativeLink(kLinkJpeg, jpeg))}}});
  }
  // the catalogue's thumbnails are 240 pixels wide
  ASSERT_EQ(Conv("png -q --width 240 " + Q(in) + " -o " + Q((dir / "png").string())).status, 0);
  const fs::path site = dir / "site";
  for (const char *kind : {"svg", "png"}) {
    const proctest::Result r = Conv("html -q --thumbnails " + std::string(kind) + " " +
                                    Q((dir / "in").string()) + " -o " + Q(site.string()));
    ASSERT_EQ(r.status, 0) << kind << ": " << r.err;
    if (std::string(kind) == "svg") {
      EXPECT_NE(
          hosttest::ReadText(site / "deck.sdd" / "slide-1.svg").find("data:image/jpeg;base64,"),
          std::string::npos);
    }
  }
  EXPECT_EQ(hosttest::ReadText(site / "deck.sdd" / "slide-1.png"),
            hosttest::ReadText(dir / "png" / "deck.sdd-1.png"));
}
