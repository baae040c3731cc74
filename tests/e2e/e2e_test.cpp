// SPDX-License-Identifier: Apache-2.0
// End-to-end tests: the built sddconv over documents made by the built
// sddmake, over the bundled sample and over every file of tests/corpus.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "process_support.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace proctest;

// The real documents of tests/corpus, in name order.
std::vector<fs::path> Corpus() { return proctest::CorpusFiles(SDD_CORPUS_DIR); }

// These tests drive the command-line programs sddmake and sddconv through a shell and judge them
// by exit status, standard output, standard error and the files they leave. A test that needs its
// own document writes a JSON description into the scratch directory, has sddmake build the
// document, then passes its path to sddconv; others read the bundled sample or the corpus in
// place. Output is compared with expected text files, parsed as JSON, or handed to outside tools
// such as xmllint and pdfimages. Helpers return the captured result and leave the status for each
// test to check, since many tests want a failure.
class E2E : public proctest::DirTest {
 protected:
  E2E() : DirTest("sdde2e") {}

  /// Runs a shell command; standard error is kept apart from standard output.
  Result Sh(const std::string &cmd) { return proctest::Run(cmd, dir / "stderr.txt"); }
  // The arguments are pasted into the shell line as they stand, so options stay bare while each
  // path has to be quoted with Q by the caller. A space in an unquoted path would split it into
  // two inputs.
  Result Conv(const std::string &args) { return Sh(std::string(SDDCONV) + " " + args); }

  /// A document made by sddmake from a JSON description.
  std::string Make(const std::string &name, const json &description) {
    // The description and the document share the base name, as in good.json and good.sdd. Two
    // documents in one test therefore need different names, or the second overwrites the first.
    const fs::path jsonPath = dir / (name + ".json");
    // The stream is a temporary that dies at the end of this statement, which flushes and closes
    // the file. A named stream would still hold buffered text when sddmake starts reading.
    std::ofstream(jsonPath) << description.dump(2);
    const fs::path out = dir / (name + ".sdd");
    const Result r = Sh(std::string(SDDMAKE) + " " + Q(jsonPath.string()) + " " + Q(out.string()));
    // This has to be EXPECT: googletest's ASSERT macros return without a value and do not compile
    // in a function that returns a string. After a failed build the path still goes back to the
    // caller, whose own checks then fail as well.
    EXPECT_EQ(r.status, 0) << r.err;
    return out.string();
  }

  /// A one-slide document holding `title` and the paragraphs.
  std::string Slide(const std::string &name, const json &paragraphs, json extra = json::object()) {
    // nlohmann::json turns a braced list into an object when each element is a pair starting with
    // a string, and into an array otherwise. So the doubled braces around a layer or page make an
    // array holding one object, and the four numbers of rect stay an array. Dropping one pair of
    // braces changes the document's shape without a compile error.
    json d = {
        {"properties", {{"title", "Slide"}}},
        {"layers", {{{"id", 1}, {"name", "LAYER_BACKGRNDOBJ"}}}},
        {"masterPages", {{{"width", 20000}, {"height", 15000}}}},
        {"pages",
         {{{"value", 1},
           {"objects",
            {{{"kind", 16}, {"rect", {1000, 1000, 19000, 5000}}, {"paragraphs", paragraphs}}}}}}}};
    // A merge patch goes into objects key by key but replaces arrays and plain values whole.
    // Passing {"properties": {"title": "T"}} changes the title and keeps the layers and pages,
    // {"charset": 2} adds a new key, while a "pages" entry would throw away the slide built above.
    d.merge_patch(extra);
    return Make(name, d);
  }

  static bool HaveTool(const char *tool) {
    // The shell's "command -v" exits with 0 when it finds the tool, and its output is discarded.
    // The tool name is not quoted, so it has to be a plain word.
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
  }
};

// ---------------------------------------------------------------------------
// The bundled sample

TEST_F(E2E, SampleTextIsEverySlideInOrder) {
  // The path alone is taken as a call without a command, which is a usage error (2) and not a
  // failed conversion (1).
  const Result r = Conv(Q(SDD_SAMPLE));
  ASSERT_EQ(r.status, 2);  // a command is required
  const Result t = Conv("text --plain " + Q(SDD_SAMPLE));
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(t.out, Slurp(fs::path(SDD_EXPECTED_DIR) / "sample.txt"));
  EXPECT_EQ(t.err, "");
}

TEST_F(E2E, SampleJsonCarriesEveryFeature) {
  const Result r = Conv("json --plain " + Q(SDD_SAMPLE));
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  EXPECT_EQ(j["type"], "StarOffice Impress");
  EXPECT_EQ(j["encoding"]["name"], "WINDOWS-1252");
  EXPECT_EQ(j["encoding"]["charset"], 1);
  const json &m = j["metadata"];
  // The loop reports each missing key by name. It comes before the value checks because operator[]
  // on a const json object requires the key to exist.
  for (const char *key :
       {"dc:title", "dc:subject", "dc:description", "meta:keyword", "meta:initial-author",
        "meta:last-author", "dcterms:created", "dcterms:modified", "meta:print-date", "custom:1",
        "custom:2", "meta:editing-duration", "cp:revision"})
    EXPECT_TRUE(m.contains(key)) << key;
  EXPECT_EQ(m["dc:title"]["value"], "Quarterly Review");
  EXPECT_EQ(m["dc:title"]["id"], 6);
  // The value keeps the text as the document shows it, month first, while iso holds the normalised
  // form: 03/14/99 becomes 1999-03-14. The editing time likewise becomes an ISO 8601 duration of 2
  // hours, 15 minutes and 30 seconds.
  EXPECT_EQ(m["dcterms:created"]["value"], "03/14/99");
  EXPECT_EQ(m["dcterms:created"]["iso"], "1999-03-14");
  EXPECT_EQ(m["dcterms:modified"]["iso"], "2001-06-02");
  EXPECT_EQ(m["custom:1"]["value"], "Engines Ltd");
  EXPECT_EQ(m["meta:editing-duration"]["iso"], "PT2H15M30S");
  EXPECT_EQ(m["cp:revision"]["value"], "7");
  // A wrong count has to end the test here, because the lines below index the second entry. The
  // same holds for the section count further down.
  ASSERT_EQ(j["versions"].size(), 2u);
  EXPECT_EQ(j["versions"][1]["first"], "Figures checked");
  EXPECT_EQ(j["versions"][1]["second"], "Charles Babbage");
  EXPECT_EQ(j["versions"][1]["dateIso"], "2001-06-01");

  ASSERT_EQ(j["sections"].size(), 2u);  // slide and notes page each, notes hidden
  std::set<int> flags;
  // One flat list of paragraphs for each section, in frame order. The frame boundaries are lost,
  // but the order survives, which the check on the first entry of section two relies on.
  std::vector<std::vector<std::string>> texts(2);
  for (size_t s = 0; s < 2; ++s) {
    EXPECT_EQ(j["sections"][s]["header"]["right"], 28000);
    EXPECT_EQ(j["sections"][s]["header"]["bottom"], 21000);
    EXPECT_EQ(j["sections"][s]["page"]["width"], 28000);
    EXPECT_EQ(j["sections"][s]["page"]["height"], 21000);
    EXPECT_EQ(j["sections"][s]["page"]["unit"], "1/100 mm");
    // Slides count from 1 and the loop from 0, so section 0 has to say slide 1.
    EXPECT_EQ(j["sections"][s]["slide"], s + 1);
    for (const json &f : j["sections"][s]["frames"]) {
      flags.insert(f["flags"].get<int>());
      for (const json &p : f["paragraphs"]) texts[s].push_back(p);
    }
  }
  EXPECT_EQ(flags, (std::set<int>{128, 256, 1024, 2048}));  // kinds 20, 16, 21 and the others
  // This matches a whole paragraph and not a part of one. That is why the two halves of a broken
  // line are looked up separately below: found as entries of their own, they show that the plain
  // output ends a paragraph at a line break.
  auto has = [&](size_t s, const std::string &t) {
    return std::find(texts[s].begin(), texts[s].end(), t) != texts[s].end();
  };
  EXPECT_TRUE(has(0, "Revenue:\t\xE2\x82\xAC 1.2 million"));       // a tab, and Windows-1252's euro
  EXPECT_TRUE(has(0, "Two lines") && has(0, "in one paragraph"));  // a line break
  EXPECT_TRUE(has(0, "06/02/01"));                                 // a date field
  EXPECT_TRUE(has(0, "Ada Lovelace"));                             // a name pair field
  EXPECT_TRUE(has(0, "1") && has(1, "2"));                         // page-number fields
  EXPECT_TRUE(has(1, "Analytical Engines"));                       // a string field in a group
  EXPECT_TRUE(has(1, "02:05:09"));                                 // a time field, 12-hour dial
  // the background layer of the master page comes back in every section,
  // its other layers only in the first
  EXPECT_TRUE(has(0, "Master page footer (first section only)"));
  EXPECT_FALSE(has(1, "Master page footer (first section only)"));
  // Being first in the list shows that the master page's background text is delivered ahead of the
  // slide's own frames.
  EXPECT_EQ(texts[1].front(), "Analytical Engines Ltd \xE2\x80\x94 confidential");
  EXPECT_FALSE(has(0, "Speaker notes are not shown"));
}

TEST_F(E2E, SampleSvgIsOneWellFormedPicturePerSection) {
  const fs::path out = dir / "svg";
  const Result r = Conv("svg " + Q(SDD_SAMPLE) + " -o " + Q(out.string()));
  ASSERT_EQ(r.status, 0) << r.err;
  // Pictures are named after the full input name plus the section number from 1. The absence of a
  // third file shows that the two notes pages produce no pictures of their own.
  ASSERT_TRUE(fs::exists(out / "sample.sdd-1.svg"));
  ASSERT_TRUE(fs::exists(out / "sample.sdd-2.svg"));
  EXPECT_FALSE(fs::exists(out / "sample.sdd-3.svg"));
  // xmllint is a hard requirement here, so the test fails without it. The rsvg-convert step
  // further down is optional and is passed over when the tool is absent.
  ASSERT_TRUE(HaveTool("xmllint"));
  EXPECT_EQ(Sh("xmllint --noout " + Q((out / "sample.sdd-1.svg").string()) + " " +
               Q((out / "sample.sdd-2.svg").string()))
                .status,
            0);
  // The view box repeats the page size in the document's own unit of 1/100 mm, so the 28000 by
  // 21000 page is 280 by 210 mm and frame coordinates can be used unscaled.
  EXPECT_NE(Slurp(out / "sample.sdd-1.svg").find("viewBox=\"0 0 28000 21000\""), std::string::npos);
  // frame boxes only with --outlines
  EXPECT_EQ(Slurp(out / "sample.sdd-1.svg").find("class=\"outline\""), std::string::npos);
  const fs::path outlined = dir / "outlined";
  ASSERT_EQ(Conv("svg --outlines " + Q(SDD_SAMPLE) + " -o " + Q(outlined.string())).status, 0);
  EXPECT_NE(Slurp(outlined / "sample.sdd-1.svg").find("class=\"outline\""), std::string::npos);
  EXPECT_EQ(Conv("text --outlines " + Q(SDD_SAMPLE)).status, 2);  // pictures only
  if (HaveTool("rsvg-convert")) {
    const Result png = Sh("rsvg-convert -w 400 " + Q((out / "sample.sdd-1.svg").string()) + " -o " +
                          Q((dir / "s.png").string()));
    EXPECT_EQ(png.status, 0) << png.err;
    // A size above 1000 bytes is a rough sign that a picture was really drawn. The pixels
    // themselves are not compared.
    EXPECT_GT(fs::file_size(dir / "s.png"), 1000u);
  }
}

TEST_F(E2E, SampleInfoAndTrace) {
  const Result info = Conv("info --plain " + Q(SDD_SAMPLE));
  ASSERT_EQ(info.status, 0) << info.err;
  // The closing newline belongs to each search text and pins the end of the value: "Versions:
  // 2" without it would also match 20.
  for (const char *line : {"Type:          StarOffice Impress\n",
                           "Encoding:      WINDOWS-1252 (document character set 1)\n",
                           "Title:         Quarterly Review\n", "Versions:      2\n",
                           "Sections:      2 (12 frames)\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  const Result trace = Conv("trace --plain " + Q(SDD_SAMPLE));
  ASSERT_EQ(trace.status, 0) << trace.err;
  // Search texts that span two lines also check that the calls follow each other directly. The
  // title property, for one, has to be followed at once by its first character, 81, the Q of
  // "Quarterly Review". The frame's flags=0x400 is the 1024 that the JSON test collects from the
  // same sample.
  for (const char *line :
       {"# VwStreamOpen -> 0\nOutSectionType type=7 (vector) 0 0\n",
        "OutBreak kind=3 (section boundary) 0 -> 1\n", "OutBreak kind=2 (end of model) 0 -> 0\n",
        "OutVectorItem id=804 (frame begin) size=56 rect=1000,5000,27000,15000 flags=0x400\n",
        "OutBeginTag kind=0xA0010004 (property) id=0x6 (dc:title)\nOutChar 81 'Q'\n",
        "OutDocumentSetting id=0x54 (base date) value=2415019\n", "# VwStreamClose -> 0\n"})
    EXPECT_NE(trace.out.find(line), std::string::npos) << line;
  EXPECT_EQ(trace.out.find("wrong user words"), std::string::npos);
}

// The builders close every page with the tail real files store, so the
// sample's pages carry their kinds: no warning, the size as stored, and the
// notes page's text under its slide.
TEST_F(E2E, SampleWithTheExtendedOutputKnowsEveryPage) {
  // Without --plain the converter uses the filter's extended output, so this is the counterpart of
  // the plain JSON test above on the same file.
  const Result r = Conv("json " + Q(SDD_SAMPLE));
  ASSERT_EQ(r.status, 0) << r.err;
  const json j = json::parse(r.out);
  ASSERT_EQ(j["extended"], true);
  EXPECT_EQ(j["warnings"], json::array());
  ASSERT_EQ(j["sections"].size(), 2u);
  for (size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(j["sections"][s]["slide"], s + 1);
    EXPECT_EQ(j["sections"][s]["page"]["stored"], true);
    EXPECT_EQ(j["sections"][s]["page"]["orientation"], "landscape");
    // The notes text must not leak into the slide's frames. It is looked for afterwards in the
    // section's separate notes list, so the two checks together show it was moved and not dropped.
    for (const json &f : j["sections"][s]["frames"])
      for (const json &p : f["paragraphs"]) EXPECT_NE(p, "Speaker notes are not shown");
  }
  // Exactly one entry is required before element 0 is read, since indexing past the end of a const
  // JSON array is undefined.
  ASSERT_EQ(j["sections"][0]["notes"].size(), 1u);
  EXPECT_EQ(j["sections"][0]["notes"][0]["paragraphs"][0], "Speaker notes are not shown");
  const Result info = Conv("info " + Q(SDD_SAMPLE));
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_EQ(info.out.find("Warnings:"), std::string::npos) << info.out;
}

// ---------------------------------------------------------------------------
// Text that is markup elsewhere

TEST_F(E2E, MarkupCharactersStayTextInSvgAndJson) {
  // The string holds the characters XML reserves, both kinds of quote, and the sequence ]]>, which
  // may not appear raw in XML text. It also passes through JSON twice, in the description and in
  // the output, so the quotes have to survive escaping there too.
  const std::string nasty = "a < b & \"c\" ]]> 'd' <script>";
  const std::string doc =
      Slide("nasty", {nasty, "x\ty"}, {{"properties", {{"title", "T<&\"]]>"}}}});
  const Result j = Conv("json " + Q(doc));
  ASSERT_EQ(j.status, 0) << j.err;
  const json parsed = json::parse(j.out);
  EXPECT_EQ(parsed["metadata"]["dc:title"]["value"], "T<&\"]]>");
  EXPECT_EQ(parsed["sections"][0]["frames"][0]["paragraphs"][0], nasty);

  const fs::path out = dir / "svg";
  ASSERT_EQ(Conv("svg " + Q(doc) + " -o " + Q(out.string())).status, 0);
  const std::string svg = (out / "nasty.sdd-1.svg").string();
  ASSERT_EQ(Sh("xmllint --noout " + Q(svg)).status, 0) << Slurp(svg);
  // SVG elements live in a namespace, so a plain //title would match nothing in XPath;
  // local-name() gets round that. The string() call resolves the entities, which lets the result
  // be compared with the unescaped original. The picture's title is the document title, a dash and
  // the picture's number.
  const Result title = Sh("xmllint --xpath 'string(//*[local-name()=\"title\"])' " + Q(svg));
  EXPECT_EQ(title.out, "T<&\"]]> \xE2\x80\x94 1\n");  // xmllint ends with a newline
  // string() takes the first matching node in document order, which is the line of the first
  // paragraph. The full text has to sit in that one tspan for the comparison to hold.
  const Result text = Sh("xmllint --xpath 'string(//*[local-name()=\"tspan\"][1])' " + Q(svg));
  EXPECT_EQ(text.out, nasty + "\n");

  const Result t = Conv("text " + Q(doc));
  EXPECT_EQ(t.out, nasty + "\nx\ty\n");
}

// Each page's pictures are drawn as the page is written, in svg, png and
// pdf alike: a picture first gathered on the second slide is there too.
TEST_F(E2E, StreamedPagesShowTheirPictures) {
  // Builds two pages for one picture: a page of value 1 that shows it and an empty page of value 2
  // behind it. The checks below expect the second call's picture in file number 2, so the value 2
  // pages take no number.
  auto slide = [](const char *picture) {
    return json::array(
        {{{"value", 1},
          {"objects", {{{"kind", 22}, {"rect", {2000, 2000, 12000, 9000}}, {"picture", picture}}}}},
         {{"value", 2}, {"objects", json::array()}}});
  };
  json pages = slide("png");
  // The pages are appended one at a time because push_back on the whole array would nest it as a
  // single element.
  for (const json &p : slide("gif")) pages.push_back(p);
  const std::string doc = Make(
      "pictured", {{"masterPages", {{{"width", 28000}, {"height", 21000}}}}, {"pages", pages}});
  const fs::path out = dir / "pages";
  ASSERT_EQ(Conv("svg -q " + Q(doc) + " -o " + Q(out.string() + "/")).status, 0);
  EXPECT_NE(Slurp(out / "pictured.sdd-1.svg").find("href=\"data:image/png;base64,"),
            std::string::npos);
  EXPECT_NE(Slurp(out / "pictured.sdd-2.svg").find("href=\"data:image/gif;base64,"),
            std::string::npos);
  // the PDF holds both as images of their own (3 x 2 and 4 x 2 pixels)
  const fs::path pdf = dir / "pictured.pdf";
  ASSERT_EQ(Conv("pdf -q " + Q(doc) + " -o " + Q(pdf.string())).status, 0);
  const Result images = Sh("pdfimages -list " + Q(pdf.string()));
  ASSERT_EQ(images.status, 0) << images.err;
  std::vector<std::string> sizes;
  std::istringstream lines(images.out);
  // The table's header rows drop out by themselves: the first has the word "type" in the third
  // column and the dashed line has too few words. Rows of another type, such as a soft mask, are
  // left out as well. A row starting "1 0 image 3 2" becomes "1:3x2", which ties each picture to
  // its page.
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string page, number, type, width, height;
    if (words >> page >> number >> type >> width >> height && type == "image")
      sizes.push_back(page + ":" + width + "x" + height);
  }
  EXPECT_EQ(sizes, (std::vector<std::string>{"1:3x2", "2:4x2"})) << images.out;
}

// ---------------------------------------------------------------------------
// Character sets

TEST_F(E2E, TextIsConvertedFromTheDocumentsCharacterSet) {
  // Each row gives the character set number stored in the document, the encoding expected from it,
  // and where that choice came from. 99 is a number with no known encoding, so Windows-1252 is
  // used and the source says "fallback".
  struct Case {
    int charset;
    const char *encoding, *source;
  } cases[] = {{1, "WINDOWS-1252", "document"},
               {2, "MACINTOSH", "document"},
               {12, "ISO-8859-1", "document"},
               {99, "WINDOWS-1252", "fallback"}};
  const std::string text = "K\xC3\xB6ln, caf\xC3\xA9, \xC3\x9F";  // in all four
  for (const Case &c : cases) {
    const std::string doc =
        Slide("cs" + std::to_string(c.charset), {text}, {{"charset", c.charset}});
    const Result r = Conv("json " + Q(doc));
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["encoding"]["name"], c.encoding);
    EXPECT_EQ(j["encoding"]["source"], c.source);
    // The stored number is reported unchanged even when the encoding had to be a fallback, so 99
    // stays visible as 99.
    EXPECT_EQ(j["encoding"]["charset"], c.charset);
    EXPECT_EQ(j["sections"][0]["frames"][0]["paragraphs"][0], text) << c.charset;
  }
  // the same bytes read as Mac Roman when the user says so: 0xE4 is U+2030 there
  const std::string doc = Slide("override", {"\xC3\xA4"});
  const Result r = Conv("text --encoding MACINTOSH " + Q(doc));
  EXPECT_EQ(r.out, "\xE2\x80\xB0\n");
  // The option overrides the encoding but does not hide what the document says: the set number 1
  // is still shown beside it.
  const Result info = Conv("info --encoding MACINTOSH " + Q(doc));
  EXPECT_NE(info.out.find("MACINTOSH (--encoding; document character set 1)"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Batches, errors and exit statuses

TEST_F(E2E, BadFilesGetOneLineEachAndTheOthersConvert) {
  const std::string good = Slide("good", {"good text"});
  const std::string good2 = Slide("good2", {"more text"});
  // The "omit" list makes sddmake leave out the named streams, which gives a valid compound file
  // that lacks one part. Each of these documents aims at a different message.
  const std::string nostyle = Slide("nostyle", {"x"}, {{"omit", {"SfxStyleSheets"}}});
  const std::string noinfo = Slide("noinfo", {"x"}, {{"omit", {"SfxDocumentInfo"}}});
  const std::string locked = Slide("locked", {"x"}, {{"protected", true}});
  // another program's compound file: no drawing stream
  const std::string other = Slide("other", {"x"}, {{"omit", {"StarDrawDocument3"}}});
  const std::string plain = (dir / "plain.sdd").string();
  std::ofstream(plain) << "just some text, not a compound file\n";
  const std::string missing = (dir / "missing.sdd").string();
  // a real document cut short (head -c 5000)
  const std::string cut = (dir / "cut.sdd").string();
  // The first 5000 bytes keep the 512-byte compound file header, so the file is recognised for
  // what it is and reported as damaged, not as foreign. Binary mode keeps the bytes as they are.
  std::ofstream(cut, std::ios::binary) << Slurp(Corpus().front()).substr(0, 5000);

  // The good files stand first and last with the failures between them, so the second one shows
  // that the batch goes on after an error. One failure is enough for exit status 1.
  const Result r =
      Conv("json -q " + Q(good) + " " + Q(missing) + " " + Q(plain) + " " + Q(cut) + " " +
           Q(other) + " " + Q(nostyle) + " " + Q(noinfo) + " " + Q(locked) + " " + Q(good2));
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> want = {
      "sddconv: " + missing + ": no such file",
      "sddconv: " + plain + ": not a compound file",
      "sddconv: " + cut + ": damaged compound file (cut short or overwritten)",
      "sddconv: " + other +
          ": not a StarOffice drawing or presentation: another program's compound file",
      "sddconv: " + nostyle +
          ": lacks the stream \"SfxStyleSheets\" that the filter needs (status 9)",
      "sddconv: " + noinfo +
          ": lacks the stream \"SfxDocumentInfo\" that the filter needs (status 9)",
      "sddconv: " + locked + ": the document is password-protected (status 11)",
  };
  // The whole list is compared, so order and number count too: one line for each bad file, in
  // command-line order, and no summary line because of -q. The run of two files below, without -q,
  // does print that summary.
  EXPECT_EQ(r.errLines(), want);
  // JSON Lines for the two good files, in command-line order
  std::istringstream lines(r.out);
  std::vector<std::string> files;
  for (std::string l; std::getline(lines, l);) files.push_back(json::parse(l)["file"]);
  EXPECT_EQ(files, (std::vector<std::string>{good, good2}));

  const Result ok = Conv("text " + Q(good) + " " + Q(good2));
  EXPECT_EQ(ok.status, 0);
  // With more than one input, text output gets a heading with the path before each document. A
  // single input is printed without it, as the other tests show.
  EXPECT_EQ(ok.out, "==> " + good + " <==\ngood text\n==> " + good2 + " <==\nmore text\n");
  ASSERT_EQ(ok.errLines().size(), 1u);
  // rfind with position 0 is a prefix test. The summary goes on with the elapsed time, which
  // differs from run to run and so cannot be compared.
  EXPECT_EQ(ok.errLines()[0].rfind("sddconv: 2 files: 2 converted, 0 failed in ", 0), 0u);
}

TEST_F(E2E, UsageErrorsExitWith2) {
  const std::string good = Slide("good", {"x"});
  // The cases in turn: no command, an unknown command, no input, an unknown option, two SVG inputs
  // with no place to put separate pictures, a job count below one, and an unknown encoding name.
  // All of them need status 2 and some message on standard error.
  for (const std::string &args :
       std::vector<std::string>{"", "bogus " + Q(good), "text", "text --nope " + Q(good),
                                "svg " + Q(good) + " " + Q(good), "text --jobs 0 " + Q(good),
                                "text --encoding NO-SUCH-CODE " + Q(good)}) {
    const Result r = Conv(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_FALSE(r.err.empty()) << args;
  }
  EXPECT_EQ(Conv("--help").status, 0);
  // a misspelt command is named, with the commands there are
  const Result bogus = Conv("jsno " + Q(good));
  EXPECT_EQ(bogus.err.rfind("sddconv: unknown command 'jsno' (the commands: text, json,", 0), 0u)
      << bogus.err;
  // one picture of a one-section document goes to standard output
  const Result svg = Conv("svg " + Q(good));
  EXPECT_EQ(svg.status, 0) << svg.err;
  EXPECT_EQ(svg.out.rfind("<?xml", 0), 0u);
}

TEST_F(E2E, DirectoriesRecursionAndOutputFiles) {
  const fs::path in = dir / "in";
  fs::create_directories(in / "sub");
  // The documents are built in the scratch directory and then copied, so the input tree holds just
  // the files meant for it and no JSON descriptions.
  fs::copy_file(Slide("a", {"alpha"}), in / "a.sdd");
  fs::copy_file(Slide("b", {"beta"}), in / "sub" / "b.sdd");
  std::ofstream(in / "readme.txt") << "not a presentation";

  const fs::path flat = dir / "flat", deep = dir / "deep", pics = dir / "pics";
  // Without -r the scan stays in the top directory, so sub/b.sdd must not appear in this output.
  // The two runs after it use -r and have to rebuild the sub directory under the output.
  ASSERT_EQ(Conv("json -q " + Q(in.string()) + " -o " + Q(flat.string())).status, 0);
  ASSERT_EQ(Conv("text -q -r " + Q(in.string()) + " -o " + Q(deep.string())).status, 0);
  ASSERT_EQ(Conv("svg -q -r " + Q(in.string()) + " -o " + Q(pics.string())).status, 0);
  // Collects the regular files below a root as relative paths. Comparing complete sets also
  // catches surplus files, such as an output for readme.txt, which the directory scan has to pass
  // over.
  auto listing = [](const fs::path &root) {
    std::set<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) names.insert(fs::relative(e.path(), root).string());
    return names;
  };
  // The new extension is added to the full input name, so a.sdd becomes a.sdd.json. Output into a
  // directory also gets a manifest, which therefore appears in all three listings.
  EXPECT_EQ(listing(flat), (std::set<std::string>{"a.sdd.json", "manifest.jsonl"}));
  EXPECT_EQ(listing(deep), (std::set<std::string>{"a.sdd.txt", "manifest.jsonl", "sub/b.sdd.txt"}));
  EXPECT_EQ(listing(pics),
            (std::set<std::string>{"a.sdd-1.svg", "manifest.jsonl", "sub/b.sdd-1.svg"}));
  EXPECT_EQ(Slurp(deep / "sub" / "b.sdd.txt"), "beta\n");
  EXPECT_EQ(json::parse(Slurp(flat / "a.sdd.json"))["sections"][0]["frames"][0]["paragraphs"][0],
            "alpha");

  // one input and -o FILE: that file, the same as standard output
  const fs::path one = dir / "one.txt";
  ASSERT_EQ(Conv("text " + Q((in / "a.sdd").string()) + " -o " + Q(one.string())).status, 0);
  EXPECT_EQ(Slurp(one), Conv("text " + Q((in / "a.sdd").string())).out);
  // a failed conversion leaves no output file behind
  const fs::path none = dir / "none.txt";
  EXPECT_EQ(Conv("text " + Q((dir / "nope.sdd").string()) + " -o " + Q(none.string())).status, 1);
  EXPECT_FALSE(fs::exists(none));
}

TEST_F(E2E, ParallelJobsGiveTheSameOutputInTheSameOrder) {
  const fs::path in = dir / "many";
  fs::create_directories(in);
  // Names are padded to two digits so that name order equals number order: 02.sdd sorts before
  // 10.sdd. Small documents alternate with the larger sample, which makes it likely that parallel
  // jobs finish out of turn and the output has to be put back in order.
  for (int i = 0; i < 24; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d.sdd", i);
    fs::copy_file(i % 2 ? SDD_SAMPLE : Slide("s" + std::to_string(i), {"n" + std::to_string(i)}),
                  in / name);
  }
  const Result one = Conv("json --jobs 1 " + Q(in.string()));
  const Result eight = Conv("json --jobs 8 " + Q(in.string()));
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(eight.status, 0) << eight.err;
  EXPECT_EQ(one.out, eight.out);
  // JSON for a batch is one line for each document, so 24 inputs give 24 newlines. Equal outputs
  // alone would not show that nothing was lost from both.
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 24);
  EXPECT_NE(eight.err.find("24 files: 24 converted, 0 failed"), std::string::npos) << eight.err;
  EXPECT_NE(eight.err.find("(8 jobs)"), std::string::npos) << eight.err;
}

TEST_F(E2E, ProgressBarOnATerminalOnly) {
  if (!HaveTool("script")) GTEST_SKIP() << "no script(1) to give sddconv a terminal";
  const fs::path in = dir / "bar";
  fs::create_directories(in);
  for (int i = 0; i < 5; ++i) fs::copy_file(SDD_SAMPLE, in / (std::to_string(i) + ".sdd"));
  // script(1) runs the command on a pseudo-terminal; its output holds what
  // the terminal was sent, standard error included
  const std::string cmd = std::string(SDDCONV) + " json " + Q(in.string()) + " -o " +
                          Q((dir / "out").string()) + " 2>&1";
  // The -e option makes script return the exit status of the command it ran, without which the
  // status check would say nothing about sddconv. The command already contains quoted paths and is
  // quoted once more as a whole, because script hands it to a second shell.
  const Result tty = Sh("script -qec " + Q(cmd) + " /dev/null");
  EXPECT_EQ(tty.status, 0);
  EXPECT_NE(tty.out.find("[##############################] 5/5"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("5 files: 5 converted, 0 failed"), std::string::npos);
  // Here standard error goes to a file, so the converter sees no terminal and must not draw the
  // bar. A separate output directory keeps this run independent of the first.
  const Result pipe = Conv("json " + Q(in.string()) + " -o " + Q((dir / "out2").string()));
  EXPECT_EQ(pipe.err.find("[#"), std::string::npos) << pipe.err;
}

TEST_F(E2E, StandardOutputAndAnExplicitFilter) {
  const std::string doc = Slide("plain", {"hello"});
  const std::string filter = (fs::path(SDDCONV).parent_path() / "libsddfilter.so").string();
  // "-o -" names standard output explicitly. The filter library is taken from the directory of the
  // sddconv program.
  const Result r = Conv("text -o - --filter " + Q(filter) + " " + Q(doc));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hello\n");
  const Result bad = Conv("text --filter " + Q((dir / "nope.so").string()) + " " + Q(doc));
  // A filter that cannot be loaded counts as a failed run, status 1, and not as a usage error,
  // although the path came from the command line.
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("cannot load the filter"), std::string::npos) << bad.err;
}

TEST_F(E2E, DocumentWithoutVersionList) {
  const std::string doc =
      Slide("nover", {"x"}, {{"omit", {"VersionList"}}, {"versions", json::array()}});
  const Result r = Conv("json " + Q(doc));
  ASSERT_EQ(r.status, 0) << r.err;
  // The key has to be present with an empty array, so readers of the JSON can loop over versions
  // without testing for it first.
  EXPECT_EQ(json::parse(r.out)["versions"], json::array());
}

// ---------------------------------------------------------------------------
// The real files of tests/corpus, read in place

TEST_F(E2E, EveryCorpusFileConvertsInEveryCommand) {
  const std::vector<fs::path> files = Corpus();
  // With no files the loop below would pass without having checked anything, for example when the
  // corpus path is wrong.
  ASSERT_FALSE(files.empty());
  for (const fs::path &f : files) {
    SCOPED_TRACE(f.string());
    const Result text = Conv("text --plain " + Q(f.string()));
    ASSERT_EQ(text.status, 0) << text.err;
    // the plain calls' text, confirmed against the bytes of each file's streams
    EXPECT_EQ(text.out, Slurp(fs::path(SDD_EXPECTED_DIR) / (f.stem().string() + ".txt")));

    const Result j = Conv("json " + Q(f.string()));
    ASSERT_EQ(j.status, 0) << j.err;
    const json parsed = json::parse(j.out);
    EXPECT_EQ(parsed["type"], "StarOffice Impress");
    EXPECT_EQ(parsed["encoding"]["name"], "WINDOWS-1252");  // all of them store set 1

    // Each document gets an output directory named after it, so the pictures counted below belong
    // to this file alone.
    const fs::path out = dir / f.stem();
    ASSERT_EQ(Conv("svg " + Q(f.string()) + " -o " + Q(out.string())).status, 0);
    size_t pictures = 0;
    for (const auto &e : fs::directory_iterator(out)) {
      if (e.path().extension() != ".svg") continue;  // the manifest
      ++pictures;
      EXPECT_EQ(Sh("xmllint --noout " + Q(e.path().string())).status, 0) << e.path();
    }
    // The SVG and JSON commands have to agree on the number of sections, with no fixed count for
    // each file needed here.
    EXPECT_EQ(pictures, parsed["sections"].size());

    const Result info = Conv("info " + Q(f.string()));
    EXPECT_EQ(info.status, 0) << info.err;
    const Result trace = Conv("trace " + Q(f.string()));
    EXPECT_EQ(trace.status, 0) << trace.err;
    EXPECT_EQ(trace.out.find("wrong user words"), std::string::npos);
    // --plain asks the filter for its plain calls: none of the extended ones
    const Result plain = Conv("trace --plain " + Q(f.string()));
    EXPECT_EQ(plain.status, 0) << plain.err;
    // These are marks that the extended calls leave in a trace. A plain trace must contain none of
    // them.
    for (const char *extended :
         {"(page)", "(frame info)", "(line)", "(warning)", "(field)", "(line break)", "id=0x53"})
      EXPECT_EQ(plain.out.find(extended), std::string::npos) << extended;
  }
}

// The corpus as the filter's extended output shows it, each value read from
// the file's own page records, stamps and text.
TEST_F(E2E, CorpusWithTheExtendedOutput) {
  const fs::path probe = fs::path(SDD_CORPUS_DIR) / "apache__tika__testStarOffice-5.2-draw.sda";
  // One document is converted first to see whether the filter in use has the extended output. A
  // filter without it leads to a skip, since none of the values below could be present.
  if (!json::parse(Conv("json " + Q(probe.string())).out)["extended"].get<bool>())
    GTEST_SKIP() << "the filter sends no extended output";
  // One row for each document, with the values expected on all of its pages. Sizes are in the unit
  // of the JSON page record, and "printed" is the text after the label in the info output, "never"
  // where no print date is held.
  struct Case {
    const char *file;
    int width, height;
    const char *orientation, *kind, *printed;
    std::vector<std::string> text;  // lines of `text`, in order
    // the prompt of the slide's empty notes placeholder: listed by json
    // --placeholders, in no text; null where the notes page has none
    const char *notesPrompt = nullptr;
  } cases[] = {
      {"apache__tika__testStarOffice-5.2-draw.sda",
       21590,
       27940,
       "portrait",
       "drawing",
       "never",
       {"This is an example StarOffice 5.2 drawing."},
       "Notizen durch Klicken hinzuf\xC3\xBCgen"},
      {"apache__tika__testStarOffice-5.2-impress.sdd",
       28000,
       21000,
       "landscape",
       "presentation",
       "never",
       {"This is an example StarOffice 5.2 presentation."},
       "Notizen durch Klicken hinzuf\xC3\xBCgen"},
      {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd",
       21000,
       29700,
       "portrait",
       "drawing",
       "1998-02-27 16:39:41",
       {"Pfadfinderstamm", "Johann Hinrich Wichern"},
       "Notizen durch Doppelklicken hinzuf\xC3\xBCgen"},
      {"fosnola__libstaroffice__Draw4__Bevoelkerung.sdd",
       15000,
       10000,
       "landscape",
       "presentation",
       "never",
       {"Bev\xC3\xB6lkerungsentwicklung", "Quantit\xC3\xA4t"},
       "Notizen durch Klicken hinzuf\xC3\xBCgen"},
      {"fosnola__libstaroffice__Draw5__testField.sda",
       21000,
       29700,
       "portrait",
       "drawing",
       "never",
       // the file-name field stores no name: it shows the file's
       {"Text\t2017-11-272017-11-2716:08:1816:08:23 1fosnola__libstaroffice__Draw5__testField.sda",
        "link"},
       "Click to add notes"},
      {"fosnola__libstaroffice__Pres5__go-oox-5.sdd",
       28002,
       20999,
       "landscape",
       "presentation",
       "never",
       {"dlopen time: millions of cycles.", "Size savings: ~5%",
        "Binding savings (writer startup)?", "\f", "Conclusion:", "Before:", "After:"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    const std::string f = (fs::path(SDD_CORPUS_DIR) / c.file).string();
    const json j = json::parse(Conv("json " + Q(f)).out);
    EXPECT_EQ(j["document"]["kind"], c.kind);
    // Every page is drawn on the one slide master, the second master page
    // behind the handout's (the suite, too, shows one master page under
    // every page), over that master's background rectangle: no fill in
    // five files, white in go-oox-5.sdd.
    const bool white = std::string(c.file).find("go-oox-5") != std::string::npos;
    for (const json &s : j["sections"]) {
      EXPECT_EQ(s["page"]["width"], c.width);
      EXPECT_EQ(s["page"]["height"], c.height);
      EXPECT_EQ(s["page"]["orientation"], c.orientation);
      EXPECT_EQ(s["page"]["stored"], true);
      // Master pages are counted from 0 here, so 1 is the second one.
      EXPECT_EQ(s["masterPage"], 1);
      EXPECT_EQ(s["background"]["source"], "master");
      EXPECT_EQ(s["background"]["masterPage"], 1);
      EXPECT_EQ(s["background"]["fill"], white
                                             ? json::parse(R"({"style":"solid","color":"#ffffff"})")
                                             : json::parse(R"({"style":"none"})"));
    }
    EXPECT_EQ(j["warnings"], json::array());
    // --plain: the same document without any of it
    const json plain = json::parse(Conv("json --plain " + Q(f)).out);
    EXPECT_EQ(plain["extended"], false);
    EXPECT_EQ(plain["sections"][0]["page"]["stored"], false);
    EXPECT_FALSE(plain["sections"][0].contains("masterPage"));
    EXPECT_FALSE(plain["sections"][0].contains("background"));
    const Result info = Conv("info " + Q(f));
    // The newline in front ties the label to the start of a line and the one behind ends the
    // value, so the line has to match in full.
    EXPECT_NE(info.out.find(std::string("\nPrinted:       ") + c.printed + "\n"), std::string::npos)
        << info.out;
    // as each file's "\5SummaryInformation" holds them (PIDs 9 and 10); the
    // 3.x file's stores neither
    const std::pair<const char *, const char *> infos[] = {
        {"testStarOffice-5.2-draw", "00:00:27"},
        {"testStarOffice-5.2-impress", "00:00:51"},
        {"Bevoelkerung", "00:08:27"},
        {"testField", "00:02:20"},
        {"go-oox-5", "00:00:00"}};
    // The row is found by a part of the file name. The 3.x document matches none of them, so its
    // editing time and revision go unchecked.
    for (const auto &[name, editing] : infos) {
      if (std::string(c.file).find(name) == std::string::npos) continue;
      EXPECT_NE(info.out.find(std::string("\nEditing time:  ") + editing + "\nRevision:      2\n"),
                std::string::npos)
          << info.out;
    }
    // every line in order, notes after their slide, and none without --no-notes
    const std::string text = Conv("text " + Q(f)).out;
    // Each search starts where the previous line was found, so a line that stands earlier in the
    // text is not accepted. In the go-oox-5 row the "\f" entry also requires a form feed between
    // the text before it and "Conclusion:".
    size_t at = 0;
    for (const std::string &line : c.text) {
      at = text.find(line + "\n", at);
      ASSERT_NE(at, std::string::npos) << line << "\n" << text;
    }
    // no notes page of the corpus holds notes: the placeholders' prompts are
    // no text, and left out of the JSON unless asked for
    EXPECT_EQ(text.find("--- notes ---"), std::string::npos) << text;
    EXPECT_EQ(text.find("hinzuf\xC3\xBCgen"), std::string::npos) << text;
    EXPECT_EQ(text.find("Click to add"), std::string::npos) << text;
    EXPECT_EQ(j.dump().find("\"placeholder\""), std::string::npos);
    const json withPrompts = json::parse(Conv("json --placeholders " + Q(f)).out);
    // Gathers the notes placeholders of all sections as serialised paragraph lists. Comparing the
    // serialised form means each prompt has to be a single paragraph, and comparing the vectors
    // means there is exactly one in the whole document, or none where the row has no prompt.
    std::vector<std::string> prompts;
    for (const json &s : withPrompts["sections"])
      for (const json &n : s["notes"])
        if (n.value("placeholder", false) && n["placeholderKind"] == "notes")
          prompts.push_back(n["paragraphs"].dump());
    if (c.notesPrompt != nullptr)
      EXPECT_EQ(prompts, std::vector<std::string>{json::array({c.notesPrompt}).dump()});
    else
      EXPECT_EQ(prompts, std::vector<std::string>{});
  }
}

TEST_F(E2E, CorpusBatchWithABadFileAmongGoodOnes) {
  std::string args;
  // Each path brings its own leading space, which is why "text -q" below is joined to the list
  // without one.
  for (const fs::path &f : Corpus()) args += " " + Q(f.string());
  const std::string bad = (dir / "broken.sdd").string();
  std::ofstream(bad) << "broken";
  const Result r = Conv("text -q" + args + " " + Q(bad));
  EXPECT_EQ(r.status, 1);
  // An exact match means that none of the corpus files may produce a message, while the headings
  // checked below show that each of them still reached the output.
  EXPECT_EQ(r.errLines(), (std::vector<std::string>{"sddconv: " + bad + ": not a compound file"}));
  for (const fs::path &f : Corpus())
    EXPECT_NE(r.out.find("==> " + f.string() + " <=="), std::string::npos) << f;
}

}  // namespace
