// SPDX-License-Identifier: Apache-2.0
// Output that leaves while the document is read: sections handed out by
// ConvertFile as they end, and files written piece by piece under a
// temporary name.
#include <gtest/gtest.h>
#include <sddconv/charset.h>
#include <sddconv/collector.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <sddconv/render_parts.h>
#include <sddconv/text_stream.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "collector_calls.h"
#include "host_test_util.h"
#include "output.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

using namespace sddhost;
using hosttest::TempDir;

namespace {

std::vector<std::string> Names(const std::filesystem::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool SameSections(const std::vector<Section> &a, const std::vector<Section> &b) {
  if (a.size() != b.size()) return false;
  for (size_t s = 0; s < a.size(); ++s) {
    const Section &x = a[s], &y = b[s];
    if (x.page.right != y.page.right || x.page.bottom != y.page.bottom) return false;
    if (x.frames.size() != y.frames.size()) return false;
    for (size_t f = 0; f < x.frames.size(); ++f) {
      const Frame &p = x.frames[f], &q = y.frames[f];
      if (p.flags != q.flags || p.rect.left != q.rect.left || p.rect.right != q.rect.right ||
          p.paragraphs != q.paragraphs)
        return false;
    }
  }
  return true;
}

// Calls of a frame: its begin, its frame info when `info` (page kind, and
// whether it is an empty placeholder of `placeholder`), then `body` and the
// ends; each text paragraph ends in a paragraph break.
struct FrameCalls {
  bool info = false;
  uint32_t pageKind = SDD_XPAGE_STANDARD;
  uint32_t placeholder = 0;  // 0: none
  std::vector<std::string> paragraphs;
  bool infoAfterText = false;  // the frame info comes behind the text
  bool noEnd = false;          // the next frame begins with this one open
};

void SendFrame(Collector &c, const FrameCalls &f) {
  FrameRecord r{};
  r.right = 100, r.bottom = 100;
  c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof r, &r);
  c.onVectorItem(SDD_ITEM_TEXT_BEGIN, 0, nullptr);
  const auto info = [&] {
    if (!f.info) return;
    SddXFrameInfo i{16,
                    0,
                    f.placeholder != 0 ? SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER : 0u,
                    0,
                    f.pageKind,
                    1,
                    f.placeholder,
                    0};
    c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof i, &i);
  };
  if (!f.infoAfterText) info();
  for (const std::string &p : f.paragraphs) {
    // '\n' stands for a line break inside the paragraph
    for (const char ch : p)
      ch == '\n' ? c.onSpecialChar(SDD_XSPECIAL_LINE_BREAK) : c.onChar(static_cast<uint8_t>(ch));
    c.onBreak(SDD_BREAK_PARAGRAPH);
  }
  if (f.infoAfterText) info();
  if (f.noEnd) return;
  c.onVectorItem(SDD_ITEM_TEXT_END, 0, nullptr);
  c.onVectorItem(SDD_ITEM_FRAME_END, 0, nullptr);
  c.onBreak(SDD_BREAK_FRAME_END);
}

using Sections = std::vector<std::vector<FrameCalls>>;

void SendSections(Collector &c, const Sections &sections) {
  for (const std::vector<FrameCalls> &frames : sections) {
    c.onSectionType(SDD_SECTION_VECTOR);
    for (const FrameCalls &f : frames) SendFrame(c, f);
  }
  c.onBreak(SDD_BREAK_END_OF_MODEL);
}

// The text as the collected sections give it, and as the collector in text
// mode writes it, sections apart as RenderText puts them.
std::string TreeText(const Sections &sections, const TextOptions &o) {
  Document doc;
  doc.encoding.name = "WINDOWS-1252";
  {
    Collector c(doc, false, hosttest::kU1, hosttest::kU2);
    SendSections(c, sections);
  }
  doc.convertText();
  return RenderText(doc, o);
}

std::string StreamedText(const Sections &sections, const TextOptions &o, size_t *kept = nullptr) {
  Document doc;
  Utf8Converter conv("WINDOWS-1252");
  Collector c(doc, false, hosttest::kU1, hosttest::kU2);
  c.streamText(conv, o);
  SendSections(c, sections);
  c.closeText();
  std::string out;
  for (size_t i = 0; i < c.texts(); ++i) {
    if (i > 0) AppendSectionSeparator(out);
    out += c.text(i);
  }
  if (kept != nullptr) {
    *kept = 0;
    for (const Section &s : doc.sections) *kept += s.frames.size() + s.notes.size();
  }
  return out;
}

}  // namespace

// Text mode writes what the sections' frames would give, whatever the order
// of frames, prompts, notes and handout objects, with the notes shown or
// not; it keeps no frame once its text has its place.
TEST(TextStream, SameTextAsTheCollectedSections) {
  const FrameCalls prompt{true, SDD_XPAGE_STANDARD, SDD_XPLACEHOLDER_TITLE, {"Click to add"}};
  const FrameCalls background{true, SDD_XPAGE_STANDARD, SDD_XPLACEHOLDER_BACKGROUND, {"bg"}};
  const FrameCalls note{true, SDD_XPAGE_NOTES, 0, {"Say hello  ", "and \xE9"}};
  const FrameCalls notePrompt{true, SDD_XPAGE_NOTES, SDD_XPLACEHOLDER_NOTES, {"Click"}};
  const FrameCalls handout{true, SDD_XPAGE_HANDOUT, 0, {"handout"}};
  const FrameCalls empty{};  // no paragraphs: no blank line for it
  const FrameCalls blank{false, SDD_XPAGE_STANDARD, 0, {""}};  // one empty paragraph
  const FrameCalls title{false, SDD_XPAGE_STANDARD, 0, {"Title \t "}};
  const FrameCalls body{false, SDD_XPAGE_STANDARD, 0, {"two\nlines  \r", "\x80 caf\xE9"}};
  FrameCalls lateNote = note;
  lateNote.infoAfterText = true;  // known for a note only once its text is in
  FrameCalls latePrompt = prompt;
  latePrompt.infoAfterText = true;
  FrameCalls open = title;
  open.noEnd = true;
  // a line break, a byte above 0x7F or whitespace before a line break at
  // every place of paragraphs of 1 to 20 bytes (the bytes are looked at
  // eight at a time)
  std::vector<FrameCalls> places;
  for (size_t n = 1; n <= 20; ++n)
    for (size_t at = 0; at < n; ++at)
      for (const char *put : {"\n", "\xE9", " \n", "\t", "\r\n"}) {
        std::string p(n, 'x');
        p.replace(at, 1, put);
        places.push_back(FrameCalls{false, SDD_XPAGE_STANDARD, 0, {p, p + " "}});
      }
  const struct {
    const char *name;
    Sections sections;
  } cases[] = {
      {"frames, empty ones among them", {{empty, title, empty, blank, body}}},
      {"prompts first, between and last", {{prompt, title, prompt, body, latePrompt}}},
      {"a background placeholder's text is shown", {{background, title}}},
      {"notes behind the slide's text", {{title, note, notePrompt, note, body}}},
      {"notes alone", {{prompt, note}}},
      {"a note told apart after its text", {{title, lateNote, body}}},
      {"handout objects are left out", {{handout, title, handout}}},
      {"a frame left open before the next", {{open, body, open}}},
      {"sections, one empty, one of notes", {{title}, {}, {note}, {body, note}}},
      {"no sections", {}},
      {"every place of a break, a high byte, whitespace", {places}},
  };
  for (const auto &c : cases) {
    for (const bool notes : {true, false}) {
      const TextOptions o{notes};
      size_t kept = 99;
      EXPECT_EQ(StreamedText(c.sections, o, &kept), TreeText(c.sections, o))
          << c.name << (notes ? "" : ", notes off");
      EXPECT_EQ(kept, 0u) << c.name;
    }
  }
  // what the table holds the two to, written out once
  EXPECT_EQ(StreamedText({{prompt, title, lateNote, body, handout}, {note}}, TextOptions{}),
            "Title\n\ntwo\nlines\n\xE2\x82\xAC caf\xC3\xA9\n\n--- notes ---\nSay hello\nand "
            "\xC3\xA9\n\f\n--- notes ---\nSay hello\nand \xC3\xA9\n");
}

// Made-up call sequences in any order (calls before the first section,
// text outside frames, frames left open, frame info twice or late, pages of
// unknown kind, property blocks and fields among the text, section breaks
// anywhere): text mode writes what the collected sections give. Seeded, so a
// failure names the sequence that shows it.
TEST(TextStream, AnyOrderOfCallsGivesTheCollectedText) {
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    uint32_t state = seed * 2654435761u;
    auto next = [&](uint32_t n) {
      state ^= state << 13, state ^= state >> 17, state ^= state << 5;
      return state % n;
    };
    const auto send = [&](Collector &c, uint32_t calls) {
      for (uint32_t i = 0; i < calls; ++i) {
        switch (next(12)) {
          case 0:
            c.onSectionType(SDD_SECTION_VECTOR);
            break;
          case 1: {
            FrameRecord r{};
            c.onVectorItem(SDD_ITEM_FRAME_BEGIN, sizeof r, &r);
            break;
          }
          case 2: {
            const uint32_t kinds[] = {SDD_XPAGE_STANDARD, SDD_XPAGE_NOTES, SDD_XPAGE_HANDOUT,
                                      SDD_XPAGE_UNKNOWN};
            const uint32_t flags = (next(2) != 0 ? SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER : 0u) |
                                   (next(3) == 0 ? SDD_XFRAME_FLAG_MASTER : 0u);
            SddXFrameInfo info{16, 0, flags, 0, kinds[next(4)], 1, next(10), 0};
            c.onVectorItem(SDD_XITEM_FRAME_INFO, sizeof info, &info);
            break;
          }
          case 3:
          case 4: {
            const char *texts[] = {"word", " ", "\t", "\r", "\xE9t\xE9", "\x80", "a b  "};
            hosttest::Chars(c, texts[next(7)]);
            break;
          }
          case 5: {
            const uint32_t codes[] = {SDD_SPECIAL_TAB, SDD_XSPECIAL_LINE_BREAK, 7};
            c.onSpecialChar(codes[next(3)]);
            break;
          }
          case 6:
          case 7: {
            const uint32_t kinds[] = {SDD_BREAK_PARAGRAPH, SDD_BREAK_PARAGRAPH, SDD_BREAK_FRAME_END,
                                      SDD_BREAK_SECTION};
            c.onBreak(kinds[next(4)]);
            break;
          }
          case 8:
            c.onVectorItem(next(2) != 0 ? SDD_ITEM_TEXT_END : SDD_ITEM_FRAME_END, 0, nullptr);
            break;
          case 9: {
            const uint32_t kinds[] = {SDD_XPAGE_STANDARD, SDD_XPAGE_NOTES, SDD_XPAGE_UNKNOWN};
            const uint32_t values[] = {SDD_XNONE, 0, 1, 2, 3};
            SddXPage page{next(2), kinds[next(3)], 1, 100, 100, 0, 0, 0, 0, 0, values[next(5)], 0};
            c.onVectorItem(SDD_XITEM_PAGE, sizeof page, &page);
            break;
          }
          case 10:
            hosttest::PropertyBlock(c, SDD_PROP_TITLE, "title");
            break;
          default: {
            SddXField field{SDD_XFIELD_FILE_NAME, 0, 1};
            c.onBeginTag(SDD_XTAG_FIELD, SDD_XFIELD_FILE_NAME, &field);
            c.onEndTag(SDD_XTAG_FIELD, SDD_XFIELD_FILE_NAME);
            break;
          }
        }
      }
    };
    const uint32_t calls = 1 + next(80);
    const uint32_t start = state;
    for (const bool notes : {true, false}) {
      const TextOptions o{notes};
      Document tree;
      tree.path = "deck.sdd";
      tree.encoding.name = "WINDOWS-1252";
      {
        state = start;
        Collector c(tree, false, hosttest::kU1, hosttest::kU2);
        send(c, calls);
      }
      tree.convertText();

      Document streamed;
      streamed.path = "deck.sdd";
      Utf8Converter conv("WINDOWS-1252");
      Collector c(streamed, false, hosttest::kU1, hosttest::kU2);
      c.streamText(conv, o);
      state = start;
      send(c, calls);
      c.closeText();
      ASSERT_EQ(c.texts(), tree.sections.size()) << "seed " << seed;
      for (size_t i = 0; i < c.texts(); ++i) {
        std::string want;
        AppendSectionText(tree.sections[i], want, o);
        ASSERT_EQ(c.text(i), want) << "seed " << seed << ", section " << i;
      }
    }
  }
}

// Through the real filter: the streamed text of every corpus file and of a
// built deck with notes is what its collected sections give, plain and
// extended, with the file's class read or not (then left empty); the
// result keeps no section, and a callback that throws fails the
// conversion with its words.
TEST(TextStream, ConvertsAsTheSectionsWould) {
  std::string error;
  auto lib = FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
  ASSERT_TRUE(lib) << error;
  TempDir dir;
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).object(sddtest::Rect{0, 0, 9, 9}).on(1).text({"master"}).end();
  for (const char *t : {"\x80 one  ", "caf\xE9", "three"}) {
    d.page(1).object(sddtest::Rect{100, 200, 300, 400}).text({t, "second"});
    d.object(sddtest::Rect{0, 0, 10, 10}).text({"more"}).end();
    d.page(2).object(sddtest::Rect{1, 2, 3, 4}).text({"notes"}).end();
  }
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  sddtest::DocumentInfo info;
  info.afterFlag = 1;  // Windows-1252
  const std::string deck = dir / "deck.sdd";
  hosttest::WriteCompound(deck, {{"StarDrawDocument3", d.finish()},
                                 {"SfxStyleSheets", st.finish()},
                                 {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
  std::vector<std::string> inputs{deck};
  for (const auto &e : std::filesystem::directory_iterator(SDD_CORPUS_DIR))
    if (e.path().extension() != "" && e.path().filename() != "SOURCES")
      inputs.push_back(e.path().string());
  ASSERT_GE(inputs.size(), 7u);
  size_t classesRead = 0;
  for (const std::string &in : inputs) {
    for (const bool extended : {true, false}) {
      for (const bool notes : {true, false}) {
        ConvertOptions o;
        o.extended = extended;
        const ConvertResult whole = ConvertFile(lib->table(), in, o);
        ASSERT_TRUE(whole.ok) << in << ": " << whole.error;
        const TextOptions t{notes};
        for (const bool withClass : {true, false}) {
          std::string streamed;
          size_t sections = 0;
          const TextStream ts{t,
                              [&](const Document &, std::string_view text) {
                                if (sections++ > 0) AppendSectionSeparator(streamed);
                                streamed.append(text);
                              },
                              withClass};
          const ConvertResult r = ConvertFile(lib->table(), in, o, ts);
          ASSERT_TRUE(r.ok) << in << ": " << r.error;
          EXPECT_EQ(streamed, RenderText(whole.doc, t)) << in << " extended " << extended;
          EXPECT_EQ(sections, whole.doc.sections.size()) << in;
          EXPECT_TRUE(r.doc.sections.empty()) << in;
          EXPECT_EQ(r.doc.properties.size(), whole.doc.properties.size()) << in;
          EXPECT_EQ(r.doc.warnings.size(), whole.doc.warnings.size()) << in;
          const DocumentClass &want = withClass ? whole.doc.documentClass : DocumentClass{};
          const DocumentClass &got = r.doc.documentClass;
          EXPECT_EQ(got.classId, want.classId) << in << " class " << withClass;
          EXPECT_EQ(got.userType, want.userType) << in;
          EXPECT_EQ(got.formatName, want.formatName) << in;
          EXPECT_EQ(got.modelVersion, want.modelVersion) << in;
          EXPECT_EQ(got.kind, want.kind) << in;
          EXPECT_EQ(got.release, want.release) << in;
          classesRead += withClass && got.kind != DocumentClass::Kind::kUnknown;
        }
      }
    }
  }
  EXPECT_GE(classesRead, 4 * (inputs.size() - 1)) << "the corpus files' classes were not read";
  const std::string bytes = hosttest::ReadText(deck);
  const TextStream failing{{}, [](const Document &, std::string_view) {
                             throw std::runtime_error("no room on the device");
                           }};
  const ConvertResult r =
      ConvertMemory(lib->table(), bytes.data(), bytes.size(), "deck.sdd", {}, failing);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.kind, ErrorKind::kIo);
  EXPECT_EQ(r.error, "no room on the device");
}

TEST(AtomicFileWriter, PiecesArriveWholeUnderTheNameOnlyOnCommit) {
  TempDir dir;
  const std::string path = dir / "sub/out.txt";
  {
    AtomicFileWriter w(path);
    EXPECT_FALSE(std::filesystem::exists(dir / "sub"));  // nothing before the first write
    EXPECT_TRUE(w.write("one, "));
    EXPECT_TRUE(w.write(""));
    EXPECT_TRUE(w.write("two"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(w.commit()) << w.error();
  }
  EXPECT_EQ(hosttest::ReadText(path), "one, two");
  EXPECT_EQ(Names(dir / "sub"), std::vector<std::string>{"out.txt"});

  {
    AtomicFileWriter dropped(dir / "sub/dropped.txt");
    EXPECT_TRUE(dropped.write("half"));
  }
  EXPECT_EQ(Names(dir / "sub"), std::vector<std::string>{"out.txt"});  // no temporary left

  AtomicFileWriter empty(dir / "empty.txt");
  EXPECT_TRUE(empty.commit());
  EXPECT_EQ(hosttest::ReadText(dir / "empty.txt"), "");
}

TEST(AtomicFileWriter, AFileThatCannotBeMadeIsAnErrorWithNothingLeft) {
  TempDir dir;
  hosttest::WriteText(dir / "plain", "x");
  AtomicFileWriter w(dir / "plain/out.txt");  // below a regular file
  EXPECT_FALSE(w.write("text"));
  EXPECT_FALSE(w.write("more"));
  EXPECT_FALSE(w.commit());
  EXPECT_EQ(w.error().rfind("cannot write " + (dir / "plain/out.txt") + ": ", 0), 0u) << w.error();
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"plain"});
}

TEST(AtomicFileSet, EveryFileArrivesOnCommitOrNoneIsLeft) {
  TempDir dir;
  {
    AtomicFileSet set;
    EXPECT_TRUE(set.add(dir / "out/a-1.svg", "one"));
    EXPECT_TRUE(set.add(dir / "out/a-2.svg", "two"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/a-1.svg"));
    EXPECT_TRUE(set.commit()) << set.error();
  }
  EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"a-1.svg", "a-2.svg"}));
  EXPECT_EQ(hosttest::ReadText(dir / "out/a-2.svg"), "two");

  {
    AtomicFileSet dropped;  // the document failed after two pictures
    EXPECT_TRUE(dropped.add(dir / "out/b-1.svg", "x"));
    EXPECT_TRUE(dropped.add(dir / "out/b-2.svg", "y"));
  }
  EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"a-1.svg", "a-2.svg"}));

  hosttest::WriteText(dir / "plain", "x");
  AtomicFileSet bad;
  EXPECT_TRUE(bad.add(dir / "out/c-1.svg", "x"));
  EXPECT_FALSE(bad.add(dir / "plain/c-2.svg", "y"));  // below a regular file
  EXPECT_FALSE(bad.add(dir / "out/c-3.svg", "z"));
  EXPECT_FALSE(bad.commit());
  EXPECT_EQ(bad.error().rfind("cannot write " + (dir / "plain/c-2.svg"), 0), 0u) << bad.error();
  EXPECT_EQ(Names(dir / "out"), (std::vector<std::string>{"a-1.svg", "a-2.svg"}));
}

// Three slides, each with its notes page, are three sections; with a sink
// they leave one by one, their text UTF-8 already, and the result keeps none.
TEST(ConvertFileSink, HandsOutEverySectionAsTheCollectedOnesWouldBe) {
  std::string error;
  auto lib = FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
  ASSERT_TRUE(lib) << error;
  TempDir dir;
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  const char *texts[] = {"\x80 one", "caf\xE9", "three"};
  for (const char *t : texts) {
    d.page(1).object(sddtest::Rect{100, 200, 300, 400}).text({t, "second"});
    d.object(sddtest::Rect{0, 0, 10, 10}).text({"more"}).end();
    d.page(2).object(sddtest::Rect{1, 2, 3, 4}).text({"notes"}).end();
  }
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  sddtest::DocumentInfo info;
  info.afterFlag = 1;  // Windows-1252
  info.title = "caf\xE9";
  const std::string path = dir / "deck.sdd";
  hosttest::WriteCompound(path, {{"StarDrawDocument3", d.finish()},
                                 {"SfxStyleSheets", st.finish()},
                                 {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});

  const ConvertResult whole = ConvertFile(lib->table(), path, {});
  ASSERT_TRUE(whole.ok) << whole.error;
  ASSERT_EQ(whole.doc.sections.size(), 3u);
  ASSERT_FALSE(whole.doc.sections[0].frames.empty());
  EXPECT_EQ(whole.doc.sections[0].frames[0].paragraphs[0], "\xE2\x82\xAC one");

  std::vector<Section> handed;
  ConvertOptions o;
  o.onSection = [&](const Document &, Section &&s) { handed.push_back(std::move(s)); };
  const ConvertResult streamed = ConvertFile(lib->table(), path, o);
  ASSERT_TRUE(streamed.ok) << streamed.error;
  EXPECT_TRUE(streamed.doc.sections.empty());
  EXPECT_TRUE(SameSections(handed, whole.doc.sections));
  ASSERT_EQ(streamed.doc.properties.size(), whole.doc.properties.size());
  for (size_t i = 0; i < whole.doc.properties.size(); ++i)
    EXPECT_EQ(streamed.doc.properties[i].value, whole.doc.properties[i].value);

  Document rebuilt = streamed.doc;
  rebuilt.sections = handed;
  EXPECT_EQ(RenderText(rebuilt), RenderText(whole.doc));
}

// The collector takes back the room of the sections handed out (their lists,
// paragraph lists and strings) for the next ones: a section after one of
// more frames, longer paragraphs or more notes holds only its own, whether
// the caller kept a section (moved away), looked at it only, or took some of
// it; paragraphs past the room kept and longer than a kept string are whole.
TEST(ConvertFileSink, SectionsMadeInRoomTakenBackHoldOnlyTheirOwn) {
  std::string error;
  auto lib = FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
  ASSERT_TRUE(lib) << error;
  TempDir dir;
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  const std::string longText(3000, 'L');
  // frames, paragraphs a frame and notes, slide by slide: growing, shrinking
  // to none, and a long one again
  const struct {
    int frames, paragraphs, notes;
  } slides[] = {{6, 5, 2}, {1, 1, 0}, {0, 0, 1}, {3, 2, 0}, {9, 7, 3}, {2, 1, 1}, {1, 3, 0}};
  int n = 0;
  for (const auto &slide : slides) {
    d.page(1);
    for (int f = 0; f < slide.frames; ++f) {
      std::vector<sddtest::Paragraph> paragraphs;
      for (int p = 0; p < slide.paragraphs; ++p)
        paragraphs.emplace_back(n++ % 5 == 0 ? longText + std::to_string(n)
                                             : "p" + std::to_string(n));
      d.object(sddtest::Rect{f, 2 * f, 300 + f, 400}).text(paragraphs);
    }
    d.end();
    d.page(2);
    for (int f = 0; f < slide.notes; ++f)
      d.object(sddtest::Rect{1, 2, 3, 4}).text({"note " + std::to_string(n++)});
    d.end();
  }
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  const std::string path = dir / "deck.sdd";
  hosttest::WriteCompound(path, {{"StarDrawDocument3", d.finish()},
                                 {"SfxStyleSheets", st.finish()},
                                 {"SfxDocumentInfo", sddtest::BuildDocumentInfo({})}});
  auto same = [](const std::vector<Frame> &a, const std::vector<Frame> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].rect.left != b[i].rect.left || a[i].rect.top != b[i].rect.top ||
          a[i].paragraphs != b[i].paragraphs)
        return false;
    return true;
  };
  for (const bool extended : {false, true}) {
    ConvertOptions o;
    o.extended = extended;
    const ConvertResult whole = ConvertFile(lib->table(), path, o);
    ASSERT_TRUE(whole.ok) << whole.error;
    ASSERT_EQ(whole.doc.sections.size(), std::size(slides));
    // 0: every section moved away; 1: copied, its room taken back; 2: one
    // frame list moved away and the rest left
    for (int keep = 0; keep < 3; ++keep) {
      std::vector<Section> handed;
      o.onSection = [&](const Document &, Section &&s) {
        if (keep == 0) {
          handed.push_back(std::move(s));
        } else if (keep == 1) {
          handed.push_back(s);
        } else {
          handed.emplace_back().frames = std::move(s.frames);
          handed.back().notes = s.notes;
        }
      };
      const ConvertResult streamed = ConvertFile(lib->table(), path, o);
      ASSERT_TRUE(streamed.ok) << streamed.error;
      ASSERT_EQ(handed.size(), whole.doc.sections.size());
      for (size_t i = 0; i < handed.size(); ++i) {
        EXPECT_TRUE(same(handed[i].frames, whole.doc.sections[i].frames))
            << "section " << i << " keep " << keep << " extended " << extended;
        EXPECT_TRUE(same(handed[i].notes, whole.doc.sections[i].notes))
            << "section " << i << " keep " << keep << " extended " << extended;
      }
    }
  }
}

// The built sddconv: text and JSON written into a file while the document is
// read are the bytes it prints on standard output, which it renders whole.
TEST(StreamedFiles, SameAsStandardOutput) {
  TempDir dir;
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).object(sddtest::Rect{0, 0, 9, 9}).on(1).text({"master"}).end();
  for (int i = 0; i < 4; ++i) {
    d.page(1).object(sddtest::Rect{i, 2, 3, 4}).text({"slide \xE9", "two"}).end();
    d.page(2).end();  // a notes page without objects
  }
  sddtest::StyleSheetBuilder st;
  st.fieldArray({});
  sddtest::DocumentInfo info;
  info.afterFlag = 1;
  info.title = "T\xFCtel";
  hosttest::WriteCompound(dir / "deck.sdd",
                          {{"StarDrawDocument3", d.finish()},
                           {"SfxStyleSheets", st.finish()},
                           {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
  // A document with no sections at all: the drawing model ends at once.
  hosttest::WriteCompound(dir / "empty.sdd",
                          {{"StarDrawDocument3", sddtest::BuildBareDrawing(22, 4)},
                           {"SfxStyleSheets", st.finish()},
                           {"SfxDocumentInfo", sddtest::BuildDocumentInfo(info)}});
  const std::string conv = std::string(SDD_BUILD_DIR) + "/sddconv";
  for (const char *doc : {"deck.sdd", "empty.sdd"}) {
    for (const char *mode : {"text", "json"}) {
      const std::string in = dir / doc, file = dir / "out", printed = dir / "printed";
      ASSERT_EQ(std::system((conv + " " + mode + " '" + in + "' -o '" + file + "'").c_str()), 0);
      ASSERT_EQ(std::system((conv + " " + mode + " '" + in + "' > '" + printed + "'").c_str()), 0);
      EXPECT_EQ(hosttest::ReadText(file), hosttest::ReadText(printed)) << doc << " " << mode;
      EXPECT_FALSE(hosttest::ReadText(file).empty() && std::string(mode) == "json");
    }
  }
  // Pictures leave section by section too: the same as the whole document's.
  std::string error;
  auto lib = FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
  ASSERT_TRUE(lib) << error;
  const ConvertResult whole = ConvertFile(lib->table(), dir / "deck.sdd", {});
  ASSERT_TRUE(whole.ok) << whole.error;
  const std::vector<std::string> pictures = RenderSvg(whole.doc);
  ASSERT_EQ(pictures.size(), 4u);
  ASSERT_EQ(
      std::system((conv + " svg '" + (dir / "deck.sdd") + "' -o '" + (dir / "svg") + "'").c_str()),
      0);
  EXPECT_EQ(Names(dir / "svg"),
            (std::vector<std::string>{"deck.sdd-1.svg", "deck.sdd-2.svg", "deck.sdd-3.svg",
                                      "deck.sdd-4.svg", "manifest.jsonl"}));
  for (size_t i = 0; i < pictures.size(); ++i)
    EXPECT_EQ(hosttest::ReadText(dir / ("svg/deck.sdd-" + std::to_string(i + 1) + ".svg")),
              pictures[i])
        << i;
}
