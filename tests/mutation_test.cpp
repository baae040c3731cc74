// SPDX-License-Identifier: Apache-2.0
// Thousands of damaged documents from the builder through page setup and
// the page walk: bytes flipped, counts and sizes overwritten, streams cut
// short. None may crash, hang or flood the host. Per entry-point step (a
// section's page setup, or one read) the output calls and the host calls
// on the two streams each stay within
//     kCallsPerByte * (drawing bytes + style-sheet bytes) + kCallsFixed.
#include <gtest/gtest.h>

#include <random>

#include "testing/draw_harness.h"

using namespace sddtest;

namespace {

constexpr uint64_t kCallsPerByte = 4;
constexpr uint64_t kCallsFixed = 2000;
constexpr int kDocuments = 5000;
// Reads per document before the walk must have reached the model end.
constexpr int kMaxReads = 2000;

std::vector<Document> Seeds() {
  std::vector<Document> seeds;
  {
    DeckLayout deck;
    deck.slides = 3;
    deck.objectsPerSlide = 4;
    seeds.push_back(BuildDeck(deck));
  }
  {
    DrawingBuilder d;
    d.layer(0, "LAYER_LAYOUT").layer(2, "LAYER_BACKGRNDOBJ");
    d.masterPage(800, 600).object({0, 0, 800, 600}, 3).on(2).end();
    Object pooled = Object::TextBox({1, 1, 5, 5}, {"own", Paragraph("x").field(0)});
    pooled.text->pool = OwnPool{{ItemArray{4001, 2, Bytes(8, 1), {}}},
                                {Field::StringPair("a", "b"), Field::Date(20200229u)},
                                true};
    Object group =
        Object::Group({Object::TextBox({0, 0, 1, 1}, {"g1"}),
                       Object::Group({Object::TextBox(
                           {0, 0, 1, 1}, {Paragraph("g2").field(1).run(Run::Other())})})});
    d.page(0).end();
    d.page(1).object(pooled).object(group).end();
    d.page(2).object(Object::TextBox({0, 0, 1, 1}, {"notes"})).end();
    d.page(1)
        .object(Object::TextBox({0, 0, 1, 1}, {Paragraph("a\tb").field(2).withTail(), "c"}))
        .end();
    Document doc;
    doc.draw = d.finish();
    StyleSheetBuilder s;
    s.array(4001, 1, Bytes(4, 0))
        .fieldArray({Field::PageNumber(), Field::Time(12345600u), Field::SecondString("u", "v")});
    doc.style = s.finish();
    seeds.push_back(doc);
  }
  return seeds;
}

/// The seeds, and one that holds what extended output reads beyond them:
/// page tails, a group behind its name, placeholders, a line.
std::vector<Document> ExtendedSeeds() {
  std::vector<Document> seeds = Seeds();
  DeckLayout deck;
  deck.slides = 2;
  deck.objectsPerSlide = 3;
  seeds.push_back(BuildDeck(deck));
  DrawingBuilder d;
  PageLayout p;
  p.tail = PageTail{0, 1u, {1, 2}};
  Object named = Object::Group({Object::TextBox({0, 0, 1, 1}, {"m"})});
  named.groupName = "Text Box 3";
  Object line = Object::Box({0, 0, 9, 9}, 2);
  line.linePoints = Rect{1, 2, 8, 7};
  d.page(p)
      .object(named)
      .object(line)
      .object(Object::TextBox({0, 0, 1, 1}, {Paragraph("a\xff"
                                                       "b\xff"
                                                       "c\n")
                                                 .run(Run::TabAt(1))
                                                 .run(Run::FieldAt(0, 3))
                                                 .run(Run::FieldAt(1, 9))}))
      .end();
  Document doc;
  doc.draw = d.finish();
  StyleSheetBuilder s;
  s.fieldArray({Field::Date(20200229u), Field::String("name")});
  doc.style = s.finish();
  seeds.push_back(doc);
  return seeds;
}

void Mutate(Bytes &b, std::mt19937 &rng) {
  if (b.empty()) return;
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  const uint32_t specials[] = {0,          1,          3,          9,          10,
                               0xFFFF,     0x7FFF,     0xFFFFFFFF, 0x7FFFFFFF, 0x80000000,
                               0xFFFFFFF6, 0x12345678, 4022,       4007,       0x10000};
  const int edits = 1 + static_cast<int>(pick(6));
  for (int e = 0; e < edits; ++e) {
    switch (pick(4)) {
      case 0:  // flip bits of one byte
        b[pick(b.size())] ^= static_cast<uint8_t>(1 + pick(255));
        break;
      case 1: {  // overwrite a 16-bit count
        const size_t at = pick(b.size());
        const uint32_t v = specials[pick(std::size(specials))];
        for (size_t i = 0; i < 2 && at + i < b.size(); ++i)
          b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
      }
      case 2: {  // overwrite a 32-bit size or position
        const size_t at = pick(b.size());
        const uint32_t v =
            pick(3) == 0 ? static_cast<uint32_t>(rng()) : specials[pick(std::size(specials))];
        for (size_t i = 0; i < 4 && at + i < b.size(); ++i)
          b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        break;
      }
      default:  // cut short, now and then
        if (pick(4) == 0) b.resize(pick(b.size()));
        break;
    }
    if (b.empty()) return;
  }
}

struct Step {
  uint64_t output = 0, host = 0;
};

}  // namespace

void DamagedDocumentsStayWithinBounds(const std::vector<Document> &seeds, bool extended) {
  std::mt19937 rng(20261222);
  uint64_t worstOutput = 0, worstHost = 0;
  for (int n = 0; n < kDocuments; ++n) {
    Document doc = seeds[static_cast<size_t>(n) % seeds.size()];
    Mutate(rng() % 4 == 0 ? doc.style : doc.draw, rng);
    if (rng() % 3 == 0) Mutate(doc.draw, rng);
    const uint64_t bound = kCallsPerByte * (doc.draw.size() + doc.style.size()) + kCallsFixed;
    // Now and then a host that delivers short reads.
    StreamOptions options;
    if (rng() % 5 == 0) options.chunk = 16 + rng() % 64;
    DrawHarness h(doc.draw, doc.style, true, options);
    h.proc->doc.styleFields.poolStart = doc.stylePoolStart;
    h.proc->doc.ext.on = extended;
    const int32_t sectionAnswer = static_cast<int32_t>(rng() % 3);
    const uint32_t frameStopEvery = rng() % 2 == 0 ? 0 : 1 + rng() % 5;
    uint32_t frames = 0;
    bool ended = false;
    uint32_t lastKind = 0;
    h.rec.breakAnswer = [&](uint32_t kind) -> int32_t {
      if (kind != SDD_BREAK_PARAGRAPH) lastKind = kind;
      if (kind == SDD_BREAK_END_OF_MODEL) ended = true;
      if (kind == SDD_BREAK_SECTION) return sectionAnswer;
      if (kind == SDD_BREAK_FRAME_END && frameStopEvery != 0) return ++frames % frameStopEvery == 0;
      return 0;
    };
    auto measure = [&](auto &&step) {
      const uint64_t out0 = h.rec.total;
      const uint64_t host0 = h.drawStream.counts.total() + h.styleStream.counts.total();
      step();
      Step s{h.rec.total - out0,
             h.drawStream.counts.total() + h.styleStream.counts.total() - host0};
      worstOutput = std::max(worstOutput, s.output * 1000 / bound);
      worstHost = std::max(worstHost, s.host * 1000 / bound);
      EXPECT_LE(s.output, bound) << "document " << n;
      EXPECT_LE(s.host, bound) << "document " << n;
      // Nothing read past the end of a stream reaches the host as a character.
      EXPECT_EQ(h.rec.wideChars(), std::vector<std::string>{}) << "document " << n;
      h.rec.calls.clear();
    };
    measure([&] { h.section(); });
    int reads = 0;
    for (; reads < kMaxReads && !ended; ++reads) {
      measure([&] { h.read(); });
      // A new section only where the host accepted a section break; after
      // a stopped frame the host reads on in the same section.
      if (!ended && sectionAnswer == 1 && lastKind == SDD_BREAK_SECTION)
        measure([&] { h.section(); });
    }
    EXPECT_TRUE(ended) << "document " << n << " did not reach its end in " << reads << " reads";
    EXPECT_EQ(h.rec.protocolErrors, 0) << "document " << n;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("worst step: output %.3f, host %.3f of the bound\n", worstOutput / 1000.0,
              worstHost / 1000.0);
}

TEST(Mutation, DamagedDocumentsStayWithinBounds) {
  DamagedDocumentsStayWithinBounds(Seeds(), false);
}

// The same with extended output on, over seeds that also hold what only it
// reads.
TEST(Mutation, DamagedDocumentsStayWithinBoundsInExtendedOutput) {
  DamagedDocumentsStayWithinBounds(ExtendedSeeds(), true);
}
