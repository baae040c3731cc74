// SPDX-License-Identifier: Apache-2.0
// Output that leaves while the document is read: sections handed out by
// ConvertFile as they end, and files written piece by piece under a
// temporary name.
#include <gtest/gtest.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>

#include <algorithm>
#include <filesystem>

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

}  // namespace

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
