// SPDX-License-Identifier: Apache-2.0
// The conversion session and its ways out: the filter's stream is closed and
// its state freed whatever happens on the host's side, documents convert
// from memory as from a file, and every failure has its kind and its words.
#include <gtest/gtest.h>
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>
#include <sddconv/render.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <stdexcept>
#include <thread>

#include "host_test_util.h"
#include "session.h"
#include "testing/document_builder.h"
#include "testing/metadata_builder.h"

using namespace sddhost;
using hosttest::TempDir;

namespace {

// The real filter's table with the calls that take and give back resources
// counted: VwAllocProc against VwFreeProc, successful VwStreamOpen against
// VwStreamClose.
struct Counts {
  int allocs = 0, frees = 0, opens = 0, closes = 0;
};
Counts gCounts;
FilterTable gReal;

FilterTable CountingTable(const FilterTable &real) {
  gReal = real;
  gCounts = {};
  FilterTable t = real;
  t.allocProc = [] {
    FilterProc *p = gReal.allocProc();
    if (p != nullptr) ++gCounts.allocs;
    return p;
  };
  t.freeProc = [](FilterProc *p) {
    ++gCounts.frees;
    gReal.freeProc(p);
  };
  t.streamOpen = [](HostIo *io, uint32_t a, uint32_t b, void *info, FilterProc *p) {
    const int32_t status = gReal.streamOpen(io, a, b, info, p);
    if (status == SDD_STATUS_OK) ++gCounts.opens;
    return status;
  };
  t.streamClose = [](HostIo *io, FilterProc *p) {
    ++gCounts.closes;
    gReal.streamClose(io, p);
  };
  return t;
}

// A document of `slides` sections: pages of values 1 and 0 in turn, and a
// page of value 1 after one of value 0 starts a section.
std::map<std::string, sddtest::Bytes> Deck(int slides) {
  sddtest::DrawingBuilder d;
  d.layer(1, "LAYER_BACKGRNDOBJ");
  d.masterPage(28000, 21000).end();
  for (int i = 1; i <= slides; ++i)
    for (uint16_t value : {1, 0})
      d.page(value)
          .object(sddtest::Rect{100, 200, 300, 400})
          .text({(value ? "slide " : "more ") + std::to_string(i)})
          .end();
  sddtest::StyleSheetBuilder s;
  s.fieldArray({});
  sddtest::DocumentInfo info;
  info.title = "Deck";
  return {{SDD_STREAM_DRAWING, d.finish()},
          {SDD_STREAM_STYLES, s.finish()},
          {SDD_STREAM_INFO, sddtest::BuildDocumentInfo(info)}};
}

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    lib = FilterLibrary::Load(std::string(SDD_BUILD_DIR) + "/libsddfilter.so", error);
    ASSERT_TRUE(lib) << error;
    deck = dir / "deck.sdd";
    hosttest::WriteCompound(deck, Deck(3));
  }
  std::unique_ptr<FilterLibrary> lib;
  TempDir dir;
  std::string deck;
};

// A callback that throws while the filter has its streams open (after the
// first of three sections) leaves nothing open and nothing allocated.
TEST_F(Session, AThrowingSectionCallbackClosesTheStreamAndFreesTheDocument) {
  struct Case {
    const char *what;
    std::function<void()> raise;
    std::string error;
  } cases[] = {
      {"runtime_error", [] { throw std::runtime_error("disk full"); }, "disk full"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "out of memory"},
      {"not an exception class", [] { throw 7; }, "the section callback failed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const FilterTable table = CountingTable(lib->table());
    OpenError e;
    std::string detail;
    std::unique_ptr<CompoundFile> file = CompoundFile::Open(deck, e, detail);
    ASSERT_TRUE(file) << Describe(e);
    int handedOut = 0;
    ConvertOptions o;
    o.onSection = [&](const Document &, Section &&) {
      ++handedOut;
      c.raise();
    };
    const ConvertResult r = ConvertCompound(table, *file, deck, o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.kind, ErrorKind::kIo);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(handedOut, 1);
    EXPECT_EQ(gCounts.allocs, 1);
    EXPECT_EQ(gCounts.frees, 1);
    EXPECT_EQ(gCounts.opens, 1);
    EXPECT_EQ(gCounts.closes, 1);
    // the filter's own streams went back to the compound file
    EXPECT_GT(file->openCalls(), 0);
    EXPECT_EQ(file->openStreams(), 0);
  }
}

TEST_F(Session, ClosesAndFreesOnceOnTheWayThrough) {
  const FilterTable table = CountingTable(lib->table());
  OpenError e;
  std::string detail;
  std::unique_ptr<CompoundFile> file = CompoundFile::Open(deck, e, detail);
  ASSERT_TRUE(file);
  std::vector<std::string> texts;
  ConvertOptions o;
  o.onSection = [&](const Document &, Section &&s) {
    for (const sddhost::Frame &f : s.frames) texts.push_back(f.paragraphs.at(0));
    texts.push_back("|");
  };
  const ConvertResult r = ConvertCompound(table, *file, "a name", o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.kind, ErrorKind::kNone);
  EXPECT_EQ(r.doc.path, "a name");
  EXPECT_EQ(texts, (std::vector<std::string>{"slide 1", "more 1", "|", "slide 2", "more 2", "|",
                                             "slide 3", "more 3", "|"}));
  EXPECT_EQ(gCounts.allocs, 1);
  EXPECT_EQ(gCounts.frees, 1);
  EXPECT_EQ(gCounts.closes, 1);
  EXPECT_EQ(file->openStreams(), 0);
}

// The same document from memory and from its file: the same result, under
// the name the caller gives.
TEST_F(Session, ConvertsFromMemoryAsFromTheFile) {
  std::vector<std::string> docs = {deck};
  for (const auto &entry : std::filesystem::directory_iterator(SDD_CORPUS_DIR))
    if (entry.path().extension() != "") docs.push_back(entry.path().string());  // not SOURCES
  for (const std::string &path : docs) {
    SCOPED_TRACE(path);
    const std::string bytes = hosttest::ReadText(path);
    ConvertOptions o;
    o.trace = true;
    const ConvertResult f = ConvertFile(lib->table(), path, o);
    // named as the file is (a file-name field shows the name)
    const std::string name = std::filesystem::path(path).filename().string();
    const ConvertResult m = ConvertMemory(lib->table(), bytes.data(), bytes.size(), name, o);
    ASSERT_TRUE(f.ok) << f.error;
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.doc.path, name);
    EXPECT_EQ(m.doc.typeName, f.doc.typeName);
    EXPECT_EQ(m.doc.calls, f.doc.calls);
    EXPECT_EQ(m.doc.trace.size(), f.doc.trace.size());
    EXPECT_EQ(m.doc.encoding.name, f.doc.encoding.name);
    ASSERT_EQ(m.doc.properties.size(), f.doc.properties.size());
    for (size_t i = 0; i < f.doc.properties.size(); ++i)
      EXPECT_EQ(m.doc.properties[i].value, f.doc.properties[i].value);
    ASSERT_EQ(m.doc.sections.size(), f.doc.sections.size());
    for (size_t i = 0; i < f.doc.sections.size(); ++i) {
      ASSERT_EQ(m.doc.sections[i].frames.size(), f.doc.sections[i].frames.size());
      for (size_t k = 0; k < f.doc.sections[i].frames.size(); ++k)
        EXPECT_EQ(m.doc.sections[i].frames[k].paragraphs, f.doc.sections[i].frames[k].paragraphs);
    }
  }
}

// Callers convert on many threads at once (one document per thread): every
// thread gets the text one thread alone gets.
TEST_F(Session, ConvertsFromMemoryOnManyThreadsAtOnce) {
  std::vector<std::string> docs;
  for (const auto &entry : std::filesystem::directory_iterator(SDD_CORPUS_DIR))
    if (entry.path().extension() != "") docs.push_back(hosttest::ReadText(entry.path().string()));
  docs.push_back(hosttest::ReadText(deck));
  std::vector<std::string> alone;
  for (const std::string &bytes : docs) {
    const ConvertResult r = ConvertMemory(lib->table(), bytes.data(), bytes.size(), "doc", {});
    ASSERT_TRUE(r.ok) << r.error;
    alone.push_back(RenderText(r.doc));
  }
  constexpr int kThreads = 8, kRounds = 4;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round)
        for (size_t i = 0; i < docs.size(); ++i) {
          const std::string &bytes = docs[(i + static_cast<size_t>(t)) % docs.size()];
          const ConvertResult r =
              ConvertMemory(lib->table(), bytes.data(), bytes.size(), "doc", {});
          got[t].push_back(r.ok ? RenderText(r.doc) : "failed: " + r.error);
        }
    });
  for (std::thread &th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[t].size(), kRounds * docs.size());
    for (size_t k = 0; k < got[t].size(); ++k)
      EXPECT_EQ(got[t][k], alone[(k % docs.size() + static_cast<size_t>(t)) % docs.size()])
          << "thread " << t << " conversion " << k;
  }
}

// `compound` with every link of its short-stream chains pointing far past
// the end: the streams stay listed in the directory but cannot be opened.
std::string BreakShortStreamChains(std::string compound) {
  constexpr size_t kSector = 512, kFirstShortTableAt = 0x3C;
  constexpr uint32_t kLastSectorNumber = 0xFFFFFFFA, kFarAway = 0x00FFFFF0;
  auto u32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, compound.data() + at, 4);
    return v;
  };
  const size_t table = (u32(kFirstShortTableAt) + 1) * kSector;
  for (size_t at = table; at < table + kSector && at + 4 <= compound.size(); at += 4)
    if (u32(at) < kLastSectorNumber) std::memcpy(compound.data() + at, &kFarAway, 4);
  return compound;
}

// Each kind of failure, from memory and from a file: its kind and its exact
// words, and never the name inside them.
TEST_F(Session, EveryFailureHasItsKindAndWords) {
  const std::string whole = hosttest::ReadText(deck);
  // Its directory lies in sectors 53 to 55: cut after sector 53, libgsf
  // reads the directory's first part alone, without the drawing stream's
  // entry.
  const std::string tika = hosttest::ReadText(std::string(SDD_CORPUS_DIR) +
                                              "/apache__tika__testStarOffice-5.2-draw.sda");
  ASSERT_EQ(tika.size(), 29184u);
  sddtest::DocumentInfo locked;
  locked.protection = 1;
  auto compound = [&](std::map<std::string, sddtest::Bytes> streams) {
    const std::string p = dir / "made.sdd";
    hosttest::WriteCompound(p, streams);
    return hosttest::ReadText(p);
  };
  auto without = [](std::map<std::string, sddtest::Bytes> s, const char *name) {
    s.erase(name);
    return s;
  };
  auto with = [](std::map<std::string, sddtest::Bytes> s, const char *name, sddtest::Bytes b) {
    s[name] = std::move(b);
    return s;
  };
  // A drawing stream long enough to lie in whole sectors, so that the
  // filter opens it and then finds the short streams unusable (status 9).
  const std::map<std::string, sddtest::Bytes> big = Deck(60);
  ASSERT_GT(big.at(SDD_STREAM_DRAWING).size(), 4096u);
  const std::string signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  const std::string damaged = "damaged compound file (cut short or overwritten)";
  const std::string notOurs =
      "not a StarOffice drawing or presentation: another program's compound file";
  const struct {
    const char *what;
    std::string bytes;
    ErrorKind kind;
    std::string error;
  } cases[] = {
      {"nothing", "", ErrorKind::kNotCompound, "not a compound file"},
      {"text", "Quarterly review\n", ErrorKind::kNotCompound, "not a compound file"},
      {"signature short of a header", signature + "abc", ErrorKind::kDamaged, damaged},
      {"signature then zeros", signature + std::string(1024, '\0'), ErrorKind::kDamaged, damaged},
      {"cut in half", whole.substr(0, whole.size() / 2), ErrorKind::kDamaged, damaged},
      {"cut at its last sector", whole.substr(0, whole.size() - 512), ErrorKind::kDamaged, damaged},
      {"cut inside its last sector", whole.substr(0, whole.size() - 100), ErrorKind::kDamaged,
       damaged},
      {"cut inside its directory", tika.substr(0, 28160), ErrorKind::kDamaged, damaged},
      {"short streams unusable", BreakShortStreamChains(compound(big)), ErrorKind::kDamaged,
       "damaged compound file (the stream \"SfxStyleSheets\" lies outside the mini stream)"},
      {"another program's", compound({{"Contents", sddtest::Bytes(600, 0x41)}}),
       ErrorKind::kNotPresentation, notOurs},
      {"no streams", compound({}), ErrorKind::kNotPresentation, notOurs},
      {"no style sheets", compound(without(Deck(1), SDD_STREAM_STYLES)), ErrorKind::kFilter,
       "lacks the stream \"SfxStyleSheets\" that the filter needs (status 9)"},
      {"protected", compound(with(Deck(1), SDD_STREAM_INFO, sddtest::BuildDocumentInfo(locked))),
       ErrorKind::kProtected, "the document is password-protected (status 11)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const ConvertResult m =
        ConvertMemory(lib->table(), c.bytes.data(), c.bytes.size(), "in-memory", {});
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.error, c.error);
    EXPECT_EQ(m.doc.path, "in-memory");
    const std::string path = dir / "case.sdd";
    hosttest::WriteText(path, c.bytes);
    const ConvertResult f = ConvertFile(lib->table(), path, {});
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.error, c.error);
  }
  // failures only a path has
  const struct {
    std::string path;
    ErrorKind kind;
    std::string error;
  } paths[] = {{dir / "none.sdd", ErrorKind::kMissing, "no such file"},
               {dir.path().string(), ErrorKind::kIsDirectory,
                "is a directory (use -r to convert the files in it)"}};
  for (const auto &p : paths) {
    const ConvertResult f = ConvertFile(lib->table(), p.path, {});
    EXPECT_EQ(f.kind, p.kind) << p.path;
    EXPECT_EQ(f.error, p.error) << p.path;
  }
  // no bytes at all, not even an address
  EXPECT_EQ(ConvertMemory(lib->table(), nullptr, 0, "x", {}).kind, ErrorKind::kNotCompound);
}

// The places of a compound file's structure, read from its header and
// directory, where the damage cases below are made.
struct CompoundLayout {
  std::string bytes;
  size_t sector = 0;
  std::vector<uint32_t> tableSectors;     // the allocation table's own sectors
  std::vector<uint32_t> directory;        // the directory's chain
  std::map<std::string, size_t> entries;  // top-level name -> entry's offset

  uint32_t U32(size_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
  void Put(size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  // Where directory entry `id` stands.
  size_t Entry(uint32_t id) const {
    return (directory[id / (sector / 128)] + 1) * sector + (id % (sector / 128)) * 128;
  }
  // Where the allocation table keeps sector n's successor.
  size_t NextOf(uint32_t n) const {
    return (tableSectors[n / (sector / 4)] + 1) * sector + 4 * (n % (sector / 4));
  }
  static CompoundLayout Of(std::string bytes) {
    CompoundLayout l;
    l.bytes = std::move(bytes);
    l.sector = size_t{1} << (static_cast<uint8_t>(l.bytes[0x1E]));
    for (uint32_t i = 0; i < l.U32(0x2C) && i < 109; ++i)
      l.tableSectors.push_back(l.U32(0x4C + 4 * i));
    for (uint32_t s = l.U32(0x30); s < 0xFFFFFFFA && l.directory.size() < 64;
         s = l.U32(l.NextOf(s)))
      l.directory.push_back(s);
    for (uint32_t d : l.directory)
      for (size_t e = 0; e < l.sector; e += 128) {
        const size_t at = (d + 1) * l.sector + e;
        std::string name;
        for (size_t i = 0; i + 2 < static_cast<uint8_t>(l.bytes[at + 0x40]); i += 2)
          name.push_back(l.bytes[at + i]);
        l.entries[name] = at;
      }
    return l;
  }
};

// Damage to the structure the filter's streams stand on, made at offsets
// computed from a real file's header and directory: each is named, never
// taken for another program's file or an empty document. Damage to a
// stream the filter does not read leaves the document converting.
TEST_F(Session, StructuralDamageHasAName) {
  const CompoundLayout sound = CompoundLayout::Of(hosttest::ReadText(
      std::string(SDD_CORPUS_DIR) + "/fosnola__libstaroffice__Pres5__go-oox-5.sdd"));
  ASSERT_EQ(sound.sector, 512u);
  ASSERT_GE(sound.directory.size(), 2u);
  const size_t draw = sound.entries.at(SDD_STREAM_DRAWING);
  const size_t styles = sound.entries.at(SDD_STREAM_STYLES);
  const size_t summary = sound.entries.at("\005SummaryInformation");
  const uint32_t drawStart = sound.U32(draw + 0x74);
  const uint32_t stylesStart = sound.U32(styles + 0x74);
  ASSERT_GE(sound.U32(styles + 0x78), 4096u) << "the style sheets lie in big sectors";
  const std::string d = "damaged compound file (";
  const struct {
    const char *what;
    std::function<void(CompoundLayout &)> damage;
    std::string error;  // empty: converts
  } cases[] = {
      {"the directory's chain loops",
       [](CompoundLayout &l) { l.Put(l.NextOf(l.directory.back()), l.directory.front()); },
       d + "the sector chain of the directory loops)"},
      {"the drawing stream's first sector points at itself",
       [&](CompoundLayout &l) { l.Put(l.NextOf(drawStart), drawStart); },
       d + "the sector chain of the stream \"StarDrawDocument3\" loops)"},
      {"the style sheets' chain ends in a free sector",
       [&](CompoundLayout &l) { l.Put(l.NextOf(stylesStart), 0xFFFFFFFF); },
       d + "the sector chain of the stream \"SfxStyleSheets\" is broken)"},
      {"the style sheets' chain ends early",
       [&](CompoundLayout &l) { l.Put(l.NextOf(stylesStart), 0xFFFFFFFE); },
       d + "the stream \"SfxStyleSheets\" is longer than its sector chain)"},
      {"drawing stream size 0xFFFFFFFF", [&](CompoundLayout &l) { l.Put(draw + 0x78, 0xFFFFFFFF); },
       d + "the stream \"StarDrawDocument3\" claims more bytes than the file holds)"},
      {"drawing stream size 0x80000000", [&](CompoundLayout &l) { l.Put(draw + 0x78, 0x80000000); },
       d + "the stream \"StarDrawDocument3\" claims more bytes than the file holds)"},
      {"drawing stream size 0", [&](CompoundLayout &l) { l.Put(draw + 0x78, 0); },
       d + "the stream \"StarDrawDocument3\" has sectors but a size of 0)"},
      {"the root's tree points at itself",
       [](CompoundLayout &l) {
         const uint32_t child = l.U32(l.Entry(0) + 0x4C);
         l.Put(l.Entry(child) + 0x44, child);
       },
       d + "the directory's tree loops)"},
      {"the mini stream runs past its sectors",
       [&](CompoundLayout &l) { l.Put(l.Entry(0) + 0x78, 0x7FFF0000); },
       d + "the mini stream claims more bytes than the file holds)"},
      // libgsf would drop the drawing stream with it (they share a tree)
      {"a stream the filter does not read claims too much",
       [&](CompoundLayout &l) { l.Put(summary + 0x78, 0xFFFFFFFF); },
       d + "the stream \"SummaryInformation\" claims more bytes than the file holds)"},
      {"a storage the filter does not read names a far sector",
       [&](CompoundLayout &l) { l.Put(l.entries.at("StarBASIC") + 0x74, 0x00FFFFFF); }, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    CompoundLayout l = sound;
    c.damage(l);
    const ConvertResult r =
        ConvertMemory(lib->table(), l.bytes.data(), l.bytes.size(), "in-memory", {});
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok) << r.error;
      continue;
    }
    EXPECT_EQ(r.kind, ErrorKind::kDamaged);
    EXPECT_EQ(r.error, c.error);
    const std::string path = dir / "damaged.sdd";
    hosttest::WriteText(path, l.bytes);
    EXPECT_EQ(ConvertFile(lib->table(), path, {}).error, c.error);
  }
}

// Damage inside the drawing stream of a sound compound file: the document
// converts, and extended output says where the walk could not go on; a
// sound document, and an empty one, warn of nothing.
TEST_F(Session, DrawingStreamDamageIsAWarningWithItsPlace) {
  const CompoundLayout sound = CompoundLayout::Of(hosttest::ReadText(
      std::string(SDD_CORPUS_DIR) + "/fosnola__libstaroffice__Pres5__go-oox-5.sdd"));
  ConvertOptions extended;
  extended.extended = true;
  auto convert = [&](const std::string &bytes) {
    return ConvertMemory(lib->table(), bytes.data(), bytes.size(), "x", extended);
  };
  const ConvertResult whole = convert(sound.bytes);
  ASSERT_TRUE(whole.ok) << whole.error;
  EXPECT_TRUE(whole.doc.warnings.empty());
  // The stream's size word cut to half: its sectors still hold it all, the
  // walk runs out in the middle.
  CompoundLayout cut = sound;
  const size_t draw = cut.entries.at(SDD_STREAM_DRAWING);
  cut.Put(draw + 0x78, cut.U32(draw + 0x78) / 2);
  const ConvertResult r = convert(cut.bytes);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_FALSE(r.doc.warnings.empty());
  EXPECT_EQ(r.doc.warnings.back().rfind("the drawing stream ends before the model end", 0), 0u)
      << r.doc.warnings.back();
  EXPECT_NE(r.doc.warnings.back().find("(drawing stream, byte "), std::string::npos);
  // plain output keeps today's calls: no warning
  ConvertOptions plainOptions;
  plainOptions.extended = false;
  const ConvertResult plain =
      ConvertMemory(lib->table(), cut.bytes.data(), cut.bytes.size(), "x", plainOptions);
  EXPECT_TRUE(plain.doc.warnings.empty()) << plain.doc.warnings.front();

  const std::string empty = dir / "empty.sdd";
  hosttest::WriteCompound(empty, Deck(0));
  const ConvertResult e = ConvertFile(lib->table(), empty, extended);
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_TRUE(e.doc.warnings.empty()) << e.doc.warnings.front();
}

// A file of 512-byte sectors larger than the format allows is refused from
// its header, before its 2 GiB and more are read.
TEST_F(Session, FileLargerThanItsSectorSizeAllowsIsRefused) {
  const std::string path = dir / "huge.sdd";
  hosttest::WriteText(path, hosttest::ReadText(deck));
  if (truncate(path.c_str(), static_cast<off_t>((uint64_t{2} << 30) + 512)) != 0)
    GTEST_SKIP() << "cannot make a sparse file of 2 GiB here";
  const ConvertResult r = ConvertFile(lib->table(), path, {});
  EXPECT_EQ(r.kind, ErrorKind::kDamaged);
  EXPECT_EQ(r.error,
            "damaged compound file (larger than the 2 GiB a file of 512-byte sectors can be)");
}

// An empty document-info stream is damage, not protection: the document
// converts, and in extended output says its properties are missing.
TEST_F(Session, EmptyDocumentInfoIsAWarningNotProtection) {
  const CompoundLayout sound = CompoundLayout::Of(hosttest::ReadText(deck));
  CompoundLayout l = sound;
  l.Put(l.entries.at(SDD_STREAM_INFO) + 0x78, 0);
  ConvertOptions extended;
  extended.extended = true;
  const ConvertResult r =
      ConvertMemory(lib->table(), l.bytes.data(), l.bytes.size(), "x", extended);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.doc.properties.empty());
  EXPECT_EQ(r.doc.warnings,
            std::vector<std::string>{
                "the document-info stream is empty or cut short; the document's properties are "
                "left out"});
  ConvertOptions plain;
  plain.extended = false;
  EXPECT_TRUE(ConvertMemory(lib->table(), l.bytes.data(), l.bytes.size(), "x", plain).ok);
}

}  // namespace
