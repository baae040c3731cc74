// SPDX-License-Identifier: Apache-2.0
// `sddconv png` and `sddconv pdf` as processes, on the corpus files and the
// sample: the pictures' pixel sizes, the PDF's pages, page sizes, text and
// information (read back by poppler's pdfinfo and pdftotext), --slides,
// batches with a manifest and --skip-existing, and the usage errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace proctest;

// The program, the corpus folder and, further down, the sample reach these tests as macros the
// build must define as string literals; without them nothing here compiles.
const std::string kSddconv = SDDCONV;
const fs::path kCorpus = SDD_CORPUS_DIR;

// Expected results for one corpus file. The table's order matters: the batch test compares
// manifest line i with entry i, and other tests pick entries by index, so a new file has to go in
// at its place in name order and those indices have to be checked.
struct CorpusCase {
  const char *file;
  size_t pages;
  // Derived from the stored page: 21590 x 27940 at 400 across gives 400 * 27940 / 21590 = 517.65,
  // so 518.
  uint32_t height400;    // pixels of slide 1 at --width 400
  // Hundredths of a millimetre over 2540 are inches: 28000 / 2540 * 96 = 1058.3, so 1058.
  uint32_t width96;      // pixels across at the default 96 dpi
  // In points, 72 to the inch: 28000 / 2540 * 72 = 793.701. It is compared as text, so pdfinfo's
  // rounding and its paper name in brackets count too.
  const char *pageSize;  // pdfinfo's "Page size" of page 1
};

// Page sizes as the files store them (1/100 mm): 21590 x 27940, 28000 x 21000,
// 21000 x 29700, 15000 x 10000, 21000 x 29700, 28002 x 20999.
const CorpusCase kCases[] = {
    {"apache__tika__testStarOffice-5.2-draw.sda", 1, 518, 816, "612 x 792 pts (letter)"},
    {"apache__tika__testStarOffice-5.2-impress.sdd", 1, 300, 1058, "793.701 x 595.276 pts"},
    {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd", 1, 566, 794,
     "595.276 x 841.89 pts (A4)"},
    {"fosnola__libstaroffice__Draw4__Bevoelkerung.sdd", 1, 267, 567, "425.197 x 283.465 pts"},
    {"fosnola__libstaroffice__Draw5__testField.sda", 1, 566, 794, "595.276 x 841.89 pts (A4)"},
    {"fosnola__libstaroffice__Pres5__go-oox-5.sdd", 2, 300, 1058, "793.757 x 595.247 pts"},
};

// Width and height from a PNG's header, or {0, 0} when it is none.
std::pair<uint32_t, uint32_t> PngDimensions(const std::string &png) {
  static const std::string kSignature = "\x89PNG\r\n\x1a\n";
  // 24 bytes are the 8 of the signature, 4 of chunk length, 4 of chunk type and 4 each of width
  // and height. The length is tested first, so the reads at 16 and 20 below stay inside the
  // string.
  if (png.size() < 24 || png.compare(0, 8, kSignature) != 0 || png.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // Reads four bytes, highest first: 00 00 01 90 gives 1 * 256 + 144 = 400. The cast to unsigned
  // char matters for bytes from 0x80 up, such as that 0x90, which a signed char would extend into
  // the upper bits.
  auto be32 = [&](size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// One "Key: value" line of pdfinfo's output, the value trimmed.
std::string InfoField(const std::string &info, const std::string &key) {
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) {
      const size_t at = line.find_first_not_of(' ', key.size() + 1);
      return at == std::string::npos ? "" : line.substr(at);
    }
  return "<none>";
}

// Splits at any run of white space, line ends included, so two texts can be compared whatever
// their line layout.
std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class RasterTest : public DirTest {
 protected:
  RasterTest() : DirTest("sddconv-raster") {}
  // `args` goes to the shell as it stands, so callers quote each path with Q. Every run writes the
  // same stderr.txt afresh, so `err` holds that run's messages alone. It needs `dir`, which SetUp
  // makes, and so belongs in test bodies.
  Result Sddconv(const std::string &args) {
    return proctest::Run(Q(kSddconv) + " " + args, dir / "stderr.txt");
  }
};

TEST_F(RasterTest, EveryCorpusFileGivesAPngPerSlideAtTheAskedWidth) {
  for (const CorpusCase &c : kCases) {
    SCOPED_TRACE(c.file);
    // A directory for each file keeps each manifest to a single line, which the json::parse of the
    // whole manifest below relies on: a second record would make it throw.
    const fs::path out = dir / c.file;
    const Result r = Sddconv("png -q --width 400 " + Q((kCorpus / c.file).string()) + " -o " +
                             Q(out.string() + "/"));
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t page = 1; page <= c.pages; ++page) {
      const std::string png =
          Slurp(out / (std::string(c.file) + "-" + std::to_string(page) + ".png"));
      const auto [w, h] = PngDimensions(png);
      EXPECT_EQ(w, 400u);
      EXPECT_EQ(h, c.height400);
    }
    // The page after the last must not exist, which catches a slide too many.
    EXPECT_FALSE(
        fs::exists(out / (std::string(c.file) + "-" + std::to_string(c.pages + 1) + ".png")));
    const json line = json::parse(Slurp(out / "manifest.jsonl"));
    EXPECT_EQ(line["outputs"].size(), c.pages);
    EXPECT_EQ(line["sections"], c.pages);
  }
}

TEST_F(RasterTest, DpiSetsTheSizeFromTheStoredPage) {
  const CorpusCase &c = kCases[1];
  ASSERT_EQ(
      Sddconv("png -q " + Q((kCorpus / c.file).string()) + " -o " + Q((dir / "a.png").string()))
          .status,
      0);
  // The height follows from the same page: 21000 / 2540 * 96 = 793.7, so 794.
  EXPECT_EQ(PngDimensions(Slurp(dir / "a.png")), std::make_pair(c.width96, 794u));
  // 28000 units are 280 mm: 11.02 inches, 330.7 pixels at 30 dpi
  ASSERT_EQ(Sddconv("png -q --dpi 30 " + Q((kCorpus / c.file).string()) + " -o " +
                    Q((dir / "b.png").string()))
                .status,
            0);
  EXPECT_EQ(PngDimensions(Slurp(dir / "b.png")), std::make_pair(331u, 248u));
}

TEST_F(RasterTest, PdfHasAPagePerSlideAtTheStoredSizeWithItsText) {
  for (const CorpusCase &c : kCases) {
    SCOPED_TRACE(c.file);
    const fs::path pdf = dir / (std::string(c.file) + ".pdf");
    const Result r = Sddconv("pdf -q " + Q((kCorpus / c.file).string()) + " -o " + Q(pdf.string()));
    ASSERT_EQ(r.status, 0) << r.err;
    const Result info = proctest::Run("pdfinfo " + Q(pdf.string()));
    ASSERT_EQ(info.status, 0);
    EXPECT_EQ(InfoField(info.out, "Pages"), std::to_string(c.pages));
    EXPECT_EQ(InfoField(info.out, "Page size"), c.pageSize);
    EXPECT_EQ(InfoField(info.out, "Creator"), "sddconv");
    // every word of the text output can be found in the PDF's text
    const Result text = proctest::Run("pdftotext -q " + Q(pdf.string()) + " -");
    const Result ours = Sddconv("text --no-notes " + Q((kCorpus / c.file).string()));
    ASSERT_EQ(ours.status, 0);
    const std::vector<std::string> pdfWords = Words(text.out);
    // (pdftotext joins a word broken by a hyphen at a line's end: hyphens
    // are left out on both sides)
    auto unhyphenated = [](std::string w) {
      std::erase(w, '-');
      return w;
    };
    // The PDF's words are joined with nothing between them, so a word that the PDF's text holds in
    // two pieces is still found: "Eltern-" and "abend" become "Elternabend". The price is a looser
    // test, since a match may also span two neighbouring words.
    std::string joined;
    for (const std::string &w : pdfWords) joined += unhyphenated(w);
    for (const std::string &w : Words(ours.out))
      EXPECT_NE(joined.find(unhyphenated(w)), std::string::npos) << "not in the PDF's text: " << w;
  }
}

TEST_F(RasterTest, PdfInformationIsTheDocumentsOwn) {
  const fs::path sample = SDD_SAMPLE;
  const fs::path pdf = dir / "sample.pdf";
  ASSERT_EQ(Sddconv("pdf -q " + Q(sample.string()) + " -o " + Q(pdf.string())).status, 0);
  const Result info = proctest::Run("pdfinfo -isodates " + Q(pdf.string()));
  ASSERT_EQ(info.status, 0);
  EXPECT_EQ(InfoField(info.out, "Title"), "Quarterly Review");
  EXPECT_EQ(InfoField(info.out, "Subject"), "Results of the third quarter");
  EXPECT_EQ(InfoField(info.out, "Keywords"), "sample, review, quarter");
  EXPECT_EQ(InfoField(info.out, "Author"), "Ada Lovelace");
  // The first 19 characters are the date and time to the second; whatever zone follows them is
  // left out of the comparison.
  EXPECT_EQ(InfoField(info.out, "CreationDate").substr(0, 19), "1999-03-14T09:30:00");
  EXPECT_EQ(InfoField(info.out, "ModDate").substr(0, 19), "2001-06-02T17:45:10");
  // made twice, the same bytes: nothing of the moment it was made goes in
  ASSERT_EQ(
      Sddconv("pdf -q " + Q(sample.string()) + " -o " + Q((dir / "again.pdf").string())).status, 0);
  EXPECT_EQ(Slurp(pdf), Slurp(dir / "again.pdf"));
}

TEST_F(RasterTest, SlidesPicksPagesAndAFileWithNoneOfThemFails) {
  // The one entry with two slides, so picking a slide and missing them all can both be tried on
  // it.
  const std::string deck = Q((kCorpus / kCases[5].file).string());
  ASSERT_EQ(Sddconv("png -q --slides 2 " + deck + " -o " + Q((dir / "p/").string())).status, 0);
  EXPECT_FALSE(fs::exists(dir / "p" / (std::string(kCases[5].file) + "-1.png")));
  EXPECT_TRUE(fs::exists(dir / "p" / (std::string(kCases[5].file) + "-2.png")));
  ASSERT_EQ(Sddconv("pdf -q --slides 2-2 " + deck + " -o " + Q((dir / "two.pdf").string())).status,
            0);
  EXPECT_EQ(InfoField(proctest::Run("pdfinfo " + Q((dir / "two.pdf").string())).out, "Pages"), "1");

  // Both parts of the list lie past the deck's two slides. The list itself is well formed, so this
  // is a failed conversion with status 1, not a usage error with status 2.
  const Result r = Sddconv("png -q --slides 3,5-9 " + deck + " -o " + Q((dir / "q/").string()));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("none of the slides asked for: it has 2"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "q" / (std::string(kCases[5].file) + "-1.png")));
}

TEST_F(RasterTest, PlainSvgKeepsThePictureWithoutTheDecodedLook) {
  // Elternabend1998.sdd stores Times in blue and italic; --plain has none of it
  const std::string deck = Q((kCorpus / kCases[2].file).string());
  ASSERT_EQ(Sddconv("svg -q " + deck + " -o " + Q((dir / "look/").string())).status, 0);
  ASSERT_EQ(Sddconv("svg -q --plain " + deck + " -o " + Q((dir / "plain/").string())).status, 0);
  const std::string name = std::string(kCases[2].file) + "-1.svg";
  const std::string look = Slurp(dir / "look" / name), plain = Slurp(dir / "plain" / name);
  EXPECT_NE(look.find("Liberation Serif"), std::string::npos);
  EXPECT_NE(look.find("font-style=\"italic\""), std::string::npos);
  EXPECT_EQ(plain.find("Liberation"), std::string::npos);
  EXPECT_EQ(plain.find("font-style"), std::string::npos);
  // Any hexadecimal fill counts here, not just the blue of the text.
  EXPECT_EQ(plain.find("fill=\"#"), std::string::npos);
  EXPECT_NE(plain.find("font-family=\"DejaVu Sans, sans-serif\""), std::string::npos);
}

TEST_F(RasterTest, UsageErrorsExitTwo) {
  const std::string deck = Q((kCorpus / kCases[0].file).string());
  // Each `args` ends in a space because the deck's path is appended directly. An output directory
  // is given as well, so the message looked for comes from the option and not from a missing -o.
  const struct {
    const char *args;
    const char *says;
  } kUsage[] = {
      {"png --width 400 --dpi 96 ", "excludes"},
      {"png --width 0 ", "--width"},
      {"png --slides 0 ", "is not a slide number"},
      {"png --slides 3-1 ", "is not a slide number"},
      {"pdf --slides 1,,2 ", "is not a slide number"},
  };
  for (const auto &u : kUsage) {
    SCOPED_TRACE(u.args);
    const Result r = Sddconv(std::string(u.args) + deck + " -o " + Q((dir / "x/").string()));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(u.says), std::string::npos) << r.err;
  }
  const Result png = Sddconv("png " + deck);
  EXPECT_EQ(png.status, 2);
  EXPECT_NE(png.err.find("png needs an output directory"), std::string::npos) << png.err;
  const Result pdf = Sddconv("pdf " + deck);
  EXPECT_EQ(pdf.status, 2);
  EXPECT_NE(pdf.err.find("pdf needs an output file or directory"), std::string::npos) << pdf.err;
}

TEST_F(RasterTest, BatchesInParallelResumeFromTheManifest) {
  // Each command has its own output directory, so the manifest of one cannot make the other's
  // inputs look done.
  for (const char *command : {"png", "pdf"}) {
    SCOPED_TRACE(command);
    const fs::path out = dir / command;
    // the corpus folder's SOURCES is listed too (skipped): --ext leaves it out
    const std::string args = std::string(command) + " -q --jobs 3 --ext sdd,sda " +
                             Q(kCorpus.string()) + " -o " + Q(out.string());
    ASSERT_EQ(Sddconv(args).status, 0);
    std::vector<json> lines;
    {
      std::istringstream in(Slurp(out / "manifest.jsonl"));
      for (std::string l; std::getline(in, l);) lines.push_back(json::parse(l));
    }
    ASSERT_EQ(lines.size(), std::size(kCases));
    // With three jobs the inputs may finish in any order, yet the manifest is expected in the
    // order of the table.
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i]["status"], "converted");
      const std::string file = kCases[i].file;
      // A PDF is one output however many slides it holds; png gives one per slide, so two for the
      // last entry.
      if (std::string(command) == "pdf")
        EXPECT_EQ(lines[i]["outputs"], json::array({file + ".pdf"}));
      else
        EXPECT_EQ(lines[i]["outputs"].size(), kCases[i].pages);
      for (const auto &o : lines[i]["outputs"]) EXPECT_TRUE(fs::exists(out / o.get<std::string>()));
    }
    // a second run finds everything done; one output gone, that input again
    fs::remove(out / lines[2]["outputs"][0].get<std::string>());
    // No -q this time, since the summary checked below is read from standard error.
    const Result again =
        Sddconv(std::string(command) + " --jobs 3 --ext sdd,sda " + Q(kCorpus.string()) + " -o " +
                Q(out.string()) + " --skip-existing");
    EXPECT_EQ(again.status, 0);
    // Six inputs in all: the one whose output was removed is converted again, the other five are
    // skipped.
    EXPECT_NE(again.err.find("1 converted, 0 failed, 5 done before"), std::string::npos)
        << again.err;
    // `lines` still holds the first run's manifest, so this looks for the very file that was
    // removed.
    EXPECT_TRUE(fs::exists(out / lines[2]["outputs"][0].get<std::string>()));
  }
}

}  // namespace
