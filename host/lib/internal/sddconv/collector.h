// SPDX-License-Identifier: Apache-2.0
// The collector: builds a Document from the filter's output-routine calls.
// Not installed: ConvertFile and ConvertMemory run one for an outside host.
#pragma once

#include <sddconv/charset.h>
#include <sddconv/document.h>
#include <sddconv/render.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sddfilter.h"

namespace sddhost {

/// Builds a Document from output-routine calls. The C routines installed in
/// the filter find the collector of their thread.
class Collector {
 public:
  /// Answers to OutBreak: go on, the section is over, stop the read.
  static constexpr int32_t kGoOn = 0;
  static constexpr int32_t kEndSection = 1;
  static constexpr int32_t kStopRead = 2;

  Collector(Document &doc, bool trace, uint32_t user1, uint32_t user2, Limits limits = {});
  ~Collector();
  Collector(const Collector &) = delete;
  Collector &operator=(const Collector &) = delete;

  /// The collector that receives calls on this thread, or null.
  static Collector *current();

  void onChar(uint32_t code);
  void onSpecialChar(uint32_t code);
  /// Returns the answer the filter gets: 1 after a section boundary (each
  /// section becomes one output section), 0 otherwise; 2 once the call
  /// limit is reached, which stops the read.
  int32_t onBreak(uint32_t kind);
  void onSectionType(uint32_t type);
  void onVectorHeader(const void *header);
  void onVectorItem(uint32_t id, uint32_t size, const void *data);
  void onBeginTag(uint32_t kind, uint32_t id, const void *data);
  void onEndTag(uint32_t kind, uint32_t id);
  void onDocumentSetting(uint32_t id, uint32_t value);
  void onObjectSetting(uint32_t id, uint32_t value);
  /// Checks the user words of a call; wrong ones are counted.
  bool checkUser(uint32_t user1, uint32_t user2);
  /// The first user word to give the filter: it names this collector among
  /// those under way, so the output routines find it without a thread-local
  /// (the second is the one the collector was made with).
  uint32_t filterUser1() const { return route_ != 0 ? route_ : user1_; }
  /// True, and the call's words are right, when they are the filter's words
  /// of this collector.
  bool routedBy(uint32_t user1, uint32_t user2) {
    if (route_ == 0 || user1 != route_ || user2 != user2_) return false;
    lastUserOk_ = true;
    return true;
  }
  /// Takes OutChar's common call, a byte of text with this collector's
  /// words while its destination is open, into the pending run; false when
  /// the call needs the whole path (onChar, through TakeCall).
  bool takeChar(uint32_t code, uint32_t user1, uint32_t user2) {
    if (user1 != route_ || user2 != user2_ || code > 0xFF || charAt_ == charEnd_) return false;
    *charAt_++ = static_cast<char>(code);
    return true;
  }
  /// True when an extended output's record (a page, a frame's info, its
  /// geometry, looks and pictures: one or more for every object) needs no
  /// more than takeExtendedItem: no byte is pending and none is traced, and
  /// the call limit is further off than a run's room, so the whole path
  /// (onVectorItem, through TakeCall) would append no run, record nothing
  /// and, since none of them moves where text goes, open the same room again.
  bool canTakeExtendedItem(uint32_t id, const void *data) const {
    return id >= SDD_XITEM_PAGE && id <= SDD_XITEM_WARNING && data != nullptr && !trace_ &&
           !overLimit_ && charAt_ == pending_ && limits_.maxCalls - doc_.calls > kPendingChars;
  }
  /// The record counted and taken in; the filter's answer.
  int32_t takeExtendedItem(uint32_t id, uint32_t size, const void *data) noexcept;
  /// Appends the pending run where its bytes go and counts its calls. Every
  /// other call, and the host's look at the collector after an entry point,
  /// comes after it: the run's destination cannot have changed under it.
  void flushChars() {
    if (charAt_ != pending_) appendPending();
    charEnd_ = pending_;
  }
  /// Opens the pending run for the bytes that may come next, as many as the
  /// buffer and the call limit allow; none while tracing (every call is
  /// recorded) or when no text is being collected.
  void armChars();
  /// Records the host's call of an entry point (trace only); the filter's
  /// calls of it are all in by then.
  void note(const char *entryPoint, int32_t status);

  /// Clears the per-read flags before a VwStreamRead.
  void beginRead();
  bool sectionEnded() const { return sectionEnded_; }
  bool documentEnded() const { return doc_.ended; }
  bool overLimit() const { return overLimit_; }
  /// Called when taking in a call threw (out of memory): stops the read.
  void fail() {
    overLimit_ = failed_ = true;
    charEnd_ = charAt_;  // nothing more is taken in
  }
  bool failed() const { return failed_; }
  uint64_t calls() const { return doc_.calls; }

  /// Text mode: each paragraph is converted with `conv` and written into its
  /// section's text as it ends, as AppendSectionText would write the section
  /// with `options`; frames keep no paragraphs and leave their list once
  /// their text has its place. Set before the first call.
  void streamText(Utf8Converter &conv, const TextOptions &options) {
    textConv_ = &conv;
    textAscii_ = conv.keepsAscii();
    textNotes_ = options.notes;
  }
  /// Text mode: ends the open section's text. Then the texts of the
  /// document's sections so far, one each in order, until clearTexts.
  void closeText() {
    if (textOpen_) endTextSection();
  }
  size_t texts() const { return textsDone_; }
  const std::string &text(size_t i) const { return texts_[i]; }
  void clearTexts() { textsDone_ = 0; }

  /// Takes back the room of sections handed out and done with (their
  /// frame lists, paragraph lists and paragraphs' strings, whatever of them
  /// is left), for the sections after them, and clears `sections`.
  void recycle(std::vector<Section> &sections);

 private:
  bool count();
  void appendPending();
  /// The trace entry of a call, or null when not tracing (the test is inline:
  /// it runs on every character).
  TraceCall *record(int routine, std::initializer_list<uint32_t> args) {
    return trace_ ? recordCall(routine, args) : nullptr;
  }
  TraceCall *recordCall(int routine, std::initializer_list<uint32_t> args);
  // out of the character's path, which then keeps no array on its stack
  [[gnu::noinline, gnu::cold]] void traceChar(uint32_t code);
  Section &section();
  void endParagraph();
  void endBlock();
  void onVectorItemEnd();
  std::vector<Frame> &frames();
  void onExtendedItem(uint32_t id, uint32_t size, const void *data);
  void onFrameInfo(uint32_t size, const void *data);
  void onAttributeItem(uint32_t id, uint32_t size, const void *data);
  void onPictureItem(uint32_t id, uint32_t size, const void *data);
  void endExtendedBlock();
  void textParagraph();
  void endTextFrame();
  void endTextSection();

  Document &doc_;
  bool trace_;
  uint32_t user1_, user2_;
  uint32_t route_;  // the first user word naming this collector's slot; 0 when none was free
  Limits limits_;
  Collector *previous_;

  // the bytes of text taken by takeChar and not yet appended; room up to
  // charEnd_ (charAt_ itself when there is none)
  static constexpr size_t kPendingChars = 1024;
  char pending_[kPendingChars];
  char *charAt_ = pending_;
  char *charEnd_ = pending_;

  bool inFrame_ = false;
  std::string paragraph_;
  // the open paragraph's style and runs (extended output with attributes)
  std::optional<ParagraphStyle> paragraphStyle_;
  std::vector<StyledRun> runs_;
  // which of the section's lists the open frame is in (extended output moves
  // the objects of notes and handout pages out of the slide's)
  using List = FrameList;
  List list_ = List::kFrames;
  std::string userFieldName_;  // the name sent before the next user field
  size_t pathPoints_ = 0;      // path points kept so far (kMaxPathPoints)
  // the picture whose data items are coming (extended output), the bytes
  // of pictures kept so far (kMaxPictureBytes) and the sections begun
  std::optional<Picture> picture_;
  size_t pictureBytes_ = 0;
  bool picturesCapped_ = false;
  // Looked up, not searched: a document may show a great many pictures,
  // or one picture a great many times.
  std::unordered_map<std::string, size_t> pictureBySha_;  // SHA-256 -> its index
  std::set<std::tuple<size_t, uint32_t, uint32_t, int, size_t, size_t, bool>> pictureUses_;
  // the frames of a section's list counted so far, and those of them that
  // show no prompt (a list only grows while its section is read)
  uint32_t shownSection_ = 0;
  List shownList_ = List::kFrames;
  size_t shownCounted_ = 0, shownFrames_ = 0;
  uint32_t sectionNumber_ = 0;
  uint32_t framePage_ = SDD_XNONE;  // the open frame's page number (frame info)
  uint32_t pathLeft_ = 0;           // points the open polygon may still take
  uint32_t fieldKind_ = SDD_XNONE;  // the field whose tags are open, and where its text began
  size_t fieldAt_ = 0;
  uint32_t pageValue_ = SDD_XNONE;  // descriptor value of the page being read
  bool ownPage_ = false;            // the page being read is the section's own
  std::set<uint32_t> mastersMet_;   // master page numbers seen (at most kMaxMastersMet)
  // property and format blocks
  enum class Block { kNone, kProperty, kFormat } block_ = Block::kNone;
  uint32_t blockId_ = 0;
  std::string blockText_;
  int versionRank_ = 3;  // rank of the last version block in the current entry
  bool sectionEnded_ = false;
  bool overLimit_ = false;
  bool failed_ = false;
  bool lastUserOk_ = true;

  // text mode (streamText): the open section's text, its frames' so far and
  // the open frame's paragraphs behind them from textFrameAt_ (where the
  // frame's place is settled when it ends); the notes' text apart
  Utf8Converter *textConv_ = nullptr;
  bool textNotes_ = true;
  bool textAscii_ = false;                    // textConv_ leaves ASCII alone
  bool textOpen_ = false;                     // a section of doc_.sections whose text is not ended
  bool textFrame_ = false;                    // the open section's last frame has not left its list
  bool slideHas_ = false, notesHas_ = false;  // a frame of text in slide_, notes_
  size_t textParas_ = 0;                      // the open frame's paragraphs
  size_t textFrameAt_ = 0;                    // where they begin in slide_ (before their separator)
  std::string slide_, notes_;
  std::vector<std::string> texts_;  // ended sections' texts (kept for their room)
  size_t textsDone_ = 0;

  // room taken back from handed-out sections (recycle), emptied, for the
  // next sections' lists and paragraphs: no heap allocation per frame or
  // paragraph once a few sections are through
  std::vector<std::vector<Frame>> spareFrameLists_;
  std::vector<std::vector<std::string>> spareParagraphLists_;
  std::vector<std::string> spareParagraphs_;
  void takeSpareLists(Section &s);
};

}  // namespace sddhost
