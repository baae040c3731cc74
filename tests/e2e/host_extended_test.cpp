// SPDX-License-Identifier: Apache-2.0
// The host's side of the filter's extended output: the collector fed with
// made call sequences (the calls docs/extended-output.md lists), what the
// renderers make of them, and the document class read from compound files.
#include <gtest/gtest.h>
#include <sddconv/collector.h>
#include <sddconv/document.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "collector_calls.h"
#include "document_class_io.h"
#include "gsf_io.h"
#include "real_filter_test.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

using namespace sddhost;
using hosttest::Chars;
using hosttest::kU1;
using hosttest::kU2;
using hosttest::PropertyBlock;
using nlohmann::ordered_json;

namespace {

void Page(Collector &c, uint32_t flags, uint32_t kind, uint32_t number, int32_t w, int32_t h,
          uint32_t orientation) {
  SddXPage p{flags, kind, number, w, h, orientation, 0, 0, 0, 0, SDD_XNONE, 0};
  c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
}

// One frame: 804, 1024, setting 9, frame info, `body`, 1025, 805, break 10.
template <typename Body>
void Frame(Collector &c, uint32_t kind, uint32_t flags, uint32_t pageKind, uint32_t depth,
           Body body) {
  FrameRecord f{};
  f.left = 1000, f.top = 2000, f.right = 21000, f.bottom = 6000, f.frameFlags = 256;
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
  c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  c.onObjectSetting(9, 720);
  SddXFrameInfo info{kind, 7, flags, depth, pageKind, 1, 0, 0};
  c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof info, &info);
  body();
  c.onVectorItem(SDD_ITEM_TEXT_END, 0, nullptr);
  c.onVectorItem(SDD_ITEM_FRAME_END, 0, nullptr);
  c.onBreak(SDD_BREAK_FRAME_END);
}

void Paragraph(Collector &c, const std::string &text) {
  Chars(c, text);
  c.onBreak(SDD_BREAK_PARAGRAPH);
}

void Warning(Collector &c, uint32_t code, uint32_t position, uint32_t detail) {
  SddXWarning w{code, position, detail, 0};
  c.onVectorItem(SDD_XITEM_WARNING, sizeof w, &w);
}

// A slide as the extended filter sends it: handout page and master pages
// first (each of another size), then the slide, its objects, its notes page.
Document ExtendedDeck() {
  Document doc;
  doc.path = "deck.sdd";
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  PropertyBlock(c, SDD_PROP_CREATED_DATE, "06/02/01");
  PropertyBlock(c, SDD_XPROP_CREATED_AT, "2001-06-02T14:05:09");
  PropertyBlock(c, SDD_PROP_EDITING_TIME, "02:05:09");
  PropertyBlock(c, SDD_XPROP_EDITING_DURATION, "14:05:09");
  PropertyBlock(c, SDD_XPROP_USER_FIELD_NAME, "Client");
  PropertyBlock(c, SDD_PROP_USER_FIELD, "Engines Ltd");
  PropertyBlock(c, SDD_PROP_USER_FIELD, "unnamed");
  PropertyBlock(c, SDD_PROP_VERSION_DATE, "06/01/01");
  PropertyBlock(c, SDD_XPROP_VERSION_AT, "2001-06-01T09:30:00");
  Page(c, SDD_XPAGE_FLAG_MASTER, SDD_XPAGE_HANDOUT, 0, 21000, 29700, SDD_XORIENTATION_PORTRAIT);
  Page(c, SDD_XPAGE_FLAG_MASTER, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1);
  Frame(c, 16, SDD_XFRAME_FLAG_MASTER, SDD_XPAGE_STANDARD, 0, [&] { Paragraph(c, "Footer"); });
  Page(c, SDD_XPAGE_FLAG_ORIENTATION_STORED, SDD_XPAGE_HANDOUT, SDD_XNONE, 21000, 29700, 0);
  Frame(c, 28, 0, SDD_XPAGE_HANDOUT, 0, [] {});
  Page(c, SDD_XPAGE_FLAG_ORIENTATION_STORED, SDD_XPAGE_STANDARD, 3, 27940, 21590,
       SDD_XORIENTATION_LANDSCAPE);
  Frame(c, 20, 0, SDD_XPAGE_STANDARD, 0, [&] {
    Chars(c, "Slide ");
    SddXField field{SDD_XFIELD_PAGE_NUMBER, 0, 1};
    c.onBeginTag(SDD_XTAG_FIELD, SDD_XFIELD_PAGE_NUMBER, &field);
    Chars(c, "3");
    c.onEndTag(SDD_XTAG_FIELD, SDD_XFIELD_PAGE_NUMBER);
    Chars(c, " of ten   ");
    c.onBreak(SDD_BREAK_PARAGRAPH);
    Chars(c, "Two lines");
    c.onSpecialChar(SDD_XSPECIAL_LINE_BREAK);
    Paragraph(c, "in one paragraph");
  });
  Frame(c, 2, 0, SDD_XPAGE_STANDARD, 1, [&] {
    SddXLine l{100, 200, 1100, 700};
    c.onVectorItem(SDD_XITEM_LINE, sizeof l, &l);
  });
  Warning(c, SDD_XWARN_GROUP_MEMBERS_NOT_FOUND, 4242, 0);
  // the notes page: a page of its own size, its objects the slide's notes
  Page(c, SDD_XPAGE_FLAG_ORIENTATION_STORED, SDD_XPAGE_NOTES, 3, 21000, 29700, 0);
  Frame(c, 28, 0, SDD_XPAGE_NOTES, 0, [] {});
  Frame(c, 16, 0, SDD_XPAGE_NOTES, 0, [&] { Paragraph(c, "Say hello"); });
  c.onBreak(SDD_BREAK_END_OF_MODEL);
  doc.convertText();
  return doc;
}

TEST(ExtendedCollector, PagesFramesNotesFieldsAndDates) {
  const Document doc = ExtendedDeck();
  EXPECT_TRUE(doc.extended);
  ASSERT_EQ(doc.sections.size(), 1u);
  const Section &s = doc.sections[0];
  // not a master page, not the handout page that came first: the slide's own
  ASSERT_TRUE(s.pageSize);
  EXPECT_EQ(s.pageSize->width, 27940);
  EXPECT_EQ(s.pageSize->height, 21590);
  EXPECT_TRUE(s.pageSize->landscape);
  EXPECT_EQ(s.slide, 3u);

  ASSERT_EQ(s.frames.size(), 3u);
  EXPECT_TRUE(s.frames[0].master);
  EXPECT_EQ(s.frames[0].kind, 16u);
  EXPECT_EQ(s.frames[0].layer, 7u);
  EXPECT_EQ(s.frames[1].paragraphs,
            (std::vector<std::string>{"Slide 3 of ten   ", "Two lines\nin one paragraph"}));
  EXPECT_FALSE(s.frames[1].master);
  EXPECT_EQ(s.frames[2].groupDepth, 1u);
  ASSERT_EQ(s.frames[2].points.size(), 2u);
  EXPECT_EQ(s.frames[2].points[1].x, 1100);
  EXPECT_EQ(s.frames[2].points[1].y, 700);
  ASSERT_EQ(s.handout.size(), 1u);
  ASSERT_EQ(s.notes.size(), 2u);
  EXPECT_EQ(s.notes[1].paragraphs, std::vector<std::string>{"Say hello"});

  ASSERT_EQ(doc.properties.size(), 4u);
  EXPECT_EQ(doc.properties[0].stamp, "2001-06-02T14:05:09");
  EXPECT_EQ(doc.properties[1].stamp, "14:05:09");
  EXPECT_EQ(doc.properties[2].name, "Client");
  EXPECT_EQ(doc.properties[3].name, "");  // a name belongs to the next field only
  ASSERT_EQ(doc.versions.size(), 1u);
  EXPECT_EQ(doc.versions[0].stamp, "2001-06-01T09:30:00");
  ASSERT_EQ(doc.warnings.size(), 1u);
  EXPECT_NE(doc.warnings[0].find("group"), std::string::npos);
  EXPECT_NE(doc.warnings[0].find("4242"), std::string::npos);
}

// Pages whose kind could not be read (documents that store no page kinds):
// their descriptor value says what the plain output would show, value 2
// being the notes pages'.
// The frame info's placeholder flag and kind become the frame's
// placeholder; a kind out of range is "other", never a guess of another.
TEST(ExtendedCollector, EmptyPlaceholdersKeepTheirKind) {
  Document doc;
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  Page(c, 0, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1);
  const std::pair<uint32_t, uint32_t> infos[] = {
      {0, SDD_XPLACEHOLDER_NONE},
      {SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER, SDD_XPLACEHOLDER_OUTLINE},
      {SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER, 77},
      {0, SDD_XPLACEHOLDER_TITLE}};  // a kind without the flag is no placeholder
  for (const auto &[flags, kind] : infos) {
    FrameRecord f{};
    c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    SddXFrameInfo info{21, 0, flags, 0, SDD_XPAGE_STANDARD, 1, kind, 0};
    c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof info, &info);
    c.onVectorItem(SDD_ITEM_FRAME_END, 0, nullptr);
  }
  const std::vector<sddhost::Frame> &fr = doc.sections[0].frames;
  ASSERT_EQ(fr.size(), 4u);
  EXPECT_FALSE(fr[0].placeholder);
  EXPECT_EQ(fr[1].placeholder, PlaceholderKind::kOutline);
  EXPECT_EQ(fr[2].placeholder, PlaceholderKind::kOther);
  EXPECT_FALSE(fr[3].placeholder);
  EXPECT_TRUE(fr[1].isPrompt());
}

// A file-name field that stores no name shows the document's file name; one
// that stores a name keeps it; a name that would not survive the text's
// character set, and standard input, give nothing.
TEST(ExtendedCollector, FileNameFieldShowsTheDocumentsName) {
  const std::pair<std::string, std::string> cases[] = {{"decks/talk.sdd", "Name: talk.sdd"},
                                                       {"talk.sdd", "Name: talk.sdd"},
                                                       {"-", "Name: "},
                                                       {"decks/M\xC3\xA4rz.sdd", "Name: "}};
  for (const auto &[path, shown] : cases) {
    Document doc;
    doc.path = path;
    Collector c(doc, false, kU1, kU2);
    c.onSectionType(SDD_SECTION_VECTOR);
    Frame(c, 16, 0, SDD_XPAGE_STANDARD, 0, [&] {
      Chars(c, "Name: ");
      SddXField field{SDD_XFIELD_FILE_NAME, 0, 1};
      c.onBeginTag(SDD_XTAG_FIELD, SDD_XFIELD_FILE_NAME, &field);
      c.onEndTag(SDD_XTAG_FIELD, SDD_XFIELD_FILE_NAME);
      c.onBreak(SDD_BREAK_PARAGRAPH);
      c.onBeginTag(SDD_XTAG_FIELD, SDD_XFIELD_FILE_NAME, &field);
      Chars(c, "stored.sdd");
      c.onEndTag(SDD_XTAG_FIELD, SDD_XFIELD_FILE_NAME);
      c.onBreak(SDD_BREAK_PARAGRAPH);
    });
    EXPECT_EQ(doc.sections[0].frames[0].paragraphs, (std::vector<std::string>{shown, "stored.sdd"}))
        << path;
  }
}

// The template's name, file name and stamp become properties: the stamp
// goes with the name, in JSON as its "iso" and in info behind it.
TEST(ExtendedCollector, TemplateNameFileAndStamp) {
  Document doc;
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  PropertyBlock(c, SDD_XPROP_TEMPLATE_NAME, "Lecture");
  PropertyBlock(c, SDD_XPROP_TEMPLATE_FILE, "lecture.vor");
  PropertyBlock(c, SDD_XPROP_TEMPLATE_AT, "1998-05-25T12:54:58");
  PropertyBlock(c, SDD_PROP_REVISION, "2");
  const ordered_json j = RenderJson(doc);
  EXPECT_EQ(j["metadata"]["meta:template"]["value"], "Lecture");
  EXPECT_EQ(j["metadata"]["meta:template"]["iso"], "1998-05-25T12:54:58");
  EXPECT_EQ(j["metadata"]["meta:template-file"]["value"], "lecture.vor");
  const std::string info = RenderInfo(doc);
  EXPECT_NE(info.find("\nTemplate:      Lecture (1998-05-25 12:54:58)\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find("\nTemplate file: lecture.vor\n"), std::string::npos) << info;
}

TEST(ExtendedCollector, PagesOfUnknownKindGoByTheirDescriptorValue) {
  Document doc;
  Collector c(doc, false, kU1, kU2);
  auto page = [&](uint32_t flags, uint32_t value) {
    SddXPage p{flags, SDD_XPAGE_UNKNOWN, SDD_XNONE, 28000, 21000, 1, 0, 0, 0, 0, value, 0};
    c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
  };
  auto text = [&](uint32_t flags, const char *t) {
    Frame(c, 16, flags, SDD_XPAGE_UNKNOWN, 0, [&] { Paragraph(c, t); });
  };
  c.onSectionType(SDD_SECTION_VECTOR);
  page(SDD_XPAGE_FLAG_MASTER, SDD_XNONE);
  text(SDD_XFRAME_FLAG_MASTER, "footer");
  page(0, 1);
  text(0, "slide");
  page(0, 0);
  text(0, "more");  // value 0 is shown plainly too
  page(0, 2);
  text(0, "notes");
  page(0, 3);
  text(0, "other");
  page(0, SDD_XNONE);
  text(0, "no value");
  const Section &s = doc.sections[0];
  auto texts = [](const std::vector<sddhost::Frame> &frames) {
    std::vector<std::string> out;
    for (const sddhost::Frame &f : frames) out.push_back(f.paragraphs.at(0));
    return out;
  };
  EXPECT_EQ(texts(s.frames), (std::vector<std::string>{"footer", "slide", "more", "no value"}));
  EXPECT_EQ(texts(s.notes), std::vector<std::string>{"notes"});
  EXPECT_EQ(texts(s.handout), std::vector<std::string>{"other"});
  EXPECT_FALSE(s.pageSize);  // no page said it is the slide's
}

TEST(ExtendedCollector, ShortRecordsAndWarningFloodsAreBounded) {
  Document doc;
  Collector c(doc, false, kU1, kU2);
  c.onSectionType(SDD_SECTION_VECTOR);
  const uint32_t words[12] = {0, SDD_XPAGE_STANDARD, 1, 5000, 4000, 1};
  c.onVectorItem(SDD_XITEM_PAGE, 5 * 4, words);                        // a word short: not taken
  c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof(SddXFrameInfo), words);  // outside a frame
  c.onVectorItem(SDD_XITEM_LINE, 16, nullptr);
  Warning(c, SDD_XWARN_TEXT_CUT, 1, 2);
  Warning(c, SDD_XWARN_TEXT_CUT, 1, 2);  // a master page read again: said once
  ASSERT_EQ(doc.warnings.size(), 1u);
  for (uint32_t i = 0; i < kMaxWarnings + 50; ++i) Warning(c, SDD_XWARN_TEXT_CUT, 100 + i, 2);
  EXPECT_FALSE(doc.sections[0].pageSize);
  EXPECT_TRUE(doc.sections[0].frames.empty());
  ASSERT_EQ(doc.warnings.size(), kMaxWarnings + 1);
  EXPECT_NE(doc.warnings.back().find("left out"), std::string::npos);
  EXPECT_NE(doc.warnings[0].find("2 bytes left out"), std::string::npos);
}

// A section handed out while its frame was still open (a filter that never
// closed it) takes the frame with it: whatever the filter sends for that
// frame before the next section begins is dropped, never written into a
// frame that is not there, and the next section collects as usual.
TEST(ExtendedCollector, CallsForAFrameHandedOutWithItsSectionAreDropped) {
  const SddXFrameInfo notesInfo{16, 7, 0, 0, SDD_XPAGE_NOTES, 1, 0, 0};
  const SddXLine line{1, 2, 3, 4};
  const SddXTransform turn{4500, 0};
  const SddXArc arc{SDD_XARC_SECTOR, 0, 9000, SDD_XARC_FLAG_ANGLES};
  const SddXPath path{1, 0, 2, SDD_XPATH_FLAG_CLOSED};
  const int32_t points[6] = {0, 0, 0, 10, 10, 0};
  const SddXGraphic graphic{};
  const struct {
    const char *what;
    std::function<void(Collector &)> send;
  } strays[] = {
      {"text and its break", [](Collector &c) { Paragraph(c, "stray"); }},
      {"frame info moving it to the notes",
       [&](Collector &c) { c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof notesInfo, &notesInfo); }},
      {"frame info, straight",
       [&](Collector &c) {
         c.takeExtendedItem(SDD_XITEM_FRAME_INFO, sizeof notesInfo, &notesInfo);
       }},
      {"line", [&](Collector &c) { c.onVectorItem(SDD_XITEM_LINE, sizeof line, &line); }},
      {"transform", [&](Collector &c) { c.onVectorItem(SDD_XITEM_TRANSFORM, sizeof turn, &turn); }},
      {"arc", [&](Collector &c) { c.onVectorItem(SDD_XITEM_ARC, sizeof arc, &arc); }},
      {"path and points",
       [&](Collector &c) {
         c.onVectorItem(SDD_XITEM_PATH, sizeof path, &path);
         c.onVectorItem(SDD_XITEM_PATH_POINTS, sizeof points, points);
       }},
      {"picture",
       [&](Collector &c) { c.onVectorItem(SDD_XITEM_GRAPHIC, sizeof graphic, &graphic); }},
  };
  for (const auto &stray : strays) {
    Document doc;
    Collector c(doc, false, kU1, kU2);
    c.onSectionType(SDD_SECTION_VECTOR);
    Page(c, SDD_XPAGE_FLAG_ORIENTATION_STORED, SDD_XPAGE_STANDARD, 1, 28000, 21000, 0);
    FrameRecord f{};
    f.left = 1, f.top = 2, f.right = 300, f.bottom = 400, f.frameFlags = 256;
    c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof f, &f);
    c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
    Chars(c, "open");
    std::vector<Section> handed = std::move(doc.sections);
    doc.sections.clear();
    c.recycle(handed);
    stray.send(c);
    for (const Section &s : doc.sections)
      EXPECT_TRUE(s.frames.empty() && s.notes.empty() && s.handout.empty()) << stray.what;
    c.onSectionType(SDD_SECTION_VECTOR);
    Frame(c, 16, 0, SDD_XPAGE_STANDARD, 0, [&] { Paragraph(c, "next"); });
    c.onBreak(SDD_BREAK_END_OF_MODEL);
    doc.convertText();
    ASSERT_FALSE(doc.sections.empty()) << stray.what;
    const Section &last = doc.sections.back();
    ASSERT_EQ(last.frames.size(), 1u) << stray.what;
    EXPECT_EQ(last.frames[0].paragraphs, std::vector<std::string>{"next"}) << stray.what;
  }
}

TEST(ExtendedRender, TextHasFieldsInPlaceLineBreaksAndNotes) {
  const Document doc = ExtendedDeck();
  const std::string slide = "Footer\n\nSlide 3 of ten\nTwo lines\nin one paragraph\n";
  EXPECT_EQ(RenderText(doc), slide + "\n" + kNotesMarker + "\nSay hello\n");
  EXPECT_EQ(RenderText(doc, {.notes = false}), slide);
}

TEST(ExtendedRender, JsonCarriesPagesKindsNotesAndStamps) {
  const ordered_json j = RenderJson(ExtendedDeck());
  EXPECT_EQ(j["extended"], true);
  const ordered_json &s = j["sections"][0];
  EXPECT_EQ(s["slide"], 3);
  EXPECT_EQ(s["page"], ordered_json::parse(R"({"width": 27940, "height": 21590,
      "unit": "1/100 mm", "orientation": "landscape", "stored": true})"));
  EXPECT_EQ(s["frames"][0]["master"], true);
  EXPECT_FALSE(s["frames"][1].contains("master"));
  EXPECT_EQ(s["frames"][1]["kind"], "title");
  EXPECT_EQ(s["frames"][1]["kindId"], 20);
  EXPECT_EQ(s["frames"][1]["paragraphs"][1], "Two lines\nin one paragraph");
  EXPECT_EQ(s["frames"][2]["kind"], "line");
  EXPECT_EQ(s["frames"][2]["groupDepth"], 1);
  EXPECT_EQ(s["frames"][2]["points"], ordered_json::parse("[[100, 200], [1100, 700]]"));
  EXPECT_EQ(s["notes"][1]["paragraphs"][0], "Say hello");
  EXPECT_EQ(s["handout"][0]["kind"], "page");
  const ordered_json &m = j["metadata"];
  EXPECT_EQ(m["dcterms:created"]["iso"], "2001-06-02T14:05:09");
  EXPECT_EQ(m["meta:editing-duration"]["iso"], "PT14H5M9S");
  EXPECT_EQ(m["custom:Client"]["value"], "Engines Ltd");
  EXPECT_EQ(m["custom:2"]["value"], "unnamed");
  EXPECT_EQ(j["versions"][0]["dateIso"], "2001-06-01T09:30:00");
  ASSERT_EQ(j["warnings"].size(), 1u);

  // the streamed text is the whole tree's dump, warnings at the end
  const Document doc = ExtendedDeck();
  for (bool lines : {false, true})
    EXPECT_EQ(RenderJsonText(doc, lines), j.dump(lines ? -1 : 2)) << lines;
}

TEST(ExtendedRender, InfoSaysNeverAndUsesTheClock) {
  const std::string info = RenderInfo(ExtendedDeck());
  for (const char *line :
       {"Created:       2001-06-02 14:05:09\n", "Editing time:  14:05:09\n",
        "Client:        Engines Ltd\n", "User field 2:  unnamed\n", "Modified:      never\n",
        "Printed:       never\n", "  1. 2001-06-01 09:30:00\n", "Warnings:      1\n"})
    EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
  // without the extended output an absent date says nothing
  Document plain;
  plain.properties = {{SDD_PROP_PRINTED_DATE, "01/01/01"}};
  EXPECT_EQ(RenderInfo(plain).find("never"), std::string::npos);
  EXPECT_NE(RenderInfo(plain).find("Printed:       01/01/01 (2001-01-01)\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Document class

TEST(DocumentClass, CorpusFilesByClassIdNamesAndModelVersion) {
  // each row as the file's root entry, "\1CompObj" and "DrMd" version store it
  struct Case {
    const char *file, *classId, *kind, *application;
  } cases[] = {
      {"apache__tika__testStarOffice-5.2-draw.sda", "2E8905A0-85BD-11D1-89D0-008029E4B0B1",
       "drawing", "StarOffice 5"},
      {"apache__tika__testStarOffice-5.2-impress.sdd", "565C7221-85BC-11D1-89D0-008029E4B0B1",
       "presentation", "StarOffice 5"},
      {"fosnola__libstaroffice__Draw3.1__Elternabend1998.sdd",
       "AF10AAE0-B36D-101B-9961-04021C007002", "drawing", "StarOffice 3"},
      {"fosnola__libstaroffice__Draw4__Bevoelkerung.sdd", "012D3CC0-4216-11D0-89CB-008029E4B0B1",
       "presentation", "StarOffice 4"},
      {"fosnola__libstaroffice__Draw5__testField.sda", "2E8905A0-85BD-11D1-89D0-008029E4B0B1",
       "drawing", "StarOffice 5"},
      {"fosnola__libstaroffice__Pres5__go-oox-5.sdd", "565C7221-85BC-11D1-89D0-008029E4B0B1",
       "presentation", "a later office suite"},
  };
  for (const Case &c : cases) {
    OpenError error;
    std::string detail;
    auto file = CompoundFile::Open(std::string(SDD_CORPUS_DIR) + "/" + c.file, error, detail);
    ASSERT_TRUE(file) << c.file;
    const DocumentClass dc = ReadDocumentClass(*file);
    EXPECT_EQ(dc.classId, c.classId) << c.file;
    EXPECT_STREQ(dc.kindName(), c.kind) << c.file;
    EXPECT_EQ(dc.application(), c.application) << c.file;
  }
}

TEST(DocumentClass, CompObjOfOtherShapesGivesNoNames) {
  std::vector<uint8_t> good = {1, 0, 0xFE, 0xFF, 3, 10, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  good.resize(28);
  for (uint8_t b : {8, 0, 0, 0}) good.push_back(b);
  for (char ch : std::string("Drawing")) good.push_back(static_cast<uint8_t>(ch));
  good.push_back(0);
  ASSERT_TRUE(ParseCompObj(good));
  EXPECT_EQ(ParseCompObj(good)->userType, "Drawing");
  EXPECT_EQ(ParseCompObj(good)->formatName, "");

  std::vector<uint8_t> badMagic = good;
  badMagic[2] = 0;
  std::vector<uint8_t> cut(good.begin(), good.begin() + 35);  // length says 8, 7 follow
  std::vector<uint8_t> huge = good;
  huge[29] = 0x10;  // 4104 bytes: longer than any name
  for (const auto &bytes : {badMagic, cut, huge, std::vector<uint8_t>(27)})
    EXPECT_FALSE(ParseCompObj(bytes));

  // names decide when the class id is not known; a model newer than the
  // releases' marks a later suite
  const DocumentClass byName = ClassifyDocument("", CompObjInfo{"Zeichnung", "StarDraw 5.0"}, 16);
  EXPECT_STREQ(byName.kindName(), "drawing");
  EXPECT_EQ(byName.application(), "StarOffice 5");
  EXPECT_EQ(ClassifyDocument("", std::nullopt, 17).application(), "a later office suite");
  EXPECT_STREQ(ClassifyDocument("", std::nullopt, std::nullopt).kindName(), "unknown");
}

}  // namespace

namespace {

size_t Count(const std::string &s, const std::string &what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

TEST(ExtendedRender, SvgDrawsTheStoredPageShapesAndMastersBehind) {
  Document doc = ExtendedDeck();
  Section &s = doc.sections[0];
  // a master object sent after the page's own is still drawn behind them
  sddhost::Frame late{{0, 0, 20000, 2000}, 256, {"Late master"}};
  late.master = true;
  s.frames.push_back(late);
  sddhost::Frame box{{2000, 3000, 4000, 5000}, 2048, {}};
  box.kind = 3;
  s.frames.push_back(box);
  sddhost::Frame background{{500, 500, 27440, 21090}, 2048, {}};
  background.kind = 3;
  background.master = true;
  s.frames.push_back(background);

  const std::string svg = RenderSvgPage(doc, s, 1);
  EXPECT_NE(svg.find("viewBox=\"0 0 27940 21590\" width=\"279.4mm\" height=\"215.9mm\""),
            std::string::npos);
  EXPECT_LT(svg.find("Late master"), svg.find("Two lines"));
  EXPECT_NE(svg.find("<line class=\"shape\" x1=\"100\" y1=\"200\" x2=\"1100\" y2=\"700\""),
            std::string::npos);
  EXPECT_NE(svg.find("<rect class=\"shape\" x=\"2000\" y=\"3000\" width=\"2000\" height=\"2000\""),
            std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"shape\""), 2u);         // the master's background is not drawn
  EXPECT_EQ(svg.find("Say hello"), std::string::npos);  // notes are not on the slide
  EXPECT_EQ(Count(svg, "class=\"outline\""), 0u);
  EXPECT_EQ(Count(RenderSvgPage(doc, s, 1, {.outlines = true}), "class=\"outline\""),
            s.frames.size());
  // the field stands in its line, and the line break inside the paragraph
  // starts a line of its own
  EXPECT_NE(svg.find(">Slide 3 of ten</tspan>"), std::string::npos);
  EXPECT_NE(svg.find(">Two lines</tspan>"), std::string::npos);
}

// The section's master page and background come from its own page's
// records only: a notes page's or a master page's do not reach it.
TEST(ExtendedCollector, MasterPageAndBackgroundOfTheSectionsPage) {
  auto background = [](Collector &c, uint32_t source, uint32_t master, uint32_t present) {
    SddXPageBackground b{};
    b.source = source;
    b.masterIndex = master;
    b.position = 796;
    b.fill.present = present;
    b.fill.style = SDD_XFILL_SOLID;
    b.fill.color = 0x99CCFF;
    c.onVectorItem(SDD_XITEM_PAGE_BACKGROUND, sizeof b, &b);
  };
  struct Case {
    const char *name;
    std::function<void(Collector &)> calls;
    const char *json;  // the section's "masterPage" and "background", "-" for neither
  } cases[] = {
      {"the slide's page on master 1, its master's fill",
       [&](Collector &c) {
         SddXPage p{0, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
         c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
         background(c, SDD_XBACKGROUND_MASTER, 1, SDD_XFILL_STYLE | SDD_XFILL_COLOR);
       },
       R"({"masterPage":1,"background":{"source":"master","masterPage":1,)"
       R"("fill":{"style":"solid","color":"#99ccff"}}})"},
      {"the page's own background object, its fill not known",
       [&](Collector &c) {
         SddXPage p{0, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
         c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
         background(c, SDD_XBACKGROUND_PAGE, SDD_XNONE, 0);
       },
       R"({"masterPage":1,"background":{"source":"page"}})"},
      {"a notes page's background is not the slide's",
       [&](Collector &c) {
         SddXPage p{0, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1, 0, 0, 0, 0, SDD_XNONE, 0};
         c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
         SddXPage n{0, SDD_XPAGE_NOTES, 1, 21000, 29700, 0, 0, 0, 0, 0, 2, 0};
         c.onVectorItem(SDD_XITEM_PAGE, sizeof n, &n);
         background(c, SDD_XBACKGROUND_MASTER, 2, SDD_XFILL_STYLE);
       },
       "-"},
      {"a record too short or of an unknown source is left out",
       [&](Collector &c) {
         SddXPage p{0, SDD_XPAGE_STANDARD, 1, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
         c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
         SddXPageBackground b{};
         b.source = SDD_XBACKGROUND_MASTER;
         c.onVectorItem(SDD_XITEM_PAGE_BACKGROUND, 16, &b);
         b.source = 9;
         c.onVectorItem(SDD_XITEM_PAGE_BACKGROUND, sizeof b, &b);
       },
       R"({"masterPage":1})"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    {
      Collector collector(doc, false, kU1, kU2);
      collector.onSectionType(SDD_SECTION_VECTOR);
      c.calls(collector);
      collector.onBreak(SDD_BREAK_END_OF_MODEL);
    }
    const ordered_json s = RenderJson(doc)["sections"][0];
    ordered_json got = ordered_json::object();
    if (s.contains("masterPage")) got["masterPage"] = s["masterPage"];
    if (s.contains("background")) got["background"] = s["background"];
    EXPECT_EQ(got.empty() ? std::string("-") : got.dump(), c.json);
  }
}

// A rectangle's stored corner radius and a measure line's points reach the
// frame's geometry and its JSON; a record too short is left out.
TEST(ExtendedCollector, CornerRadiusAndMeasureLine) {
  Document doc;
  {
    Collector c(doc, false, kU1, kU2);
    c.onSectionType(SDD_SECTION_VECTOR);
    Frame(c, 3, 0, SDD_XPAGE_STANDARD, 0, [&] {
      SddXCornerRadius r{250, {}};
      c.onVectorItem(SDD_XITEM_CORNER_RADIUS, sizeof r, &r);
    });
    Frame(c, 29, 0, SDD_XPAGE_STANDARD, 0, [&] {
      SddXMeasure m{100, 200, 3100, 200, SDD_XMEASURE_OWN_TEXT, {}};
      c.onVectorItem(SDD_XITEM_MEASURE, sizeof m, &m);
      Paragraph(c, "12 cm");
    });
    Frame(c, 29, 0, SDD_XPAGE_STANDARD, 0, [&] {
      SddXMeasure m{1, 2, 3, 4, 0, {}};
      c.onVectorItem(SDD_XITEM_MEASURE, 16, &m);  // cut short
    });
    c.onBreak(SDD_BREAK_END_OF_MODEL);
  }
  const ordered_json frames = RenderJson(doc)["sections"][0]["frames"];
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0]["cornerRadius"], 250);
  EXPECT_EQ(frames[1]["measure"],
            ordered_json::parse(R"({"start": [100, 200], "end": [3100, 200], "ownText": true})"));
  EXPECT_EQ(frames[1]["paragraphs"], ordered_json::parse(R"(["12 cm"])"));
  EXPECT_FALSE(frames[2].contains("measure"));
  EXPECT_FALSE(frames[1].contains("cornerRadius"));
}

}  // namespace

namespace {

// The master pages a page is drawn on, as SDD_XITEM_PAGE_MASTERS brings
// them: `entries` master page numbers, each showing every layer but
// `hidden` (none when above 255); `count` and `stored` as the record says.
void Masters(Collector &c, std::vector<uint32_t> entries, uint32_t hidden, uint32_t count,
             uint32_t stored, size_t size = 0) {
  std::vector<uint8_t> b(sizeof(SddXPageMasters) + entries.size() * sizeof(SddXMasterUse));
  SddXPageMasters head{stored, count, {0, 0}};
  std::memcpy(b.data(), &head, sizeof head);
  for (size_t i = 0; i < entries.size(); ++i) {
    SddXMasterUse u{entries[i], {}};
    for (uint32_t &w : u.layers) w = 0xFFFFFFFFu;
    if (hidden < 256) u.layers[hidden / 32] &= ~(1u << (hidden % 32));
    std::memcpy(b.data() + sizeof head + i * sizeof u, &u, sizeof u);
  }
  c.onVectorItem(SDD_XITEM_PAGE_MASTERS, static_cast<uint32_t>(size ? size : b.size()), b.data());
}

void StandardPage(Collector &c, uint32_t kind = SDD_XPAGE_STANDARD) {
  SddXPage p{0, kind, 1, 28000, 21000, 1, 0, 0, 0, 0, 1, 0};
  c.onVectorItem(SDD_XITEM_PAGE, sizeof p, &p);
}

}  // namespace

// The section's page keeps the master pages its descriptor list names and
// the layers of each that show; JSON lists those hidden. A record cut short,
// or one that claims more entries than it holds, gives no more than it has.
TEST(ExtendedCollector, MasterPagesAndTheLayersThePageShows) {
  struct Case {
    const char *name;
    std::function<void(Collector &)> calls;
    const char *json;  // the section's "masters" and "mastersStored", "-" for neither
  } cases[] = {
      {"one master page, a layer hidden",
       [](Collector &c) {
         StandardPage(c);
         Masters(c, {1}, 33, 1, 1);
       },
       R"({"masters":[{"masterPage":1,"hiddenLayers":[33]}]})"},
      {"every layer shown, two master pages of twelve stored",
       [](Collector &c) {
         StandardPage(c);
         Masters(c, {1, 4}, 999, 2, 12);
       },
       R"({"masters":[{"masterPage":1,"hiddenLayers":[]},{"masterPage":4,"hiddenLayers":[]}],)"
       R"("mastersStored":12})"},
      {"a count beyond the entries the record holds",
       [](Collector &c) {
         StandardPage(c);
         Masters(c, {1}, 0, 5, 5);
       },
       R"({"masters":[{"masterPage":1,"hiddenLayers":[0]}],"mastersStored":5})"},
      {"a record shorter than its head",
       [](Collector &c) {
         StandardPage(c);
         Masters(c, {1}, 0, 1, 1, 12);
       },
       "-"},
      {"a notes page's master pages are not the slide's",
       [](Collector &c) {
         StandardPage(c);
         StandardPage(c, SDD_XPAGE_NOTES);
         Masters(c, {2}, 5, 1, 1);
       },
       "-"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Document doc;
    {
      Collector collector(doc, false, kU1, kU2);
      collector.onSectionType(SDD_SECTION_VECTOR);
      c.calls(collector);
      collector.onBreak(SDD_BREAK_END_OF_MODEL);
    }
    const ordered_json s = RenderJson(doc)["sections"][0];
    ordered_json got = ordered_json::object();
    if (s.contains("masters")) got["masters"] = s["masters"];
    if (s.contains("mastersStored")) got["mastersStored"] = s["mastersStored"];
    EXPECT_EQ(got.empty() ? std::string("-") : got.dump(), c.json);
  }
}

// SVG draws a master page's object only where the page shows it: on a
// master page the page is drawn on, on a layer of it the page shows; the
// page's own objects whatever their layer, and a master object whose master
// page is not known as before. The master page's background fills the page
// only where the layer of its background rectangle shows.
TEST(ExtendedRender, SvgLeavesOutMasterObjectsOnLayersThePageHides) {
  auto master = [](const char *text, uint32_t layer, std::optional<uint32_t> page) {
    sddhost::Frame f{{1000, 1000, 9000, 2000}, 256, {text}};
    f.kind = 16;
    f.layer = layer;
    f.master = true;
    f.masterPage = page;
    return f;
  };
  for (const bool groundShown : {true, false}) {
    SCOPED_TRACE(groundShown ? "background layer shown" : "background layer hidden");
    Document doc;
    Section &s = doc.sections.emplace_back();
    s.page = {0, 0, 28000, 21000};
    MasterUse use{1, true, {}};
    use.layers.fill(0xFFFFFFFFu);
    use.layers[0] &= ~(1u << 2);                    // layer 2 hidden
    if (!groundShown) use.layers[0] &= ~(1u << 1);  // and the background's
    s.masters = {use};
    s.mastersStored = 1;
    s.masterPage = 1;
    sddhost::Frame ground{{0, 0, 28000, 21000}, 2048, {}};
    ground.kind = 3;
    ground.layer = 1;
    ground.master = true;
    ground.masterPage = 1;
    ground.placeholder = PlaceholderKind::kBackground;
    s.frames.push_back(ground);
    s.frames.push_back(master("Hidden logo", 2, 1));
    s.frames.push_back(master("Shown footer", 0, 1));
    s.frames.push_back(master("Other master", 0, 2));
    s.frames.push_back(master("Unknown master", 2, std::nullopt));
    sddhost::Frame own{{1000, 5000, 9000, 6000}, 256, {"Own text"}};
    own.kind = 16;
    own.layer = 2;
    s.frames.push_back(own);
    PageBackground &b = s.background.emplace();
    b.source = PageBackground::Source::kMaster;
    b.masterPage = 1;
    b.fill.emplace().style = SDD_XFILL_SOLID;
    b.fill->color = 0x3366CC;

    const std::string svg = RenderSvgPage(doc, s, 1);
    EXPECT_EQ(svg.find("Hidden logo"), std::string::npos);
    EXPECT_EQ(svg.find("Other master"), std::string::npos);
    EXPECT_NE(svg.find("Shown footer"), std::string::npos);
    EXPECT_NE(svg.find("Unknown master"), std::string::npos);
    EXPECT_NE(svg.find("Own text"), std::string::npos);
    EXPECT_EQ(svg.find("class=\"background\"") != std::string::npos, groundShown);
    // JSON keeps every frame, with the master page it stands on
    const ordered_json frames = RenderJson(doc)["sections"][0]["frames"];
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[1]["masterPage"], 1);
    EXPECT_EQ(frames[3]["masterPage"], 2);
    EXPECT_FALSE(frames[4].contains("masterPage"));
    // a page that names only a master page the document does not hold
    // leaves the others as they were
    s.masters[0].masterPage = 7;
    s.masters[0].met = false;
    const std::string unmet = RenderSvgPage(doc, s, 1);
    EXPECT_NE(unmet.find("Other master"), std::string::npos);
    EXPECT_NE(unmet.find("Hidden logo"), std::string::npos);
  }
}

namespace {

class MasterLayers : public hosttest::RealFilterTest {};

}  // namespace

// Through the real filter: a made deck whose first slide hides the master
// page's background-object layer, the second showing it; master page 2's
// object is on no slide's master page.
TEST_F(MasterLayers, MadeDeckIntoTheModelJsonAndSvg) {
  sddtest::DrawingBuilder d;
  d.layer(0, "LAYER_LAYOUT").layer(2, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  d.masterPage(28000, 21000).object({1000, 1000, 20000, 3000}).on(2).text({"Logo"});
  d.object({1000, 15000, 20000, 17000}).on(0).text({"Footer"}).end();
  d.masterPage(28000, 21000).object({1000, 18000, 20000, 20000}).on(2).text({"Elsewhere"}).end();
  sddtest::PageLayout hides;
  hides.hiddenMasterLayer = 2;
  d.page(hides).object({1000, 6000, 20000, 8000}).text({"One"}).end();
  d.page(2).end();
  d.page(1).object({1000, 6000, 20000, 8000}).text({"Two"}).end();
  d.page(2).end();
  const std::string path = dir / "layers.sdd";
  sddtest::StyleSheetBuilder style;
  style.fieldArray({});
  hosttest::WriteCompound(path, {{SDD_STREAM_DRAWING, d.finish()},
                                 {SDD_STREAM_STYLES, style.finish()},
                                 {SDD_STREAM_INFO, sddtest::BuildDocumentInfo({})}});
  const ConvertResult r = Convert(path);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.doc.sections.size(), 2u);
  const Section &one = r.doc.sections[0];
  ASSERT_EQ(one.masters.size(), 1u);
  EXPECT_EQ(one.masters[0].masterPage, 1u);
  EXPECT_EQ(one.masters[0].hiddenLayers(), std::vector<uint32_t>{2});
  EXPECT_EQ(one.mastersStored, 1u);
  std::vector<std::pair<std::string, uint32_t>> onMasters;
  for (const sddhost::Frame &f : one.frames)
    if (f.master && f.masterPage && !f.paragraphs.empty())
      onMasters.push_back({f.paragraphs[0], *f.masterPage});
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {"Logo", 1}, {"Footer", 1}, {"Elsewhere", 2}};
  EXPECT_EQ(onMasters, want);
  const std::string first = RenderSvgPage(r.doc, one, 1);
  EXPECT_EQ(first.find(">Logo<"), std::string::npos);
  EXPECT_NE(first.find(">Footer<"), std::string::npos);
  EXPECT_EQ(first.find(">Elsewhere<"), std::string::npos);
  EXPECT_NE(first.find(">One<"), std::string::npos);
  const std::string second = RenderSvgPage(r.doc, r.doc.sections[1], 2);
  EXPECT_NE(second.find(">Logo<"), std::string::npos);
  EXPECT_TRUE(r.doc.sections[1].masters[0].hiddenLayers().empty());
  const nlohmann::json j = nlohmann::json::parse(RenderJsonText(r.doc, false));
  EXPECT_EQ(j["sections"][0]["masters"],
            nlohmann::json::parse(R"([{"masterPage": 1, "hiddenLayers": [2]}])"));
  // plainly none of it
  const ConvertResult plain = Convert(path, false);
  ASSERT_TRUE(plain.ok) << plain.error;
  for (const Section &s : plain.doc.sections) EXPECT_TRUE(s.masters.empty());
}

// Objects nothing is drawn for are told: a control (kind 32) keeps its
// rectangle as a frame with a warning, another program's 3D scene a warning
// naming its tag, a notes page's picture of its slide a frame of its own.
TEST_F(MasterLayers, ObjectsNotDrawnAreToldWithTheirRectangles) {
  sddtest::DrawingBuilder d;
  d.masterPage(28000, 21000).end();
  sddtest::ByteWriter scene;
  scene.tag("E3D1").u16(1).u32(30).zeros(20);
  sddtest::Object slidePicture = sddtest::Object::Box({100, 200, 900, 800}, 28);
  slidePicture.emptyPlaceholder = 1;
  d.page(1).object(sddtest::Object::Box({1000, 2000, 9000, 5000}, 32));
  d.record("DrOb", scene.take()).object({1000, 6000, 9000, 7000}).text({"Text"}).end();
  d.page(2).object(slidePicture).end();
  const std::string path = dir / "undrawn.sdd";
  sddtest::StyleSheetBuilder style;
  style.fieldArray({});
  hosttest::WriteCompound(path, {{SDD_STREAM_DRAWING, d.finish()},
                                 {SDD_STREAM_STYLES, style.finish()},
                                 {SDD_STREAM_INFO, sddtest::BuildDocumentInfo({})}});
  const ConvertResult r = Convert(path);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.doc.warnings.size(), 2u);
  EXPECT_NE(r.doc.warnings[0].find("an object of kind 32 is not drawn"), std::string::npos)
      << r.doc.warnings[0];
  EXPECT_NE(r.doc.warnings[1].find("another program (\"E3D1\""), std::string::npos)
      << r.doc.warnings[1];
  const nlohmann::json j = nlohmann::json::parse(RenderJsonText(r.doc, false));
  const nlohmann::json &frames = j["sections"][0]["frames"];
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0]["kindId"], 32);
  EXPECT_EQ(frames[0]["rect"],
            nlohmann::json::parse(R"({"left":1000,"top":2000,"right":9000,"bottom":5000})"));
  EXPECT_EQ(frames[1]["paragraphs"][0], "Text");
  // the slide's picture on its notes page: a placeholder, listed when asked
  EXPECT_TRUE(j["sections"][0]["notes"].empty());
  JsonOptions all;
  all.placeholders = true;
  const nlohmann::json p = nlohmann::json::parse(RenderJsonText(r.doc, false, all));
  ASSERT_EQ(p["sections"][0]["notes"].size(), 1u);
  EXPECT_EQ(p["sections"][0]["notes"][0]["kind"], "page");
  EXPECT_EQ(p["sections"][0]["notes"][0]["placeholderKind"], "page");
  // plainly neither is there, and nothing is said
  const ConvertResult plain = Convert(path, false);
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_TRUE(plain.doc.warnings.empty());
  EXPECT_EQ(plain.doc.sections[0].frames.size(), 1u);
}
