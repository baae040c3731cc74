// SPDX-License-Identifier: Apache-2.0
// The collector: turns the filter's output-routine calls into a Document
// (sections, frames, paragraphs, properties, versions, the trace).
#include <sddconv/charset.h>
#include <sddconv/collection.h>
#include <sddconv/collector.h>
#include <sddconv/document.h>
#include <sddconv/render_parts.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#include "attribute_items.h"
#include "routes.h"
#include "section_text.h"

namespace sddhost {
namespace {

// The collector that receives this thread's calls: the routines the filter
// calls are plain C functions with no room for a pointer of the host's.
thread_local Collector *tCurrent = nullptr;

// Rank of a version block within its entry; the filter sends them in this
// order, each only when it has content.
int VersionRank(uint32_t id) {
  switch (id) {
    case SDD_PROP_VERSION_STRING1:
      return 0;
    case SDD_PROP_VERSION_STRING2:
      return 1;
    case SDD_PROP_VERSION_DATE:
      return 2;
    default:
      return -1;
  }
}

// Descriptor values of pages: from 2 on their objects are not shown plainly;
// 2 is the notes pages' value.
constexpr uint32_t kFirstHiddenPageValue = 2;
constexpr uint32_t kNotesPageValue = 2;

// Master page numbers remembered per document, to tell a page drawn on
// master pages the document holds (a hostile one may announce any number).
constexpr size_t kMaxMastersMet = 4096;

// Paragraphs a frame has room for when its first one is kept.
constexpr size_t kFirstParagraphs = 4;

// Room kept from handed-out sections for the next (Collector::recycle): a
// few sections' frame lists, and paragraph lists and strings for a section
// of many frames; a string larger than a paragraph usually is goes back to
// the heap.
constexpr size_t kMaxSpareFrameLists = 8;
constexpr size_t kMaxSpareParagraphLists = 2048;
constexpr size_t kMaxSpareParagraphs = 8192;
constexpr size_t kMaxSpareParagraphBytes = 1024;

// Every byte below 0x80 and none a line break.
bool AsciiLine(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  constexpr uint64_t kBreaks = kOnes * '\n';
  uint64_t seen = 0;  // the high bit of a byte above 0x7F, or of one that was '\n'
  auto look = [&](const char *at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    const uint64_t x = w ^ kBreaks;  // a line break is a zero byte here
    seen |= w | ((x - kOnes) & ~x);
  };
  if (s.size() < 8) {
    for (const char c : s) seen |= c == '\n' ? 0x80u : static_cast<unsigned char>(c);
  } else {
    for (size_t i = 0; i + 8 <= s.size(); i += 8) look(s.data() + i);
    look(s.data() + s.size() - 8);  // the last bytes, some looked at again
  }
  return (seen & kHigh) == 0;
}

uint32_t Word(const void *data, size_t index) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t *>(data) + 4 * index, sizeof v);
  return v;
}

}  // namespace

std::string FieldFileName(std::string_view path) {
  if (path == "-") return std::string();  // standard input has no name
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // the name goes through the document's character set with the text, so
  // only one it reads the same in is given
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      return std::string();
  return std::string(name);
}

namespace {

void ConvertFrames(Utf8Converter &conv, std::vector<Frame> &frames) {
  for (Frame &f : frames) {
    for (std::string &para : f.paragraphs) conv.convertInPlace(para);
    ConvertStyles(conv, f);
    if (f.picture) {
      conv.convertInPlace(f.picture->fileName);
      conv.convertInPlace(f.picture->filterName);
      conv.convertInPlace(f.picture->persistName);
      conv.convertInPlace(f.picture->programName);
    }
  }
}

uint32_t Le32At(const std::vector<uint8_t> &b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutLe32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap whose colours and pixels the document keeps zlib-coded: the file
// and information headers (the compression word 0x01004453), u32 coded size,
// u32 plain size, u32 the pixels' own compression, the coded bytes. Rebuilt
// as a plain bitmap file: the headers with that compression and the plain
// bytes behind them. Nothing when it does not inflate to its plain size.
std::optional<std::vector<uint8_t>> InflateBitmap(const std::vector<uint8_t> &stored,
                                                  size_t maxBytes) {
  constexpr size_t kFileHeader = 14, kWords = 12;
  if (stored.size() < kFileHeader + 40 + kWords) return std::nullopt;
  const size_t header = Le32At(stored, kFileHeader);
  if (header < 40 || header > stored.size() - kFileHeader - kWords) return std::nullopt;
  const size_t wordsAt = kFileHeader + header;
  const size_t coded = Le32At(stored, wordsAt), plain = Le32At(stored, wordsAt + 4);
  const uint32_t compression = Le32At(stored, wordsAt + 8);
  const size_t codedAt = wordsAt + kWords;
  if (coded > stored.size() - codedAt || plain == 0 || plain > maxBytes - codedAt)
    return std::nullopt;
  std::vector<uint8_t> out(kFileHeader + header + plain);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef *>(stored.data() + codedAt);
  z.avail_in = static_cast<uInt>(coded);
  z.next_out = out.data() + kFileHeader + header;
  z.avail_out = static_cast<uInt>(plain);
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.total_out == plain;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  std::copy(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(kFileHeader + header),
            out.begin());
  // the colour table, which the plain bytes begin with, ends where the
  // pixels start
  const uint32_t bits =
      static_cast<uint32_t>(stored[kFileHeader + 14] | stored[kFileHeader + 15] << 8);
  const uint32_t used = Le32At(stored, kFileHeader + 32);
  const size_t colours = bits > 8 ? 0 : (used > 0 && used < (1u << bits) ? used : 1u << bits);
  if (colours * 4 > plain) return std::nullopt;
  PutLe32(out, 2, static_cast<uint32_t>(out.size()));
  PutLe32(out, 10, static_cast<uint32_t>(kFileHeader + header + colours * 4));
  PutLe32(out, kFileHeader + 16, compression);
  PutLe32(out, kFileHeader + 20, static_cast<uint32_t>(plain - colours * 4));
  return out;
}

// A word's four bytes in stream order, as hexadecimal.
std::string HexWord(uint32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                        static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  return HexBytes(std::string_view(reinterpret_cast<const char *>(b), sizeof b));
}

// Plain words for a warning the filter sent.
// A record tag as its four characters in stream order, or in hexadecimal
// when one of them is not printable.
std::string TagName(uint32_t tag) {
  std::string out;
  for (int i = 0; i < 4; ++i) {
    const auto c = static_cast<unsigned char>(tag >> (8 * i));
    if (c < 0x20 || c > 0x7E) return HexWord(tag);
    out.push_back(static_cast<char>(c));
  }
  return "\"" + out + "\"";
}

std::string DescribeWarning(const SddXWarning &w) {
  const std::string at = " (drawing stream, byte " + std::to_string(w.position) + ")";
  switch (w.code) {
    case SDD_XWARN_GROUP_MEMBERS_NOT_FOUND:
      return "a group whose members were not found; they are left out" + at;
    case SDD_XWARN_TEXT_CUT:
      return "a paragraph's text is cut at its record's end, " + std::to_string(w.detail) +
             " bytes left out" + at;
    case SDD_XWARN_FIELD_NOT_FOUND:
      return "field " + std::to_string(w.detail) + " of a paragraph was not found" + at;
    case SDD_XWARN_PAGE_KIND_UNKNOWN:
      return "a page whose kind could not be read" + at;
    case SDD_XWARN_STREAM_ENDS_EARLY:
      return "the drawing stream ends before the model end its header names (byte " +
             std::to_string(w.detail) + "); the rest is missing" + at;
    case SDD_XWARN_WALK_WENT_BACK:
      return "a record whose size points back (to byte " + std::to_string(w.detail) +
             "); the rest is left out" + at;
    case SDD_XWARN_RECORD_UNDERSIZED:
      return "a record smaller than its own header (size " + std::to_string(w.detail) +
             "); the rest is left out" + at;
    case SDD_XWARN_PAGE_UNREADABLE:
      return "a page whose header cannot be read; the rest is left out" + at;
    case SDD_XWARN_RECORD_PAST_PARENT:
      return "a record that runs past the end of its page or of the model (byte " +
             std::to_string(w.detail) + ")" + at;
    case SDD_XWARN_GEOMETRY_UNREAD:
      return "the geometry of an object of kind " + std::to_string(w.detail) +
             " could not be read; its rectangle stands for it" + at;
    case SDD_XWARN_INFO_CUT:
      return "the document-info stream is empty or cut short; the document's properties are left "
             "out";
    case SDD_XWARN_POOL_UNREADABLE:
      return "the style sheets' item pools could not be read from byte " +
             std::to_string(w.detail) + " of \"SfxStyleSheets\" on; attributes are left out" + at;
    case SDD_XWARN_STYLE_NOT_FOUND:
      return "an object names a style sheet the document does not hold" + at;
    case SDD_XWARN_ATTRIBUTES_CAPPED:
      return "the attribute tables of the filter are full (table " + std::to_string(w.detail) +
             "); some attributes are left out" + at;
    case SDD_XWARN_RUNS_CUT:
      return "a paragraph has more attribute runs than the filter reads, " +
             std::to_string(w.detail) + " left out" + at;
    case SDD_XWARN_PICTURE_UNREAD:
      return "the picture of an object of kind " + std::to_string(w.detail) +
             " could not be read; it is left out" + at;
    case SDD_XWARN_PICTURE_CUT:
      return "a picture is cut short, " + std::to_string(w.detail) +
             " of its stored bytes are missing" + at;
    case SDD_XWARN_PICTURE_FORMAT:
      return "a picture of unknown format (first bytes " + HexWord(w.detail) + ")" + at;
    case SDD_XWARN_PICTURE_DIMENSIONS:
      return "a picture whose header gives no believable width and height" + at;
    case SDD_XWARN_PICTURE_TOO_LARGE:
      return "a picture of " + std::to_string(w.detail) +
             " bytes, larger than the filter passes on, is left out" + at;
    case SDD_XWARN_OBJECT_NOT_DRAWN:
      return "an object of kind " + std::to_string(w.detail) +
             " is not drawn; its rectangle stands for it" + at;
    case SDD_XWARN_OBJECT_OTHER_INVENTOR:
      return "an object of another program (" + TagName(w.detail) +
             ": a form control, a 3D scene or the like) is left out" + at;
    case SDD_XWARN_LIMIT:
      return "a limit of the filter was reached (limit " + std::to_string(w.detail) +
             "); the rest is left out" + at;
    default:
      return "warning " + std::to_string(w.code) + " of the filter" + at;
  }
}

}  // namespace

void ConvertSection(Utf8Converter &conv, Section &s) {
  ConvertFrames(conv, s.frames);
  ConvertFrames(conv, s.notes);
  ConvertFrames(conv, s.handout);
}

PageSize Section::shownPage() const {
  if (pageSize) return *pageSize;
  const int64_t w = static_cast<int64_t>(page.right) - page.left;
  const int64_t h = static_cast<int64_t>(page.bottom) - page.top;
  PageSize p;
  p.width = static_cast<int32_t>(w < 0 ? -w : w);
  p.height = static_cast<int32_t>(h < 0 ? -h : h);
  p.landscape = p.width > p.height;
  return p;
}

std::vector<uint32_t> MasterUse::hiddenLayers() const {
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < 256; ++i)
    if (!shows(i)) out.push_back(i);
  return out;
}

bool Section::shows(const Frame &f) const {
  if (!f.master || masters.empty() || !f.masterPage) return true;
  bool named = false;
  for (const MasterUse &m : masters) {
    if (m.masterPage == *f.masterPage) return !f.layer || m.shows(*f.layer);
    named = named || m.met;
  }
  // a master page this page is not drawn on, unless the page's own are
  // none the document holds
  return !named;
}

Document DocumentHead(const Document &doc, std::string path) {
  Document h;
  h.path = std::move(path);
  h.typeName = doc.typeName;
  h.documentClass = doc.documentClass;
  h.encoding = doc.encoding;
  h.properties = doc.properties;
  h.versions = doc.versions;
  h.extended = doc.extended;
  h.convertHeadText();
  return h;
}

void CatchUpPictures(Document &head, const Document &doc) {
  if (head.pictures.size() < doc.pictures.size())
    head.pictures.insert(head.pictures.end(),
                         doc.pictures.begin() + static_cast<std::ptrdiff_t>(head.pictures.size()),
                         doc.pictures.end());
}

void Document::convertHeadText() {
  Utf8Converter conv(encoding.name);
  documentClass.userType = conv.convert(documentClass.userType);
  documentClass.formatName = conv.convert(documentClass.formatName);
  for (Property &p : properties) {
    p.value = conv.convert(p.value);
    p.name = conv.convert(p.name);
  }
  for (Version &v : versions) {
    v.first = conv.convert(v.first);
    v.second = conv.convert(v.second);
  }
}

void Document::convertText() {
  convertHeadText();
  Utf8Converter conv(encoding.name);
  for (Section &s : sections) ConvertSection(conv, s);
}

Collector::Collector(Document &doc, bool trace, uint32_t user1, uint32_t user2, Limits limits)
    : doc_(doc),
      trace_(trace),
      user1_(user1),
      user2_(user2),
      route_(ClaimRoute(this)),
      limits_(limits),
      previous_(tCurrent) {
  tCurrent = this;
}

Collector::~Collector() {
  ReleaseRoute(route_);
  tCurrent = previous_;
}

Collector *Collector::current() { return tCurrent; }

bool Collector::checkUser(uint32_t user1, uint32_t user2) {
  lastUserOk_ = user1 == user1_ && user2 == user2_;
  if (!lastUserOk_) ++doc_.protocolErrors;
  return true;  // the call is still taken in; the trace shows the mistake
}

bool Collector::count() {
  if (++doc_.calls > limits_.maxCalls) overLimit_ = true;
  return !overLimit_;
}

TraceCall *Collector::recordCall(int routine, std::initializer_list<uint32_t> args) {
  if (!trace_ || doc_.trace.size() >= limits_.maxTrace) return nullptr;
  TraceCall &c = doc_.trace.emplace_back();
  c.routine = routine;
  size_t i = 0;
  for (uint32_t a : args)
    if (i < 4) c.args[i++] = a;
  c.userWordsOk = lastUserOk_;
  return &c;
}

void Collector::note(const char *entryPoint, int32_t status) {
  try {
    flushChars();
  } catch (...) {
    fail();  // out of memory: the host sees the read stopped
  }
  armChars();
  if (!trace_ || doc_.trace.size() >= limits_.maxTrace) return;
  TraceCall &c = doc_.trace.emplace_back();
  c.routine = 0;
  c.note = entryPoint;
  c.answer = status;
}

void Collector::recycle(std::vector<Section> &sections) {
  auto take = [&](std::vector<Frame> &list) {
    for (Frame &f : list) {
      for (std::string &p : f.paragraphs)
        if (spareParagraphs_.size() < kMaxSpareParagraphs &&
            p.capacity() <= kMaxSpareParagraphBytes)
          spareParagraphs_.push_back(std::move(p));
      if (f.paragraphs.capacity() != 0 && spareParagraphLists_.size() < kMaxSpareParagraphLists) {
        f.paragraphs.clear();
        spareParagraphLists_.push_back(std::move(f.paragraphs));
      }
    }
    if (list.capacity() != 0 && spareFrameLists_.size() < kMaxSpareFrameLists) {
      list.clear();
      spareFrameLists_.push_back(std::move(list));
    }
  };
  for (Section &s : sections) {
    take(s.frames);
    take(s.notes);
  }
  sections.clear();
  // The frame a handed-out section left open went with it: what a filter
  // sends for it before the next section begins has no frame to land in.
  inFrame_ = false;
  list_ = List::kFrames;
  picture_.reset();
  paragraph_.clear();
  paragraphStyle_.reset();
  runs_.clear();
}

void Collector::takeSpareLists(Section &s) {
  for (std::vector<Frame> *list : {&s.frames, &s.notes}) {
    if (spareFrameLists_.empty()) return;
    list->swap(spareFrameLists_.back());
    spareFrameLists_.pop_back();
  }
}

Section &Collector::section() {
  if (doc_.sections.empty()) {
    takeSpareLists(doc_.sections.emplace_back());
    ++sectionNumber_;
    textOpen_ = true;
  }
  return doc_.sections.back();
}

std::vector<Frame> &Collector::frames() {
  Section &s = section();
  switch (list_) {
    case List::kNotes:
      return s.notes;
    case List::kHandout:
      return s.handout;
    case List::kFrames:
      break;
  }
  return s.frames;
}

void Collector::endParagraph() {
  if (!inFrame_) return;
  if (textConv_ != nullptr) {
    textParagraph();
    paragraph_.clear();
    paragraphStyle_.reset();
    runs_.clear();
    return;
  }
  Frame &f = frames().back();
  if (paragraphStyle_ || !runs_.empty()) {
    // styles stay one per paragraph, once any paragraph of the frame has one
    f.styles.resize(f.paragraphs.size());
    ParagraphStyle &p = f.styles.emplace_back(paragraphStyle_.value_or(ParagraphStyle{}));
    p.runs = std::move(runs_);
  } else if (!f.styles.empty()) {
    f.styles.emplace_back();
  }
  // most frames hold a few paragraphs: room for them at once rather than
  // growing one at a time, taken back from an earlier section if it can be
  if (f.paragraphs.capacity() == 0) {
    if (!spareParagraphLists_.empty()) {
      f.paragraphs.swap(spareParagraphLists_.back());
      spareParagraphLists_.pop_back();
    } else {
      f.paragraphs.reserve(kFirstParagraphs);
    }
  }
  // a copy (into a string taken back, or of its size): paragraph_ keeps its
  // room for the next one
  if (!spareParagraphs_.empty()) {
    f.paragraphs.push_back(std::move(spareParagraphs_.back()));
    spareParagraphs_.pop_back();
    f.paragraphs.back().assign(paragraph_);
  } else {
    f.paragraphs.push_back(paragraph_);
  }
  paragraph_.clear();
  paragraphStyle_.reset();
  runs_.clear();
}

void Collector::textParagraph() {
  // the frame's blank line goes in front of its first paragraph; the frame
  // takes it back when it shows no text here after all
  if (textParas_++ == 0) {
    textFrameAt_ = slide_.size();
    if (slideHas_) slide_ += '\n';
  }
  // Most paragraphs are ASCII on one line: one look at their bytes, eight
  // at a time, tells that they go in as they are.
  if (textAscii_ && AsciiLine(paragraph_)) return AppendTextLine(paragraph_, slide_);
  textConv_->convertInPlace(paragraph_);
  AppendTextParagraph(paragraph_, slide_);
}

void Collector::endTextFrame() {
  if (!textFrame_) return;
  textFrame_ = false;
  std::vector<Frame> &list = frames();
  if (list.empty()) return;  // (the open frame is its list's last)
  if (textParas_ > 0) {
    const bool prompt = list.back().isPrompt();
    if (!prompt && list_ == List::kFrames) {
      slideHas_ = true;
    } else {
      // a prompt, or a frame of the notes or handout page: its text leaves
      // the slide's, and a note's goes behind the notes before it
      if (!prompt && list_ == List::kNotes && textNotes_) {
        if (notesHas_) notes_ += '\n';
        notes_.append(slide_, textFrameAt_ + (slideHas_ ? 1 : 0));
        notesHas_ = true;
      }
      slide_.resize(textFrameAt_);
    }
  }
  textParas_ = 0;
  list.pop_back();
}

void Collector::endTextSection() {
  endTextFrame();
  if (textNotes_ && notesHas_) {
    if (slideHas_) slide_ += '\n';
    slide_ += kNotesMarker;
    slide_ += '\n';
    slide_ += notes_;
  }
  // the ended text takes a kept string's place and slide_ its room
  if (textsDone_ == texts_.size()) texts_.emplace_back();
  texts_[textsDone_++].swap(slide_);
  slide_.clear();
  notes_.clear();
  slideHas_ = notesHas_ = false;
  textOpen_ = false;
}

void Collector::onAttributeItem(uint32_t id, uint32_t size, const void *data) {
  if (!inFrame_) return;
  doc_.extended = true;
  if (id == SDD_XITEM_PARAGRAPH_STYLE) {
    ParagraphStyle p;
    if (TakeParagraphStyle(data, size, p)) paragraphStyle_ = std::move(p);
    return;
  }
  if (id == SDD_XITEM_BULLET) {
    if (paragraphStyle_) TakeBullet(data, size, *paragraphStyle_);
    return;
  }
  if (id == SDD_XITEM_TEXT_STYLE) {
    TextStyle t;
    if (!TakeTextStyle(data, size, t)) return;
    // a look that changed before any text was set replaces the one before
    if (!runs_.empty() && runs_.back().text.empty())
      runs_.back().style = std::move(t);
    else
      runs_.push_back({std::string(), std::move(t)});
    return;
  }
  Frame &f = frames().back();
  if (!f.style) f.style.emplace();
  TakeObjectItem(id, data, size, *f.style);
}

void Collector::endExtendedBlock() {
  switch (blockId_) {
    case SDD_XPROP_USER_FIELD_NAME:
      userFieldName_ = std::move(blockText_);
      return;
    case SDD_XPROP_VERSION_AT:
      if (!doc_.versions.empty()) doc_.versions.back().stamp = std::move(blockText_);
      return;
    case SDD_XPROP_TEMPLATE_NAME:
    case SDD_XPROP_TEMPLATE_FILE:
      doc_.properties.push_back(Property{blockId_, std::move(blockText_)});
      return;
    case SDD_XPROP_TEMPLATE_AT:
      // behind the name and, when stored, the file name
      for (auto p = doc_.properties.rbegin();
           p != doc_.properties.rend() && p - doc_.properties.rbegin() < 2; ++p)
        if (p->id == SDD_XPROP_TEMPLATE_NAME) {
          p->stamp = std::move(blockText_);
          break;
        }
      return;
    default:
      break;
  }
  // the rest complete the plain block just before them
  static constexpr std::pair<uint32_t, uint32_t> kFollows[] = {
      {SDD_XPROP_CREATED_AT, SDD_PROP_CREATED_DATE},
      {SDD_XPROP_MODIFIED_AT, SDD_PROP_MODIFIED_DATE},
      {SDD_XPROP_PRINTED_AT, SDD_PROP_PRINTED_DATE},
      {SDD_XPROP_EDITING_DURATION, SDD_PROP_EDITING_TIME}};
  for (const auto &[extra, plain] : kFollows)
    if (blockId_ == extra && !doc_.properties.empty() && doc_.properties.back().id == plain)
      doc_.properties.back().stamp = std::move(blockText_);
}

void Collector::endBlock() {
  if (block_ == Block::kProperty && (blockId_ & 0xFF00u) == 0x5300u) {
    doc_.extended = true;
    endExtendedBlock();
  } else if (block_ == Block::kProperty) {
    const int rank = VersionRank(blockId_);
    if (rank < 0) {
      Property &p = doc_.properties.emplace_back(Property{blockId_, std::move(blockText_)});
      if (blockId_ == SDD_PROP_USER_FIELD) p.name = std::move(userFieldName_);
      userFieldName_.clear();
    } else {
      if (doc_.versions.empty() || rank <= versionRank_) doc_.versions.emplace_back();
      Version &v = doc_.versions.back();
      (rank == 0 ? v.first : rank == 1 ? v.second : v.date) = std::move(blockText_);
      versionRank_ = rank;
    }
  } else if (block_ == Block::kFormat) {
    ++doc_.formatBlocks;
  }
  block_ = Block::kNone;
  blockText_.clear();
}

void Collector::beginRead() { sectionEnded_ = false; }

void Collector::traceChar(uint32_t code) { recordCall(SDD_OUT_CHAR, {code}); }

void Collector::onChar(uint32_t code) {
  if (!count()) return;
  if (trace_) traceChar(code);
  if (code > 0xFF) return;  // not a byte: nothing to show
  const char ch = static_cast<char>(code);
  if (block_ == Block::kProperty) {
    blockText_.push_back(ch);
  } else if (block_ == Block::kNone && inFrame_) {
    paragraph_.push_back(ch);
    if (!runs_.empty()) runs_.back().text.push_back(ch);
  }
}

int32_t SlowCharRoutine(uint32_t code, uint32_t user1, uint32_t user2) noexcept {
  return TakeCall(user1, user2, [code](Collector &c) { return c.onChar(code), 0; });
}

void Collector::appendPending() {
  const size_t n = static_cast<size_t>(charAt_ - pending_);
  charAt_ = charEnd_ = pending_;
  doc_.calls += n;
  const std::string_view run(pending_, n);
  if (block_ == Block::kProperty) {
    blockText_.append(run);
    return;
  }
  paragraph_.append(run);
  if (!runs_.empty()) runs_.back().text.append(run);
}

void Collector::armChars() {
  charEnd_ = charAt_;
  if (trace_ || overLimit_) return;
  if (block_ != Block::kProperty && (block_ != Block::kNone || !inFrame_)) return;
  const uint64_t counted = doc_.calls + static_cast<uint64_t>(charAt_ - pending_);
  if (counted >= limits_.maxCalls) return;
  const size_t room = static_cast<size_t>(pending_ + kPendingChars - charAt_);
  charEnd_ = charAt_ + static_cast<size_t>(std::min<uint64_t>(room, limits_.maxCalls - counted));
}

void Collector::onSpecialChar(uint32_t code) {
  if (!count()) return;
  record(SDD_OUT_SPECIAL_CHAR, {code});
  if (block_ != Block::kNone || !inFrame_) return;
  const char ch = code == SDD_SPECIAL_TAB ? '\t' : code == SDD_XSPECIAL_LINE_BREAK ? '\n' : 0;
  if (ch == 0) return;
  paragraph_.push_back(ch);
  if (!runs_.empty()) runs_.back().text.push_back(ch);
}

int32_t Collector::onBreak(uint32_t kind) {
  const bool take = count();
  int32_t answer = kGoOn;
  if (!take) {
    answer = kStopRead;
  } else if (kind == SDD_BREAK_PARAGRAPH) {
    endParagraph();
  } else if (kind == SDD_BREAK_SECTION) {
    sectionEnded_ = true;
    answer = kEndSection;
  } else if (kind == SDD_BREAK_END_OF_MODEL) {
    doc_.ended = true;
  }
  if (TraceCall *c = take ? record(SDD_OUT_BREAK, {kind, 0}) : nullptr) c->answer = answer;
  return answer;
}

void Collector::onSectionType(uint32_t type) {
  if (!count()) return;
  record(SDD_OUT_SECTION_TYPE, {type, 0, 0});
  if (textOpen_ && textConv_ != nullptr) endTextSection();
  takeSpareLists(doc_.sections.emplace_back());
  ++sectionNumber_;
  textOpen_ = true;
  picture_.reset();
  inFrame_ = false;
  list_ = List::kFrames;
  pageValue_ = SDD_XNONE;
  ownPage_ = false;
  paragraph_.clear();
  paragraphStyle_.reset();
  runs_.clear();
}

void Collector::onVectorHeader(const void *header) {
  if (!count()) return;
  TraceCall *c = record(SDD_OUT_VECTOR_HEADER, {});
  if (header == nullptr) return;
  const uint32_t size = Word(header, 0);
  // The record states its size; take no more than the header holds.
  const size_t copy = size < sizeof(VectorHeader) ? size : sizeof(VectorHeader);
  if (c) {
    c->hasData = true;
    c->dataSize = static_cast<uint8_t>(copy < c->data.size() ? copy : c->data.size());
    std::memcpy(c->data.data(), header, c->dataSize);
  }
  if (copy < 5 * 4) return;
  Rect &r = section().page;
  r.left = static_cast<int32_t>(Word(header, 1));
  r.top = static_cast<int32_t>(Word(header, 2));
  r.right = static_cast<int32_t>(Word(header, 3));
  r.bottom = static_cast<int32_t>(Word(header, 4));
}

void Collector::onVectorItem(uint32_t id, uint32_t size, const void *data) {
  if (!count()) return;
  TraceCall *c = record(SDD_OUT_VECTOR_ITEM, {id, size});
  if (c && data != nullptr) {
    c->hasData = true;
    const size_t copy = size < c->data.size() ? size : c->data.size();
    c->dataSize = static_cast<uint8_t>(copy);
    std::memcpy(c->data.data(), data, copy);
  }
  switch (id) {
    case SDD_ITEM_FRAME_BEGIN: {
      if (inFrame_) onVectorItemEnd();
      endTextFrame();
      list_ = List::kFrames;
      picture_.reset();  // a picture its frame did not close is not kept
      framePage_ = SDD_XNONE;
      Frame &f = section().frames.emplace_back();
      if (data != nullptr && size >= 5 * 4) {
        f.rect = {static_cast<int32_t>(Word(data, 0)), static_cast<int32_t>(Word(data, 1)),
                  static_cast<int32_t>(Word(data, 2)), static_cast<int32_t>(Word(data, 3))};
        f.flags = Word(data, 4);
      }
      inFrame_ = true;
      textFrame_ = textConv_ != nullptr;
      paragraph_.clear();
      paragraphStyle_.reset();
      runs_.clear();
      break;
    }
    case SDD_ITEM_TEXT_END:
    case SDD_ITEM_FRAME_END:
      onVectorItemEnd();
      if (id == SDD_ITEM_FRAME_END) inFrame_ = false;
      break;
    default:
      if (id >= SDD_XITEM_PAGE && id <= SDD_XITEM_WARNING && data != nullptr)
        onExtendedItem(id, size, data);
      break;
  }
}

void Collector::onExtendedItem(uint32_t id, uint32_t size, const void *data) {
  // a record shorter than its kind's is not taken
  auto words = [&](size_t n) { return size >= 4 * n; };
  switch (id) {
    case SDD_XITEM_PAGE: {
      if (!words(6)) return;
      doc_.extended = true;
      Section &s = section();
      ownPage_ = false;
      if ((Word(data, 0) & SDD_XPAGE_FLAG_MASTER) != 0) {
        if (mastersMet_.size() < kMaxMastersMet) mastersMet_.insert(Word(data, 2));
        return;
      }
      // the page's descriptor value, for pages whose kind is not stored
      pageValue_ = words(11) ? Word(data, 10) : SDD_XNONE;
      // the section's own page is the first standard page entered in it
      if (Word(data, 1) != SDD_XPAGE_STANDARD || s.pageSize) return;
      PageSize p;
      p.width = static_cast<int32_t>(Word(data, 3));
      p.height = static_cast<int32_t>(Word(data, 4));
      p.landscape = Word(data, 5) == SDD_XORIENTATION_LANDSCAPE;
      s.pageSize = p;
      if (Word(data, 2) != SDD_XNONE) s.slide = Word(data, 2);
      if (pageValue_ != SDD_XNONE) s.masterPage = pageValue_;
      ownPage_ = true;
      return;
    }
    case SDD_XITEM_PAGE_MASTERS: {
      if (!ownPage_ || size < sizeof(SddXPageMasters)) return;
      Section &s = section();
      s.mastersStored = Word(data, 0);
      s.masters.clear();
      // as many entries as the record holds, and no more than it says
      const size_t room = (size - sizeof(SddXPageMasters)) / sizeof(SddXMasterUse);
      const size_t n = std::min<size_t>({Word(data, 1), room, SDD_XPAGE_MASTERS_MAX});
      const auto *entries = static_cast<const uint8_t *>(data) + sizeof(SddXPageMasters);
      for (size_t i = 0; i < n; ++i) {
        const uint8_t *e = entries + i * sizeof(SddXMasterUse);
        MasterUse &m = s.masters.emplace_back();
        m.masterPage = Word(e, 0);
        m.met = mastersMet_.count(m.masterPage) != 0;
        for (size_t w = 0; w < m.layers.size(); ++w) m.layers[w] = Word(e, 1 + w);
      }
      return;
    }
    case SDD_XITEM_PAGE_BACKGROUND: {
      if (!ownPage_ || size < sizeof(SddXPageBackground)) return;
      const uint32_t source = Word(data, 0);
      if (source != SDD_XBACKGROUND_PAGE && source != SDD_XBACKGROUND_MASTER) return;
      PageBackground &b = section().background.emplace();
      b.source = static_cast<PageBackground::Source>(source);
      if (source == SDD_XBACKGROUND_MASTER && Word(data, 1) != SDD_XNONE)
        b.masterPage = Word(data, 1);
      ObjectStyle look;
      const auto *fill = static_cast<const uint8_t *>(data) + offsetof(SddXPageBackground, fill);
      if (Word(fill, 0) != 0 &&
          TakeObjectItem(SDD_XITEM_FILL_STYLE, fill, sizeof(SddXFillStyle), look))
        b.fill = look.fill;
      return;
    }
    case SDD_XITEM_FRAME_INFO:
      onFrameInfo(size, data);
      return;
    case SDD_XITEM_LINE: {
      if (!words(4) || !inFrame_) return;
      Frame &f = frames().back();
      f.points = {{static_cast<int32_t>(Word(data, 0)), static_cast<int32_t>(Word(data, 1))},
                  {static_cast<int32_t>(Word(data, 2)), static_cast<int32_t>(Word(data, 3))}};
      return;
    }
    case SDD_XITEM_TRANSFORM: {
      if (!words(2) || !inFrame_) return;
      Geometry &g = frames().back().geometry;
      g.rotation = static_cast<int32_t>(Word(data, 0));
      g.shear = static_cast<int32_t>(Word(data, 1));
      return;
    }
    case SDD_XITEM_OWN_RECT: {
      if (!words(4) || !inFrame_) return;
      frames().back().geometry.own =
          Rect{static_cast<int32_t>(Word(data, 0)), static_cast<int32_t>(Word(data, 1)),
               static_cast<int32_t>(Word(data, 2)), static_cast<int32_t>(Word(data, 3))};
      return;
    }
    case SDD_XITEM_CORNER_RADIUS: {
      if (!words(1) || !inFrame_) return;
      frames().back().geometry.cornerRadius = static_cast<int32_t>(Word(data, 0));
      return;
    }
    case SDD_XITEM_MEASURE: {
      if (!words(5) || !inFrame_) return;
      frames().back().geometry.measure = Geometry::Measure{
          {static_cast<int32_t>(Word(data, 0)), static_cast<int32_t>(Word(data, 1))},
          {static_cast<int32_t>(Word(data, 2)), static_cast<int32_t>(Word(data, 3))},
          (Word(data, 4) & SDD_XMEASURE_OWN_TEXT) != 0};
      return;
    }
    case SDD_XITEM_ARC: {
      if (!words(4) || !inFrame_) return;
      Arc a;
      a.kind = Word(data, 0);
      if ((Word(data, 3) & SDD_XARC_FLAG_ANGLES) != 0) {
        a.start = static_cast<int32_t>(Word(data, 1));
        a.end = static_cast<int32_t>(Word(data, 2));
      }
      frames().back().geometry.arc = a;
      return;
    }
    case SDD_XITEM_PATH: {
      if (!words(4) || !inFrame_) return;
      pathLeft_ = 0;
      if (pathPoints_ >= kMaxPathPoints) return;  // a polygon counts as a point
      ++pathPoints_;
      PathPolygon &p = frames().back().geometry.polygons.emplace_back();
      p.closed = (Word(data, 3) & SDD_XPATH_FLAG_CLOSED) != 0;
      p.flagsStored = (Word(data, 3) & SDD_XPATH_FLAG_POINT_FLAGS) != 0;
      pathLeft_ = Word(data, 2);  // the points its items may bring
      return;
    }
    case SDD_XITEM_PATH_POINTS: {
      if (!inFrame_ || frames().back().geometry.polygons.empty()) return;
      std::vector<PathPoint> &points = frames().back().geometry.polygons.back().points;
      for (size_t i = 0; i + 3 <= size / 4 && pathLeft_ > 0; i += 3, --pathLeft_) {
        if (pathPoints_ >= kMaxPathPoints) {
          if (pathPoints_++ == kMaxPathPoints)
            doc_.warnings.push_back("more path points than " + std::to_string(kMaxPathPoints) +
                                    "; the rest are left out");
          return;
        }
        ++pathPoints_;
        points.push_back({static_cast<int32_t>(Word(data, i)),
                          static_cast<int32_t>(Word(data, i + 1)), Word(data, i + 2)});
      }
      return;
    }
    case SDD_XITEM_WARNING: {
      if (!words(3)) return;
      doc_.extended = true;
      if (doc_.warnings.size() < kMaxWarnings) {
        SddXWarning w{};
        std::memcpy(&w, data, size < sizeof w ? size : sizeof w);
        // master pages are read again for every section: say each thing once
        std::string text = DescribeWarning(w);
        if (std::find(doc_.warnings.begin(), doc_.warnings.end(), text) == doc_.warnings.end())
          doc_.warnings.push_back(std::move(text));
      } else if (doc_.warnings.size() == kMaxWarnings) {
        doc_.warnings.push_back("more warnings than " + std::to_string(kMaxWarnings) +
                                "; the rest are left out");
      }
      return;
    }
    case SDD_XITEM_GRAPHIC:
    case SDD_XITEM_EMBEDDED:
    case SDD_XITEM_PICTURE:
    case SDD_XITEM_PICTURE_DATA:
    case SDD_XITEM_PICTURE_END:
      if (inFrame_) onPictureItem(id, size, data);
      return;
    default:
      if (IsAttributeItem(id)) onAttributeItem(id, size, data);
      return;
  }
}

// A frame's object kind, layer and page, and the list it belongs in.
void Collector::onFrameInfo(uint32_t size, const void *data) {
  if (size < 4 * 6 || !inFrame_) return;
  doc_.extended = true;
  const uint32_t pageKind = Word(data, 4);
  const bool master = (Word(data, 2) & SDD_XFRAME_FLAG_MASTER) != 0;
  // A page of unknown kind shows its objects plainly only with descriptor
  // value 0 or 1; value 2 is the notes pages' in every document seen.
  const bool unknownHidden = pageKind == SDD_XPAGE_UNKNOWN && !master && pageValue_ != SDD_XNONE &&
                             pageValue_ >= kFirstHiddenPageValue;
  const bool notes =
      pageKind == SDD_XPAGE_NOTES || (unknownHidden && pageValue_ == kNotesPageValue);
  if (list_ == List::kFrames && (notes || unknownHidden || pageKind == SDD_XPAGE_HANDOUT)) {
    // the frame began in the slide's list: move it where it belongs
    Section &s = section();
    list_ = notes ? List::kNotes : List::kHandout;
    frames().push_back(std::move(s.frames.back()));
    s.frames.pop_back();
  }
  Frame &f = frames().back();
  f.kind = Word(data, 0);
  f.layer = Word(data, 1);
  f.master = (Word(data, 2) & SDD_XFRAME_FLAG_MASTER) != 0;
  if (f.master && Word(data, 5) != SDD_XNONE) f.masterPage = Word(data, 5);
  f.groupDepth = Word(data, 3);
  framePage_ = Word(data, 5);
  if ((Word(data, 2) & SDD_XFRAME_FLAG_EMPTY_PLACEHOLDER) != 0) {
    const uint32_t k = size >= 4 * 7 ? Word(data, 6) : 0;
    f.placeholder = k >= SDD_XPLACEHOLDER_TITLE && k <= SDD_XPLACEHOLDER_OTHER
                        ? static_cast<PlaceholderKind>(k)
                        : PlaceholderKind::kOther;
  }
}

int32_t Collector::takeExtendedItem(uint32_t id, uint32_t size, const void *data) noexcept {
  ++doc_.calls;
  try {
    if (id == SDD_XITEM_FRAME_INFO)  // the commonest, straight to its own
      onFrameInfo(size, data);
    else
      onExtendedItem(id, size, data);
  } catch (...) {
    fail();  // out of memory, answered as TakeCall answers it
    return kStopRead;
  }
  return kGoOn;
}

void Collector::onPictureItem(uint32_t id, uint32_t size, const void *data) {
  auto words = [&](size_t n) { return size >= 4 * n; };
  // names behind a record's fixed part, each as long as its length word
  // says and no longer than what was sent
  auto names = [&](size_t fixed, uint32_t first, uint32_t second, std::string &a, std::string &b) {
    const char *p = static_cast<const char *>(data) + fixed;
    size_t left = size - fixed;
    const size_t n1 = std::min<size_t>({first, left, SDD_XNAME_MAX});
    a.assign(p, n1);
    left -= n1;
    b.assign(p + n1, std::min<size_t>({second, left, SDD_XNAME_MAX}));
  };
  Frame &f = frames().back();
  switch (id) {
    case SDD_XITEM_GRAPHIC: {
      if (!words(8)) return;
      FramePicture &p = f.picture.emplace();
      const uint32_t flags = Word(data, 0);
      p.linked = (flags & SDD_XGRAPHIC_LINKED) != 0;
      p.mirrored = (flags & SDD_XGRAPHIC_MIRROR) != 0;
      if ((flags & SDD_XGRAPHIC_CROP) != 0)
        p.crop = Rect{static_cast<int32_t>(Word(data, 1)), static_cast<int32_t>(Word(data, 2)),
                      static_cast<int32_t>(Word(data, 3)), static_cast<int32_t>(Word(data, 4))};
      names(sizeof(SddXGraphic), Word(data, 5), Word(data, 6), p.fileName, p.filterName);
      return;
    }
    case SDD_XITEM_EMBEDDED: {
      if (!words(4)) return;
      FramePicture &p = f.picture.emplace();
      p.replacement = (Word(data, 0) & SDD_XEMBEDDED_REPLACEMENT) != 0;
      names(sizeof(SddXEmbedded), Word(data, 1), Word(data, 2), p.persistName, p.programName);
      return;
    }
    case SDD_XITEM_PICTURE: {
      picture_.reset();
      if (!words(6)) return;
      Picture &p = picture_.emplace();
      p.format = Word(data, 0);
      p.coding = Word(data, 1);
      if ((Word(data, 5) & SDD_XPICTURE_FLAG_DIMENSIONS) != 0) {
        p.width = Word(data, 3);
        p.height = Word(data, 4);
      }
      // room for what it says it holds, within what a document may keep
      const size_t stated = Word(data, 2);
      if (pictureBytes_ + stated <= kMaxPictureBytes) p.bytes.reserve(stated);
      return;
    }
    case SDD_XITEM_PICTURE_DATA: {
      if (!picture_) return;
      if (pictureBytes_ + picture_->bytes.size() + size > kMaxPictureBytes) {
        if (!picturesCapped_)
          doc_.warnings.push_back("the pictures hold more than " +
                                  std::to_string(kMaxPictureBytes >> 20) +
                                  " MiB; the rest are left out");
        picturesCapped_ = true;
        picture_.reset();
        return;
      }
      const uint8_t *b = static_cast<const uint8_t *>(data);
      picture_->bytes.insert(picture_->bytes.end(), b, b + size);
      return;
    }
    case SDD_XITEM_PICTURE_END: {
      if (!picture_ || !words(2)) return;
      Picture p = std::move(*picture_);
      picture_.reset();
      p.complete = Word(data, 1) != 0 && Word(data, 0) == p.bytes.size();
      p.storedSize = p.bytes.size();
      p.storedCoding = p.coding;
      if (p.coding == SDD_XCODING_ZLIB_DIB && p.complete) {
        if (std::optional<std::vector<uint8_t>> plain = InflateBitmap(p.bytes, kMaxPictureBytes)) {
          p.bytes = std::move(*plain);
          p.coding = SDD_XCODING_RAW;
        } else {
          doc_.warnings.push_back(
              "a bitmap whose zlib-coded pixels do not inflate is kept as stored");
        }
      }
      p.sha256 =
          Sha256(std::string_view(reinterpret_cast<const char *>(p.bytes.data()), p.bytes.size()));
      const std::vector<Frame> &list = frames();
      // the frames before this one that show no prompt, counted on from
      // where the last picture of the same list left off
      if (shownSection_ != sectionNumber_ || shownList_ != list_ ||
          shownCounted_ > list.size() - 1) {
        shownSection_ = sectionNumber_;
        shownList_ = list_;
        shownCounted_ = shownFrames_ = 0;
      }
      for (; shownCounted_ < list.size() - 1; ++shownCounted_)
        shownFrames_ += list[shownCounted_].isPrompt() ? 0 : 1;
      const size_t shown = shownFrames_;
      // the slide of the page the frame stands on (a section may hold several
      // pages); a master page's objects are the section's slide's
      const uint32_t slide =
          f.master || framePage_ == SDD_XNONE || framePage_ == 0 ? section().slide : framePage_;
      const Picture::Use use{sectionNumber_, slide, list_, list.size() - 1, shown, f.isPrompt()};
      const auto [known, added] = pictureBySha_.try_emplace(p.sha256, doc_.pictures.size());
      if (added) {
        pictureBytes_ += p.bytes.size();
        doc_.pictures.push_back(std::move(p));
      }
      const size_t index = known->second;
      Picture &same = doc_.pictures[index];
      // master pages are replayed for every section: one use per frame
      if (pictureUses_
              .emplace(index, use.section, use.slide, static_cast<int>(use.list), use.frame,
                       use.shownFrame, use.prompt)
              .second)
        same.uses.push_back(use);
      if (!f.picture) f.picture.emplace();
      f.picture->index = index;
      return;
    }
    default:
      return;
  }
}

const char *Picture::formatName() const {
  switch (format) {
    case SDD_XPICTURE_PNG:
      return "png";
    case SDD_XPICTURE_JPEG:
      return "jpeg";
    case SDD_XPICTURE_GIF:
      return "gif";
    case SDD_XPICTURE_BMP:
      return "bmp";
    case SDD_XPICTURE_WMF:
      return "wmf";
    case SDD_XPICTURE_EMF:
      return "emf";
    case SDD_XPICTURE_SVM:
      return "svm";
    case SDD_XPICTURE_TIFF:
      return "tiff";
    case SDD_XPICTURE_MET:
      return "met";
    case SDD_XPICTURE_PICT:
      return "pict";
    case SDD_XPICTURE_EPS:
      return "eps";
    default:
      return "unknown";
  }
}

const char *Picture::mediaType() const {
  switch (format) {
    case SDD_XPICTURE_PNG:
      return "image/png";
    case SDD_XPICTURE_JPEG:
      return "image/jpeg";
    case SDD_XPICTURE_GIF:
      return "image/gif";
    case SDD_XPICTURE_BMP:
      return "image/bmp";
    case SDD_XPICTURE_WMF:
      return "image/wmf";
    case SDD_XPICTURE_EMF:
      return "image/emf";
    case SDD_XPICTURE_TIFF:
      return "image/tiff";
    case SDD_XPICTURE_PICT:
      return "image/x-pict";
    case SDD_XPICTURE_EPS:
      return "application/postscript";
    default:
      return "application/octet-stream";
  }
}

void Collector::onVectorItemEnd() {
  // text that no break closed (a page-number field) is a paragraph too
  if (inFrame_ && !paragraph_.empty()) endParagraph();
}

void Collector::onBeginTag(uint32_t kind, uint32_t id, const void *) {
  if (!count()) return;
  record(SDD_OUT_BEGIN_TAG, {kind, id});
  if (block_ != Block::kNone) endBlock();  // an unclosed block ends here
  if (kind == SDD_XTAG_FIELD) {
    fieldKind_ = id;
    fieldAt_ = paragraph_.size();
    return;
  }
  if (kind == SDD_TAG_PROPERTY) {
    block_ = Block::kProperty;
  } else if (kind == SDD_TAG_FORMAT) {
    block_ = Block::kFormat;
  } else {
    return;
  }
  blockId_ = id;
}

void Collector::onEndTag(uint32_t kind, uint32_t id) {
  if (!count()) return;
  record(SDD_OUT_END_TAG, {kind, id});
  if (kind == SDD_XTAG_FIELD) {
    // A file-name field that stores no name shows the document's name, as
    // the host knows it.
    if (id == SDD_XFIELD_FILE_NAME && fieldKind_ == id && inFrame_ && block_ == Block::kNone &&
        paragraph_.size() == fieldAt_)
      paragraph_ += FieldFileName(doc_.path);
    fieldKind_ = SDD_XNONE;
    return;
  }
  if (block_ != Block::kNone) endBlock();
}

void Collector::onDocumentSetting(uint32_t id, uint32_t value) {
  if (!count()) return;
  record(SDD_OUT_DOCUMENT_SETTING, {id, value, 0, 0});
  if (id == SDD_DOCUMENT_SETTING_BASE_DATE) doc_.baseDate = value;
}

void Collector::onObjectSetting(uint32_t id, uint32_t value) {
  if (!count()) return;
  record(SDD_OUT_OBJECT_SETTING, {id, value, 0, 0});
}

}  // namespace sddhost
