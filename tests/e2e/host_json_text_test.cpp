// SPDX-License-Identifier: Apache-2.0
// sddconv's JSON text, written one section at a time, against the dump of
// the whole tree it stands for: the same bytes, pretty and as JSON Lines.
#include <gtest/gtest.h>
#include <sddconv/render.h>

#include <string>
#include <vector>

using namespace sddhost;

namespace {

Section MakeSection(int frames, const std::vector<std::string> &paragraphs) {
  Section s;
  s.page = {0, 0, 28000, 21000};
  for (int i = 0; i < frames; ++i)
    s.frames.push_back({{i, -i, 1000 + i, 2000}, i % 2 ? 256u : 2048u, paragraphs});
  return s;
}

Document Head() {
  Document d;
  d.path = "deck \"1\".sdd";
  d.typeName = "StarOffice Impress";
  d.encoding = ChooseEncoding(std::vector<uint8_t>{0, 0, 0, 0, 0, 1, 0}, "");
  d.properties = {{SDD_PROP_TITLE, "A <b> & \"c\""}, {SDD_PROP_CREATED_DATE, "01/05/24"}};
  d.versions = {{"first", "second", "06/30/68"}};
  return d;
}

}  // namespace

TEST(RenderJsonText, SameBytesAsTheWholeTree) {
  const std::string invalid = "bad \xFF\xC3 utf-8";  // replaced, as dump() does
  std::vector<Document> docs;
  docs.push_back(Head());  // no sections
  {
    Document d = Head();
    d.sections.push_back(Section{});  // a section without frames
    docs.push_back(d);
  }
  {
    Document d = Head();
    d.sections.push_back(MakeSection(1, {}));  // a frame without paragraphs
    d.sections.push_back(MakeSection(3, {"Hello\tworld", "", "x < y & \"z\" \\ /", invalid}));
    d.sections.push_back(Section{});
    d.sections.push_back(MakeSection(2, {"last"}));
    docs.push_back(d);
  }
  {
    Document d;  // nothing at all: no properties, versions or type
    d.sections.push_back(MakeSection(1, {"only"}));
    docs.push_back(d);
  }
  for (size_t i = 0; i < docs.size(); ++i) {
    for (bool lines : {false, true}) {
      const std::string whole = RenderJson(docs[i]).dump(
          lines ? -1 : 2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      EXPECT_EQ(RenderJsonText(docs[i], lines), whole) << "document " << i << " lines " << lines;
    }
  }
}
