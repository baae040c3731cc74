/*
 * Drives a loaded filter over one presentation file and gathers what it sends back into a
 * Document. ConvertFile opens the file, puts a Collector in place, installs the callback routines
 * and then asks the filter for one section after another, reading each in steps. During those
 * calls the filter enters the small R functions, which find the Collector through a thread-local
 * pointer and pass the call on to its handlers. The handlers build sections, frames, paragraphs
 * and properties, and their answers and flags steer the read loop. Text stays in the document's
 * own encoding until it is handed out or the run ends.
 */
#include <sddconv/document.h>
#include <sddconv/filter_loader.h>

#include <cstring>
#include <optional>

#include "gsf_io.h"

namespace sddhost {
namespace {

// The callbacks carry two user words but no pointer, so this is how they reach their collector.
// One per thread keeps parallel conversions apart; null means that no collector is alive on this
// thread.
thread_local Collector *tCurrent = nullptr;

// First user word of every document; the second is the document's serial.
constexpr uint32_t kUserWord = 0x53444443;  // "SDDC"

// The charset word sits behind a name of at most 65535 bytes and 5 more.
constexpr size_t kInfoHeadBytes = 2 + 65535 + 5 + 2;

// Answers to OutBreak.
constexpr int32_t kGoOn = 0;
// Given for a section break; onBreak also sets sectionEnded_, which the host's own loop goes by.
constexpr int32_t kEndSection = 1;
constexpr int32_t kStopRead = 2;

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
      // Not a version block: endBlock then stores the text as an ordinary property.
      return -1;
  }
}

// Index counts 4-byte words, not bytes. The copy allows data that is not aligned; nothing is
// checked here, so the caller must know that the word lies within the data.
uint32_t Word(const void *data, size_t index) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t *>(data) + 4 * index, sizeof v);
  return v;
}

// --- the routines installed in the filter. Nothing may throw through the
// filter's frames: a failure to take a call in stops the read instead.
template <typename Fn>
int32_t Take(uint32_t u1, uint32_t u2, Fn fn) noexcept {
  Collector *c = Collector::current();
  if (c == nullptr) return kStopRead;
  try {
    // Must come before the handler: it sets the flag that recordCall copies into the trace entry
    // of this call.
    c->checkUser(u1, u2);
    return fn(*c);
  } catch (...) {
    c->fail();
    return kStopRead;
  }
}

int32_t RChar(uint32_t code, uint32_t u1, uint32_t u2) {
  // The handler returns nothing, so the comma expression supplies the 0 that tells the filter to
  // go on.
  return Take(u1, u2, [&](Collector &c) { return c.onChar(code), 0; });
}
int32_t RSpecialChar(uint32_t code, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onSpecialChar(code), 0; });
}
int32_t RBreak(uint32_t kind, uint32_t, uint32_t u1, uint32_t u2) {
  // The one routine whose handler chooses the answer itself, since a break can end a section.
  return Take(u1, u2, [&](Collector &c) { return c.onBreak(kind); });
}
int32_t RSectionType(uint32_t type, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onSectionType(type), 0; });
}
int32_t RVectorHeader(const void *header, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onVectorHeader(header), 0; });
}
int32_t RVectorItem(uint32_t id, uint32_t size, const void *data, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onVectorItem(id, size, data), 0; });
}
int32_t RBeginTag(uint32_t kind, uint32_t id, const void *data, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onBeginTag(kind, id, data), 0; });
}
int32_t REndTag(uint32_t kind, uint32_t id, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onEndTag(kind, id), 0; });
}
int32_t RDocumentSetting(uint32_t id, uint32_t value, uint32_t, uint32_t, uint32_t u1,
                         uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onDocumentSetting(id, value), 0; });
}
int32_t RObjectSetting(uint32_t id, uint32_t value, uint32_t, uint32_t, uint32_t u1, uint32_t u2) {
  return Take(u1, u2, [&](Collector &c) { return c.onObjectSetting(id, value), 0; });
}

// The drawing reader's position, read through VwStreamTell and the save
// block's first word.
uint32_t Position(const FilterTable &t, HostIo *storage, FilterProc *proc) {
  t.streamTell(storage, proc);
  // Zeroed first, so that a block left unfilled reads as position 0 and not as leftover stack
  // bytes.
  uint8_t block[SDD_SAVE_BLOCK_SIZE] = {};
  t.getData(block, proc);
  return Word(block, 0);
}

}  // namespace

// ---------------------------------------------------------------------------

void Document::convertText() {
  // Must run only once over a given text, since a second pass would treat UTF-8 as the document's
  // encoding. Sections already handed out are gone from the list by then. A version's date is left
  // as the filter sent it.
  Utf8Converter conv(encoding.name);
  for (Property &p : properties) p.value = conv.convert(p.value);
  for (Version &v : versions) {
    v.first = conv.convert(v.first);
    v.second = conv.convert(v.second);
  }
  for (Section &s : sections)
    for (Frame &f : s.frames)
      for (std::string &para : f.paragraphs) para = conv.convert(para);
}

// Keeps the collector that was current before, so that collectors can nest on one thread. They
// must be destroyed in reverse order, on the thread that made them.
Collector::Collector(Document &doc, bool trace, uint32_t user1, uint32_t user2, Limits limits)
    : doc_(doc), trace_(trace), user1_(user1), user2_(user2), limits_(limits), previous_(tCurrent) {
  tCurrent = this;
}

Collector::~Collector() { tCurrent = previous_; }

Collector *Collector::current() { return tCurrent; }

bool Collector::checkUser(uint32_t user1, uint32_t user2) {
  lastUserOk_ = user1 == user1_ && user2 == user2_;
  if (!lastUserOk_) ++doc_.protocolErrors;
  return true;  // the call is still taken in; the trace shows the mistake
}

// Refused calls are counted too, so once the limit is passed it stays passed. With maxCalls at
// 100, call 100 is taken and call 101 sets overLimit_.
bool Collector::count() {
  if (++doc_.calls > limits_.maxCalls) overLimit_ = true;
  return !overLimit_;
}

// Returns null when tracing is off or the trace is full, so callers must test the result. Use the
// pointer before the next entry is added, which may move the entries. Arguments beyond the fourth
// are dropped.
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
  if (!trace_ || doc_.trace.size() >= limits_.maxTrace) return;
  TraceCall &c = doc_.trace.emplace_back();
  // Routine 0 marks a call the host made into the filter, as opposed to one that came back from
  // it.
  c.routine = 0;
  c.note = entryPoint;
  c.answer = status;
}

Section &Collector::section() {
  // Content may arrive before any section type or just after the list was emptied; it gets a
  // section of its own.
  if (doc_.sections.empty()) doc_.sections.emplace_back();
  return doc_.sections.back();
}

void Collector::endParagraph() {
  // A break outside a frame has no paragraph to close. Inside one, an empty paragraph is stored as
  // well, so blank lines survive.
  if (!inFrame_) return;
  section().frames.back().paragraphs.push_back(std::move(paragraph_));
  // A moved-from string has no defined content; clearing it gives the next paragraph an empty
  // start.
  paragraph_.clear();
}

void Collector::endBlock() {
  if (block_ == Block::kProperty) {
    const int rank = VersionRank(blockId_);
    if (rank < 0) {
      doc_.properties.push_back({blockId_, std::move(blockText_)});
    } else {
      // Blocks carry no entry number, so a rank that does not rise means a new entry. Ranks 0, 1,
      // 2, 0, 2 give two versions: the second 0 is not above 2 and opens another, which has no
      // second string.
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

// Called before each read, so that a section end seen afterwards belongs to that read and not to
// an earlier one.
void Collector::beginRead() { sectionEnded_ = false; }

void Collector::onChar(uint32_t code) {
  if (!count()) return;
  record(SDD_OUT_CHAR, {code});
  if (code > 0xFF) return;  // not a byte: nothing to show
  const char ch = static_cast<char>(code);
  // Text goes to the open property if there is one, else to the open frame. Characters inside a
  // format block or outside any frame are traced but not kept.
  if (block_ == Block::kProperty)
    blockText_.push_back(ch);
  else if (block_ == Block::kNone && inFrame_)
    paragraph_.push_back(ch);
}

void Collector::onSpecialChar(uint32_t code) {
  if (!count()) return;
  record(SDD_OUT_SPECIAL_CHAR, {code});
  // The tab is the only special character that reaches the text, and only in a frame; the others
  // leave just a trace entry.
  if (code == SDD_SPECIAL_TAB && block_ == Block::kNone && inFrame_) paragraph_.push_back('\t');
}

int32_t Collector::onBreak(uint32_t kind) {
  const bool take = count();
  int32_t answer = kGoOn;
  if (!take) {
    answer = kStopRead;
  } else if (kind == SDD_BREAK_PARAGRAPH) {
    endParagraph();
  } else if (kind == SDD_BREAK_SECTION) {
    // Tells ConvertFile to leave its read loop, while the answer tells the filter. The current
    // paragraph is not closed here.
    sectionEnded_ = true;
    answer = kEndSection;
  } else if (kind == SDD_BREAK_END_OF_MODEL) {
    // Ends both loops in ConvertFile; the filter itself is still told to go on.
    doc_.ended = true;
  }
  // A break past the limit is not traced, but its stop answer is still returned.
  if (TraceCall *c = take ? record(SDD_OUT_BREAK, {kind, 0}) : nullptr) c->answer = answer;
  return answer;
}

void Collector::onSectionType(uint32_t type) {
  if (!count()) return;
  record(SDD_OUT_SECTION_TYPE, {type, 0, 0});
  // Always opens a new section, even if the last one is empty. Frame state belongs to the old
  // section, so it is reset and text not yet closed by a break or an item end is dropped.
  doc_.sections.emplace_back();
  inFrame_ = false;
  paragraph_.clear();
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
    // The trace entry holds a fixed number of bytes; a longer header is cut to fit.
    c->dataSize = static_cast<uint8_t>(copy < c->data.size() ? copy : c->data.size());
    std::memcpy(c->data.data(), header, c->dataSize);
  }
  // The page rectangle is words 1 to 4, so the header must hold at least 20 bytes. A shorter one
  // leaves the page as it was.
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
      // A frame that begins before the last one ended closes that one's pending text first, or it
      // would be lost when paragraph_ is cleared below.
      if (inFrame_) onVectorItemEnd();
      Frame &f = section().frames.emplace_back();
      // Four edges and a flags word make 20 bytes. With less data the frame is still added, with
      // its default values, so that its text has a place.
      if (data != nullptr && size >= 5 * 4) {
        f.rect = {static_cast<int32_t>(Word(data, 0)), static_cast<int32_t>(Word(data, 1)),
                  static_cast<int32_t>(Word(data, 2)), static_cast<int32_t>(Word(data, 3))};
        f.flags = Word(data, 4);
      }
      inFrame_ = true;
      paragraph_.clear();
      break;
    }
    case SDD_ITEM_TEXT_END:
    case SDD_ITEM_FRAME_END:
      onVectorItemEnd();
      // The end of a text leaves the frame open, and more text may follow in it; only the frame's
      // own end closes it.
      if (id == SDD_ITEM_FRAME_END) inFrame_ = false;
      break;
    default:
      break;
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
  if (kind == SDD_TAG_PROPERTY) {
    block_ = Block::kProperty;
  } else if (kind == SDD_TAG_FORMAT) {
    block_ = Block::kFormat;
  } else {
    // Tags of other kinds open no block, so characters after them still go to the frame.
    return;
  }
  blockId_ = id;
}

void Collector::onEndTag(uint32_t kind, uint32_t id) {
  if (!count()) return;
  record(SDD_OUT_END_TAG, {kind, id});
  // Kind and id are not compared with the open block: whichever end tag comes closes it.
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

// ---------------------------------------------------------------------------

void InstallRoutines(const FilterTable &t, FilterProc *proc) {
  // The cast drops all type checking, so each routine's parameters must match exactly what the
  // filter passes for that id.
  auto put = [&](int16_t id, auto fn) { t.setSoRtn(id, reinterpret_cast<SoRoutine>(fn), proc); };
  put(SDD_OUT_CHAR, &RChar);
  put(SDD_OUT_SPECIAL_CHAR, &RSpecialChar);
  put(SDD_OUT_BREAK, &RBreak);
  put(SDD_OUT_SECTION_TYPE, &RSectionType);
  put(SDD_OUT_VECTOR_HEADER, &RVectorHeader);
  put(SDD_OUT_VECTOR_ITEM, &RVectorItem);
  put(SDD_OUT_BEGIN_TAG, &RBeginTag);
  put(SDD_OUT_END_TAG, &REndTag);
  put(SDD_OUT_DOCUMENT_SETTING, &RDocumentSetting);
  put(SDD_OUT_OBJECT_SETTING, &RObjectSetting);
}

// Bounds the loops in ConvertFile by the size of the file. The extra 1 lets even an empty stream
// try one section, so the filter's own status gets reported.
uint64_t MaxSections(uint64_t drawStreamSize) { return drawStreamSize / kMinBytesPerSection + 1; }

std::string DescribeStatus(int32_t status) {
  switch (status) {
    case SDD_STATUS_NO_STREAM:
      return "a stream the presentation needs is missing or cannot be read (status 9)";
    case SDD_STATUS_PROTECTED:
      return "the document is password-protected (status 11)";
    default:
      return "the filter refused the document (status " + std::to_string(status) + ")";
  }
}

namespace {

// Names the first stream of those the filter needs that the file lacks.
std::string MissingStream(const CompoundFile &file) {
  for (const char *name : {"StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo"})
    if (!file.streamSize(name)) return name;
  // Empty means all three are there; StatusError then falls back to the general text for the
  // status.
  return {};
}

std::string StatusError(const CompoundFile &file, int32_t status) {
  if (status == SDD_STATUS_NO_STREAM) {
    const std::string missing = MissingStream(file);
    if (!missing.empty())
      return "lacks the stream \"" + missing + "\" that the filter needs (status 9)";
  }
  return DescribeStatus(status);
}

}  // namespace

// Errors come back in the result, standard exceptions included. After a failed read, r.doc still
// holds what was collected up to then and not handed out.
ConvertResult ConvertFile(const FilterTable &t, const std::string &path,
                          const ConvertOptions &options) {
  ConvertResult r;
  r.doc.path = path;
  try {
    OpenError openError;
    std::string detail;
    std::unique_ptr<CompoundFile> file = CompoundFile::Open(path, openError, detail);
    if (!file) {
      r.error = Describe(openError);
      if (openError == OpenError::kUnreadable && !detail.empty()) r.error += ": " + detail;
      return r;
    }
    r.doc.encoding =
        ChooseEncoding(file->readStream("SfxDocumentInfo", kInfoHeadBytes), options.encoding);
    const uint64_t maxSections = MaxSections(file->streamSize("StarDrawDocument3").value_or(0));
    // reads a section may take before the host gives up on it
    const uint64_t maxReads = maxSections;

    HostIo *storage = file->storage();
    // Has to exist before the filter can call back, and stays current until this block is left.
    Collector collector(r.doc, options.trace, kUserWord, options.serial, options.limits);
    FilterProc *proc = t.allocProc();
    if (proc == nullptr) {
      r.error = "out of memory";
      return r;
    }
    void *state = nullptr;
    t.localUp(storage, &state, proc);
    // Routines and user words go in before the stream is opened, so that calls made from then on
    // find both.
    InstallRoutines(t, proc);
    t.setUser(kUserWord, options.serial, proc);

    FileInfo info{};
    int32_t status = t.streamOpen(storage, 0, 0, &info, proc);
    collector.note("VwStreamOpen", status);
    if (status != SDD_STATUS_OK) {
      // The stream did not open, so only the proc is given back, without a close.
      t.freeProc(proc);
      r.error = StatusError(*file, status);
      return r;
    }
    // The name may fill its array without a terminator, hence the bounded length.
    r.doc.typeName.assign(info.typeName, strnlen(info.typeName, sizeof info.typeName));

    // Sections handed out as they end; their reads are over and the next
    // section's first call (OutSectionType) starts a new one.
    std::optional<Utf8Converter> sectionText;
    if (options.onSection) sectionText.emplace(r.doc.encoding.name);
    auto handOut = [&] {
      if (!sectionText) return;
      for (Section &s : r.doc.sections) {
        for (Frame &f : s.frames)
          for (std::string &para : f.paragraphs) para = sectionText->convert(para);
        options.onSection(r.doc, std::move(s));
      }
      // The sections were moved from and only shells remain; clearing them also keeps convertText
      // from converting their text again.
      r.doc.sections.clear();
    };

    std::string failure;
    for (uint64_t sections = 0; failure.empty() && !collector.documentEnded(); ++sections) {
      // Hands out the section that the previous round finished. The last one has no next round and
      // goes out after the loop.
      handOut();
      // Tested before the filter is asked again: with a limit of 3, rounds 0 to 2 run and a fourth
      // section is refused.
      if (sections == maxSections) {
        failure = "the filter reported more sections than the document can hold; stopped";
        break;
      }
      status = t.streamSection(storage, proc);
      collector.note("VwStreamSection", status);
      if (status != SDD_STATUS_OK) {
        failure = StatusError(*file, status);
        break;
      }
      for (uint64_t reads = 0;; ++reads) {
        if (reads == maxReads) {
          failure = "the filter kept reading one section without end; stopped";
          break;
        }
        collector.beginRead();
        // Calls and position are noted before the read, to be compared after it.
        const uint64_t callsBefore = collector.calls();
        const uint32_t before = Position(t, storage, proc);
        collector.note("VwStreamRead", t.streamRead(storage, proc));
        // Comes before the end tests, so that a run cut short by the limit is not taken for a
        // finished one.
        if (collector.overLimit()) {
          failure = collector.failed()
                        ? "out of memory"
                        : "the document produced more output than the host accepts; stopped";
          break;
        }
        if (collector.documentEnded() || collector.sectionEnded()) break;
        // Either a new call or a moved position counts as progress. With neither, the next read
        // would start from the same state and could repeat forever.
        if (collector.calls() == callsBefore && Position(t, storage, proc) == before) {
          failure = "the filter made no progress reading the document; stopped";
          break;
        }
      }
    }
    // Failures inside the loop also come through here, so the stream is closed before the proc is
    // freed.
    t.streamClose(storage, proc);
    collector.note("VwStreamClose", 0);
    t.freeProc(proc);
    // After a failure the unfinished section is not handed out; it stays in r.doc and is converted
    // below.
    if (failure.empty()) handOut();
    r.doc.convertText();
    r.error = failure;
    r.ok = failure.empty();
  } catch (const std::exception &e) {
    r.ok = false;
    r.error = std::string("internal error: ") + e.what();
  }
  return r;
}

}  // namespace sddhost
