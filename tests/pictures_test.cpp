// SPDX-License-Identifier: Apache-2.0
// Graphic objects and embedded-object frames read both ways from made
// documents: plainly they stay hidden and change no call; in extended
// output their records come, and a stored picture's bytes arrive in chunks
// exactly as they stand, with its format, coding and size, or a warning.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "testing/draw_harness.h"
#include "testing/picture_builder.h"
#include "testing/style_pool_builder.h"

using namespace sddtest;

namespace {

// Put in all six leading slots of the crop test's ObjectAttributes, so that the only item set the
// object names is the one in its graphic record.
constexpr uint16_t kNone = 0xFFF0;

// What the extended output says of the picture objects of a document.
struct Seen {
  std::string records;  // "G<flags> <file>/<filter>", "O<flags> <persist>/<program>"
  // In the cases below f has bit 0 set when the width and height are known and bit 1 when the
  // picture came through a native link. Without a link l is -1, and unknown dimensions read 0x0.
  std::string picture;  // "<format>,<coding>,<size>,<w>x<h>,f<flags>,l<link>"
  Bytes bytes;          // the data items put together
  std::string end;      // "<sent>,<complete>"
  std::string warnings;
  size_t chunks = 0, largestChunk = 0;
  size_t frames = 0;
};

// Walks the recorded calls once and sorts the vector items into a Seen. Records, bytes and
// warnings add up in call order, while picture and end are overwritten, so with several pictures
// the last one would stay. Item kinds not listed are passed over.
Seen Look(const Recorder &rec) {
  Seen s;
  // An item whose data is shorter than its stated name length gives "<cut>", which fails the
  // comparison instead of reading past the data.
  auto name = [](const Call &c, size_t at, uint32_t n) {
    return c.data.size() >= at + n
               ? std::string(reinterpret_cast<const char *>(c.data.data()) + at, n)
               : std::string("<cut>");
  };
  for (const Call &c : rec.calls) {
    if (c.id != SDD_OUT_VECTOR_ITEM) continue;
    // Reads a word as unsigned. Crop edges and the link type go through Word32 directly because
    // they can be negative: a picture without a link has to print l-1, not l4294967295.
    auto w = [&](size_t i) { return static_cast<uint32_t>(Word32(c, i)); };
    switch (c.a[0]) {
      case SDD_ITEM_FRAME_BEGIN:
        ++s.frames;
        break;
      case SDD_XITEM_GRAPHIC:
        // Eight 32-bit words (32 bytes) come before the names. Words 5 and 6 are the two name
        // lengths, and the filter name starts right where the file name ends.
        s.records +=
            "G" + std::to_string(w(0)) + " " + name(c, 32, w(5)) + "/" + name(c, 32 + w(5), w(6));
        // The four edges are printed only under their flag, so a case without a crop needs no
        // placeholder in its expected string.
        if ((w(0) & SDD_XGRAPHIC_CROP) != 0)
          s.records += " crop " + std::to_string(Word32(c, 1)) + "," +
                       std::to_string(Word32(c, 2)) + "," + std::to_string(Word32(c, 3)) + "," +
                       std::to_string(Word32(c, 4));
        break;
      case SDD_XITEM_EMBEDDED:
        // Laid out like the graphic item but with four words in front, so the names start at byte
        // 16 and their lengths are words 1 and 2.
        s.records +=
            "O" + std::to_string(w(0)) + " " + name(c, 16, w(1)) + "/" + name(c, 16 + w(1), w(2));
        break;
      case SDD_XITEM_PICTURE:
        s.picture = std::to_string(w(0)) + "," + std::to_string(w(1)) + "," + std::to_string(w(2)) +
                    "," + std::to_string(w(3)) + "x" + std::to_string(w(4)) + ",f" +
                    std::to_string(w(5)) + ",l" + std::to_string(Word32(c, 6));
        break;
      case SDD_XITEM_PICTURE_DATA:
        s.bytes.insert(s.bytes.end(), c.data.begin(), c.data.end());
        // The length the call states has to match the bytes it carries, checked for each chunk
        // because the joined bytes would hide a wrong count.
        EXPECT_EQ(c.data.size(), c.a[1]);
        ++s.chunks;
        s.largestChunk = std::max(s.largestChunk, c.data.size());
        break;
      case SDD_XITEM_PICTURE_END:
        s.end = std::to_string(w(0)) + "," + std::to_string(w(1));
        break;
      case SDD_XITEM_WARNING:
        // Word 1, the stream position, is left out: it would shift with the deck's layout and tie
        // each expected string to it.
        s.warnings += "{W" + std::to_string(w(0)) + ":" + std::to_string(w(2)) + "}";
        break;
      default:
        break;
    }
  }
  return s;
}

// The filler depends on the index alone (0, 13, 26, ...), so a case can build its stored picture
// and its expected bytes separately and still get equal ones.
Bytes Padded(const Bytes &b, size_t extra) {
  Bytes out = b;
  for (size_t i = 0; i < extra; ++i) out.push_back(static_cast<uint8_t>(i * 13));
  return out;
}

// Overwrites the big-endian width at byte 16 and height at byte 20 of the sample, high byte first:
// a height of 2 becomes 0, 0, 0, 2.
Bytes PngOfSize(uint32_t width, uint32_t height) {
  Bytes b = SamplePng();
  for (int i = 0; i < 4; ++i) {
    b[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    b[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  return b;
}

// The letter matters to the expected warnings: 'Q' is 0x51, and four of them read as one word give
// 0x51515151 = 1364283729, the value in {W23:1364283729}.
Bytes Junk(size_t n) {
  Bytes b(n, 'Q');
  return b;
}

struct Case {
  const char *name;
  uint16_t kind;
  // A function rather than a ready value, so the records are built when the test runs and not
  // while the table is initialised.
  std::function<Bytes()> records;  // the object's own records
  const char *records_;            // Seen::records
  const char *picture;             // Seen::picture ("" none)
  std::function<Bytes()> bytes;    // the bytes the data items bring
  // Bytes sent, then 1 for a whole picture or 0 for a cut one. It stays empty when no picture is
  // announced.
  const char *end;
  // Compared whole, so an additional warning fails the case too. The number behind the colon
  // depends on the kind: for 22 it is the count of missing bytes (5000 stated - 81 held = 4919),
  // for 25 the refused size (70 << 20 = 73400320), for 21 the object's kind.
  const char *warnings;
  // Stays last with a default, so that only the cases about a particular record version have to
  // name one.
  uint16_t version = 16;
};

GraphicRecord Graphic(Bytes picture, const std::string &file = "logo",
                      const std::string &filter = "F") {
  GraphicRecord g;
  g.picture = std::move(picture);
  g.fileName = file;
  g.filterName = filter;
  return g;
}

// Sizes follow from the samples: the padded PNG is 81 + 10000 = 10081 bytes. Bitmaps are padded
// too, yet 78 and 89 bytes are expected, because their headers tell where they end and the filler
// must not be sent. A link's stated size is announced even when it is wrong, and the end item then
// tells what really came.
const Case kCases[] = {
    {"png through its native link", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkPng, SamplePng()), "logo.png", "PNG")); },
     "G1 logo.png/PNG", "1,0,81,3x2,f3,l4", [] { return SamplePng(); }, "81,1", ""},
    {"jpeg through its native link", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkJpeg, SampleJpeg()))); }, "G1 logo/F",
     "2,0,646,8x4,f3,l3", [] { return SampleJpeg(); }, "646,1", ""},
    {"gif through its native link", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkGif, SampleGif()))); }, "G1 logo/F",
     "3,0,63,4x2,f3,l2", [] { return SampleGif(); }, "63,1", ""},
    {"a bitmap as stored, its size from its headers", 22,
     [] { return GraphicRecords(Graphic(Padded(SampleBitmap(), 7))); }, "G1 logo/F",
     "4,0,78,3x2,f1,l-1", [] { return SampleBitmap(); }, "78,1", ""},
    {"a link's type alone tells no format", 22,
     [] { return GraphicRecords(Graphic(NativeLink(7, Junk(40)))); }, "G1 logo/F",
     "0,0,40,0x0,f2,l7", [] { return Junk(40); }, "40,1", "{W23:1364283729}"},
    {"a bitmap with zlib-coded pixels, its size from its headers", 22,
     [] { return GraphicRecords(Graphic(Padded(SampleZlibBitmap(), 5))); }, "G1 logo/F",
     "4,1,89,0x0,f0,l-1", [] { return SampleZlibBitmap(); }, "89,1", ""},
    {"the suite's own metafile in its container", 22,
     [] {
       Bytes m = {'V', 'C', 'L', 'M', 'T', 'F', 1, 0};
       return GraphicRecords(Graphic(Padded(m, 30)));
     },
     "G1 logo/F", "7,2,38,0x0,f0,l-1",
     [] {
       return Padded(Bytes{'V', 'C', 'L', 'M', 'T', 'F', 1, 0}, 30);
     },
     "38,1", ""},
    {"a picture of many chunks", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkPng, Padded(SamplePng(), 10000)))); },
     "G1 logo/F", "1,0,10081,3x2,f3,l4", [] { return Padded(SamplePng(), 10000); }, "10081,1", ""},
    {"an unknown format: its bytes with a warning", 22,
     [] { return GraphicRecords(Graphic(Junk(20))); }, "G1 logo/F", "0,0,20,0x0,f0,l-1",
     [] { return Junk(20); }, "20,1", "{W23:1364283729}"},
    {"a link whose size lies: what the record holds", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkPng, SamplePng(), 5000))); }, "G1 logo/F",
     "1,0,5000,3x2,f3,l4", [] { return SamplePng(); }, "81,0", "{W22:4919}"},
    {"a header whose dimensions lie", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkPng, PngOfSize(0, 2)))); }, "G1 logo/F",
     "1,0,81,0x0,f2,l4", [] { return PngOfSize(0, 2); }, "81,1", "{W24:1}"},
    {"a picture larger than the filter passes on", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkPng, SamplePng(), 70u << 20))); },
     "G1 logo/F", "", [] { return Bytes{}; }, "", "{W25:73400320}"},
    {"a picture record longer than its object", 22,
     [] {
       // The length claims more than the object holds, so nothing of the graphic is reported, not
       // even its names, and warning 21 takes their place.
       GraphicRecord g = Graphic(NativeLink(kLinkPng, SamplePng()));
       g.pictureRecordLength = 100000;
       return GraphicRecords(g);
     },
     "", "", [] { return Bytes{}; }, "", "{W21:22}"},
    {"a linked, mirrored graphic without a stored picture", 22,
     [] {
       // Linked and mirrored are flags 2 and 4, which gives G6. Flag 1, a stored picture, is
       // absent, so neither a picture item nor an end item follows.
       GraphicRecord g;
       g.linked = true;
       g.mirrored = true;
       g.fileName = "file:///home/pics/logo.png";
       return GraphicRecords(g);
     },
     "G6 file:///home/pics/logo.png/", "", [] { return Bytes{}; }, "", ""},
    {"a graphic record of a version before 11", 22,
     [] { return GraphicRecords(Graphic(NativeLink(kLinkPng, SamplePng()))); }, "", "",
     [] { return Bytes{}; }, "", "{W21:22}", 10},
    {"an embedded object without a replacement", 23,
     [] {
       // Having no replacement picture is an ordinary state: the object's record still comes, with
       // flags 0, and no warning is raised.
       return EmbeddedRecords({"", "", false, std::nullopt, true});
     },
     "O0 /", "", [] { return Bytes{}; }, "", ""},
    {"an embedded object's bitmap behind its length word", 23,
     [] {
       // Flag 1 comes from the third field and flag 2 from the stored picture, together O3. The
       // last field puts a length word in front of the picture.
       return EmbeddedRecords({"Object 1", "StarChart", true, SampleBitmap(), true});
     },
     "O3 Object 1/StarChart", "4,0,78,3x2,f1,l-1", [] { return SampleBitmap(); }, "78,1", "", 12},
    {"an embedded object's native link up to its record's end", 23,
     [] {
       // With no length word the picture's extent is bounded by the end of the record, and the
       // link in it states the GIF's size.
       return EmbeddedRecords({"", "", false, NativeLink(kLinkGif, SampleGif()), false});
     },
     "O2 /", "3,0,63,4x2,f3,l2", [] { return SampleGif(); }, "63,1", ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// One page with the tested object between two text boxes. With withPicture false the page is the
// same except for that object, which gives the baseline for comparing plain output.
Bytes Deck(const Case &c, bool withPicture) {
  DrawingBuilder d;
  d.masterPage(28000, 21000).end();
  d.page(1).object({1000, 1000, 9000, 3000}).text({"Before"});
  if (withPicture) {
    Object o = Object::Box({2000, 4000, 12000, 9000}, c.kind);
    o.recordVersion = c.version;
    o.kindRecords = c.records();
    d.object(o);
  }
  // Shows that the walk picked up again at the right place: a wrong skip over the middle object
  // would lose or garble this text.
  d.object({1000, 10000, 9000, 12000}).text({"After"});
  d.end();
  return d.finish();
}

// Runs one section of the document through a fresh harness and returns each call as a line of
// text, so two runs can be compared as vectors. The two pointers are optional and filled only when
// given.
std::vector<std::string> Calls(const Bytes &draw, bool extended, Seen *seen = nullptr,
                               std::string *outline = nullptr) {
  StyleSheetBuilder s;
  s.fieldArray({});
  DrawHarness h(Document{draw, s.finish()});
  // Set before section(), so that the whole run is made in one output mode.
  h.proc->doc.ext.on = extended;
  h.section();
  h.read();
  EXPECT_EQ(h.rec.protocolErrors, 0);
  std::vector<std::string> lines;
  for (const Call &call : h.rec.calls) lines.push_back(call.str());
  if (seen != nullptr) *seen = Look(h.rec);
  if (outline != nullptr) *outline = extended ? ExtendedOutline(h.rec) : Outline(h.rec);
  return lines;
}

class Pictures : public testing::TestWithParam<Case> {};

TEST_P(Pictures, HiddenPlainlyReadInExtendedOutput) {
  const Case &c = GetParam();
  const Bytes with = Deck(c, true);
  // plainly the object changes no call
  EXPECT_EQ(Calls(with, false), Calls(Deck(c, false), false));
  // The second run is in extended output, where the same bytes have to bring the object's records.
  Seen s;
  std::string outline;
  Calls(with, true, &s, &outline);
  // The two text boxes and the tested object. The count holds for unreadable records as well,
  // since the frame is opened whatever the object's own records hold.
  EXPECT_EQ(s.frames, 3u);
  EXPECT_EQ(s.records, c.records_);
  EXPECT_EQ(s.picture, c.picture);
  EXPECT_EQ(s.bytes, c.bytes());
  EXPECT_EQ(s.end, c.end);
  EXPECT_EQ(s.warnings, c.warnings);
  EXPECT_LE(s.largestChunk, SDD_XPICTURE_CHUNK_BYTES);
  // Meant for the 10081-byte case. A case with a longer picture could need another count here.
  if (s.bytes.size() > SDD_XPICTURE_CHUNK_BYTES) {
    EXPECT_EQ(s.chunks, 3u);
  }
  // the text behind the object is read as before
  EXPECT_NE(outline.find("(16 d0 p0:1)After|]"), std::string::npos) << outline;
}

INSTANTIATE_TEST_SUITE_P(Documents, Pictures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                           std::string n;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and they must be unique, so two case names must not differ in
                           // punctuation alone. The cast is needed because isalnum is undefined
                           // for negative char values.
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

// What a picture is comes from its own first bytes: the metafile kinds by
// their signatures, and near misses of them stay unknown with warning 23.
Bytes Pict(int version, int16_t top, int16_t left, int16_t bottom, int16_t right,
           size_t fileHeader = 0) {
  ByteWriter w;
  // A header of 512 zero bytes is expected to be looked behind, one of 256 is not, so the size has
  // to match exactly.
  w.zeros(fileHeader);
  w.u8(0).u8(0x40);  // the size word, not trusted
  // The frame is written high byte first: 200 becomes 0x00, 0xC8. The casts through unsigned types
  // keep the shift well defined for negative coordinates.
  for (const int16_t v : {top, left, bottom, right})
    w.u8(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)).u8(static_cast<uint8_t>(v));
  // The version marker follows the two size bytes and the eight frame bytes, at offset 10 behind
  // any file header.
  if (version == 2)
    w.bytes(Bytes{0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE});
  else
    w.bytes(Bytes{0x11, 0x01, 0x01, 0x00, 0x0A});
  return Padded(w.take(), 24);
}

// The field length stands first, high byte first, and counts the eight-byte introducer itself, so
// a length of 4 cannot be right while 0x20 fits into the 40 bytes built here.
Bytes Met(uint16_t length, uint8_t type) {
  return Padded(Bytes{static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length), 0xD3, type,
                      0xA8, 0x00, 0x00, 0x00},
                32);
}

// The signature at byte 40 is set for every type, so Emf(2) differs from a real header in its
// record type alone. Sample and filler make 44 + 44 = 88 bytes, the size the header states.
Bytes Emf(uint32_t type) {
  Bytes b(44, 0);
  b[0] = static_cast<uint8_t>(type);
  b[4] = 88;  // the header record's size
  std::memcpy(b.data() + 40, " EMF", 4);
  return Padded(b, 44);
}

struct FormatCase {
  const char *name;
  std::function<Bytes()> bytes;
  uint32_t format;
};

// The unknown entries each change one thing in an accepted form: the field's id or length, a frame
// with top and bottom both 50, the header's size, or the record type. This pins down which checks
// the detection has to make.
const FormatCase kFormats[] = {
    {"OS/2 metafile", [] { return Met(0x20, 0xA8); }, SDD_XPICTURE_MET},
    {"OS/2 field of another id", [] { return Met(0x20, 0xA9); }, SDD_XPICTURE_UNKNOWN},
    {"OS/2 field shorter than its introducer", [] { return Met(4, 0xA8); }, SDD_XPICTURE_UNKNOWN},
    {"Mac picture version 2", [] { return Pict(2, 0, 0, 100, 200); }, SDD_XPICTURE_PICT},
    {"Mac picture version 2 behind its file header", [] { return Pict(2, 0, 0, 100, 200, 512); },
     SDD_XPICTURE_PICT},
    {"Mac picture version 1", [] { return Pict(1, 10, 10, 50, 80); }, SDD_XPICTURE_PICT},
    {"Mac picture version 1 behind its file header", [] { return Pict(1, 10, 10, 50, 80, 512); },
     SDD_XPICTURE_PICT},
    {"version 1 bytes over an empty frame", [] { return Pict(1, 50, 10, 50, 80); },
     SDD_XPICTURE_UNKNOWN},
    {"a Mac picture behind a header of another size", [] { return Pict(2, 0, 0, 100, 200, 256); },
     SDD_XPICTURE_UNKNOWN},
    {"enhanced metafile", [] { return Emf(1); }, SDD_XPICTURE_EMF},
    {"enhanced metafile signature behind another record", [] { return Emf(2); },
     SDD_XPICTURE_UNKNOWN},
    {"placeable Windows metafile",
     [] {
       return Padded(Bytes{0xD7, 0xCD, 0xC6, 0x9A}, 40);
     },
     SDD_XPICTURE_WMF},
    {"Windows metafile in memory",
     [] {
       return Padded(Bytes{0x01, 0x00, 0x09, 0x00}, 40);
     },
     SDD_XPICTURE_WMF},
    {"TIFF",
     [] {
       return Padded(Bytes{'M', 'M', 0, '*'}, 40);
     },
     SDD_XPICTURE_TIFF},
    {"EPS",
     [] {
       return Padded(Bytes{'%', '!', 'P', 'S'}, 40);
     },
     SDD_XPICTURE_EPS},
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class Formats : public testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ToldByTheirFirstBytes) {
  const FormatCase &c = GetParam();
  const Bytes bytes = c.bytes();
  // Deck() reads only the kind, the version and the records, so the expectation members can stay
  // null here.
  Case deck{};
  deck.kind = 22;
  deck.records = [&] { return GraphicRecords(Graphic(bytes)); };
  Seen s;
  Calls(Deck(deck, true), true, &s);
  // The format is the text before the first comma. If no picture item came, the string is empty
  // and the comparison fails.
  EXPECT_EQ(s.picture.substr(0, s.picture.find(',')), std::to_string(c.format));
  EXPECT_EQ(s.bytes, bytes);
  // Checked in both directions: an unknown format must warn and a known one must not. Other
  // warnings are allowed, as the made-up bodies carry little beyond a signature.
  EXPECT_EQ(s.warnings.find("{W23:") != std::string::npos, c.format == SDD_XPICTURE_UNKNOWN)
      << s.warnings;
}

INSTANTIATE_TEST_SUITE_P(Bytes, Formats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                           std::string n;
                           for (const char *p = info.param.name; *p != '\0'; ++p)
                             n.push_back(std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                           return n;
                         });

// A picture cut by the end of the drawing stream: the bytes there are sent
// (the names behind them are lost) and the end record says the picture is
// not whole.
TEST(PictureCut, AtTheStreamsEnd) {
  DrawingBuilder d;
  d.masterPage(28000, 21000).end();
  Object o = Object::Box({2000, 4000, 12000, 9000}, 22);
  o.kindRecords = GraphicRecords(Graphic(NativeLink(kLinkPng, Padded(SamplePng(), 6000))));
  d.page(1).object(o).end();
  Bytes draw = d.finish();
  // cut inside the picture's bytes
  const size_t at =
      std::search(draw.begin(), draw.end(), SamplePng().begin(), SamplePng().begin() + 8) -
      draw.begin();
  ASSERT_LT(at, draw.size());
  // Keeps 5000 of the picture's 81 + 6000 = 6081 bytes, so 1081 are missing, the number expected
  // in warning 22.
  draw.resize(at + 5000);
  Seen s;
  std::string outline;
  Calls(draw, true, &s, &outline);
  SCOPED_TRACE(outline);
  // The stored-picture flag is still reported, but both names are empty because they stand behind
  // the picture.
  EXPECT_EQ(s.records, "G1 /");
  // The size is the one the link states, not what is left of it, and the dimensions come from the
  // PNG header, which lies before the cut.
  EXPECT_EQ(s.picture, "1,0,6081,3x2,f3,l4");
  EXPECT_EQ(s.bytes, Bytes(draw.begin() + static_cast<std::ptrdiff_t>(at), draw.end()));
  EXPECT_EQ(s.end, "5000,0");
  // Searched for rather than compared whole, so other warnings about the cut stream do not matter
  // here.
  EXPECT_NE(s.warnings.find("{W22:1081}"), std::string::npos) << s.warnings;
}

// The crop comes from the graphic item set the record names, resolved as
// the object's other attributes are.
TEST(PictureCrop, FromTheGraphicItemSet) {
  StylePoolBuilder p;
  ByteWriter crop;
  crop.u32(100).u32(200).u32(300).u32(400);  // top, left, right, bottom
  // The item goes into the pool first, because the set refers to it by the number returned here,
  // and the graphic record then names the set.
  const uint16_t item = p.item(1238, crop.take(), 1);
  const uint16_t set = p.set(1243, {{1238, item}});
  p.style("Standard", "", 2, {});
  DrawingBuilder d;
  d.masterPage(28000, 21000).end();
  Object o = Object::Box({2000, 4000, 12000, 9000}, 22);
  o.attributes = ObjectAttributes{{kNone, kNone, kNone, kNone, kNone, kNone}, "Standard", 2};
  GraphicRecord g = Graphic(NativeLink(kLinkPng, SamplePng()));
  g.graphicSet = set;
  o.kindRecords = GraphicRecords(g);
  d.page(1).object(o).end();
  DrawHarness h(d.finish(), p.finish());
  // Reads the attributes before the section, so that the set's number can be resolved when the
  // walk reaches the object.
  h.attributes();
  h.section();
  h.read();
  // Stops here if the pool could not be used, which would otherwise show up as a puzzling missing
  // crop below.
  ASSERT_TRUE(h.proc->doc.attributes.usable);
  const Seen s = Look(h.rec);
  // G9 is 1 for the stored picture plus 8 for the crop. The item stores top 100 before left 200,
  // while the output gives left first, hence 200,100.
  EXPECT_EQ(s.records, "G9 logo/F crop 200,100,300,400");
  EXPECT_EQ(s.bytes, SamplePng());
}

}  // namespace
