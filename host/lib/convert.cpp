// SPDX-License-Identifier: Apache-2.0
// The conversion of one document: opens the compound file, runs a
// FilterSession over it section by section, and says in plain words why a
// document did not convert.
#include <sddconv/charset.h>
#include <sddconv/collector.h>
#include <sddconv/text_stream.h>

#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>

#include "compound_content.h"
#include "document_class_io.h"
#include "section_text.h"
#include "session.h"

namespace sddhost {
namespace {

// First user word of every document; the second is the document's serial.
constexpr uint32_t kUserWord = 0x53444443;  // "SDDC"

// The streams VwStreamOpen needs, in the order the host names a missing one.
constexpr const char *kNeededStreams[] = {SDD_STREAM_DRAWING, SDD_STREAM_STYLES, SDD_STREAM_INFO};

// What the onSection callback threw, carried out of the driver with the
// callback's own words.
struct CallbackFailure {
  std::string words;
};

// Leaves r.doc as it is, so a refused document still carries whatever was collected before the
// refusal.
void Fail(ConvertResult &r, ErrorKind kind, std::string words) {
  r.ok = false;
  r.kind = kind;
  r.error = std::move(words);
}

// There is no default case. kNone and any value outside the enum fall through to kIo, so an open
// that failed without saying why still gets an error kind.
ErrorKind KindOfOpenError(OpenError e) {
  switch (e) {
    case OpenError::kNotCompound:
      return ErrorKind::kNotCompound;
    case OpenError::kDamaged:
      return ErrorKind::kDamaged;
    case OpenError::kMissing:
      return ErrorKind::kMissing;
    case OpenError::kUnreadable:
      return ErrorKind::kUnreadable;
    case OpenError::kIsDirectory:
      return ErrorKind::kIsDirectory;
    case OpenError::kNone:
      break;
  }
  return ErrorKind::kIo;
}

struct StatusFailure {
  ErrorKind kind;
  std::string words;
};

StatusFailure Damaged() { return {ErrorKind::kDamaged, Describe(OpenError::kDamaged)}; }

// Why VwStreamOpen or VwStreamSection answered `status`, as far as the
// compound file tells: a stream missing, or listed but unusable.
StatusFailure StatusError(const CompoundFile &file, int32_t status) {
  // Settled by the status alone, before any stream is looked up.
  if (status == SDD_STATUS_PROTECTED) return {ErrorKind::kProtected, DescribeStatus(status)};
  if (status == SDD_STATUS_NO_STREAM) {
    // The first entry that is not a usable stream decides, in the order of kNeededStreams. If the
    // styles stream is absent and the info stream is unopenable, the answer is kFilter naming the
    // styles stream, not kDamaged.
    for (const char *name : kNeededStreams) {
      const CompoundFile::Entry e = file.entry(name);
      if (e == CompoundFile::Entry::kUnopenable) return Damaged();
      if (e != CompoundFile::Entry::kStream)
        return {ErrorKind::kFilter,
                std::string("lacks the stream \"") + name + "\" that the filter needs (status 9)"};
    }
  }
  // Also reached for SDD_STATUS_NO_STREAM when all three streams are listed as usable; the general
  // words for that status are then all that can be said.
  return {ErrorKind::kFilter, DescribeStatus(status)};
}

// The driver proper; may throw (ConvertCompound catches). The session
// cleans up on every way out.
void Drive(const FilterTable &t, CompoundFile &file, const ConvertOptions &options,
           const TextStream *text, ConvertResult &r) {
  if (text == nullptr || text->documentClass) r.doc.documentClass = ReadDocumentClass(file);
  // Must come before the Utf8Converter below is built, since that takes the encoding's name from
  // r.doc.
  r.doc.encoding =
      ChooseEncoding(file.readStream(SDD_STREAM_INFO, CharsetWordPlace::kReach), options.encoding);
  // A drawing stream of unknown size counts as 0 bytes, which still allows one section and one
  // read.
  const uint64_t maxSections = MaxSections(file.streamSize(SDD_STREAM_DRAWING).value_or(0));
  // reads a section may take before the host gives up on it
  const uint64_t maxReads = maxSections;

  // Declared before the session, so it is destroyed after it: the session holds a reference to the
  // collector and may still need it while cleaning up on an early return or an exception.
  Collector collector(r.doc, options.trace, kUserWord, options.serial, options.limits);
  FilterSession session(t, file.storage(), collector);
  if (!session.allocated()) {
    Fail(r, ErrorKind::kFilter, "out of memory");
    return;
  }
  FileInfo info{};
  if (const int32_t status =
          session.open(collector.filterUser1(), options.serial, info, options.extended);
      status != SDD_STATUS_OK) {
    StatusFailure f = StatusError(file, status);
    Fail(r, f.kind, std::move(f.words));
    return;
  }
  // The length is bounded by the array, so a type name that fills it without a terminator is taken
  // whole and nothing behind it is read.
  r.doc.typeName.assign(info.typeName, strnlen(info.typeName, sizeof info.typeName));

  // Sections handed out as they end; their reads are over and the next
  // section's first call (OutSectionType) starts a new one.
  std::optional<Utf8Converter> sectionText;
  // Stays empty when nobody takes sections as they end. handOut then does nothing, and the
  // sections remain in r.doc for the caller.
  if (options.onSection || text != nullptr) sectionText.emplace(r.doc.encoding.name);
  if (text != nullptr) collector.streamText(*sectionText, text->options);
  // Turns whatever a callback throws into CallbackFailure, which ConvertCompound reports as kIo.
  // Without this, a callback's bad_alloc or other exception would look like a failure of the
  // filter or of the host. Only the callback itself runs inside; an exception from ConvertSection
  // keeps its own type.
  auto callback = [](auto &&fn) {
    try {
      fn();
    } catch (const std::bad_alloc &) {
      throw CallbackFailure{"out of memory"};
    } catch (const std::exception &e) {
      throw CallbackFailure{e.what()};
    } catch (...) {
      throw CallbackFailure{"the section callback failed"};
    }
  };
  // Passes on what the last section left behind: as texts when a TextStream is given, which then
  // wins over onSection, else as converted sections. It runs before each new section and once more
  // after the loop, so the callbacks never see a section that is still being read.
  auto handOut = [&] {
    if (!sectionText) return;
    if (text != nullptr) {
      collector.closeText();
      for (size_t i = 0; i < collector.texts(); ++i)
        callback([&] { text->onText(r.doc, collector.text(i)); });
      collector.clearTexts();
    } else {
      for (Section &s : r.doc.sections) {
        ConvertSection(*sectionText, s);
        callback([&] { options.onSection(r.doc, std::move(s)); });
      }
    }
    collector.recycle(r.doc.sections);
  };

  std::optional<StatusFailure> failure;
  // Only records the failure. Each caller still has to break out of its own loop; the outer loop
  // then ends on its `!failure` test.
  auto stop = [&](ErrorKind kind, std::string words) {
    failure = StatusFailure{kind, std::move(words)};
  };
  // The previous section is handed out before the cap is tested. With a cap of 1, the first
  // section is read, and unless the document ended with it, the second pass hands it out and then
  // stops.
  for (uint64_t sections = 0; !failure && !collector.documentEnded(); ++sections) {
    handOut();
    if (sections == maxSections) {
      stop(ErrorKind::kFilter,
           "the filter reported more sections than the document can hold; stopped");
      break;
    }
    if (const int32_t status = session.section(); status != SDD_STATUS_OK) {
      failure = StatusError(file, status);
      break;
    }
    for (uint64_t reads = 0;; ++reads) {
      if (reads == maxReads) {
        stop(ErrorKind::kFilter, "the filter kept reading one section without end; stopped");
        break;
      }
      // The call count and the position are taken after beginRead and right before the read, so
      // the comparison below measures this read alone.
      collector.beginRead();
      const uint64_t callsBefore = collector.calls();
      const uint32_t before = session.position();
      session.read();
      // Tested before the end of the section or document, so output over the limit is refused even
      // when the last read produced it.
      if (collector.overLimit()) {
        stop(ErrorKind::kFilter, collector.failed()
                                     ? "out of memory"
                                     : "the document produced more output than the host accepts; "
                                       "stopped");
        break;
      }
      if (collector.documentEnded() || collector.sectionEnded()) break;
      // Either sign of progress is enough: a read that leaves the position at 4096 but raises the
      // call count from 10 to 11 goes on. Only when both stand still would the next read be likely
      // to repeat this one.
      if (collector.calls() == callsBefore && session.position() == before) {
        stop(ErrorKind::kFilter, "the filter made no progress reading the document; stopped");
        break;
      }
    }
  }
  // Closed on success and failure alike, before the last section is handed out. An exception skips
  // this line and leaves the cleanup to the session's destructor.
  session.close();
  if (failure) {
    // The section being read at the failure is not handed to the callbacks, but earlier ones
    // already were; a caller that takes sections one by one must expect a refusal after them.
    Fail(r, failure->kind, std::move(failure->words));
    r.doc.convertText();
    return;
  }
  // The loop ends as soon as the document does, before its own handOut could run for the last
  // section.
  handOut();
  r.doc.convertText();
  // Set last, because handOut and convertText can still throw, and ConvertCompound then turns that
  // into a refusal.
  r.ok = true;
  r.kind = ErrorKind::kNone;
}

}  // namespace

// The division rounds down and the 1 is added after it, so a stream shorter than
// kMinBytesPerSection gives 1 and one of exactly twice that gives 3. Drive uses the result as its
// cap on reads per section too.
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

// The result lives outside the try block, so the handlers add their refusal to what was already
// collected. CallbackFailure does not derive from std::exception and needs its own handler;
// bad_alloc does, so it has to be caught first.
ConvertResult ConvertCompound(const FilterTable &t, CompoundFile &file, const std::string &name,
                              const ConvertOptions &options, const TextStream *text) {
  ConvertResult r;
  try {
    // Set before the conversion starts, so callbacks that receive r.doc already see the name.
    r.doc.path = name;
    // Without a drawing stream the filter is not asked: another program's
    // compound file, or a damaged one (the stream listed but its sectors
    // unusable, or the file cut short where its directory was).
    const CompoundFile::Entry drawing = file.entry(SDD_STREAM_DRAWING);
    if (drawing == CompoundFile::Entry::kStream)
      Drive(t, file, options, text, r);
    else if (drawing == CompoundFile::Entry::kUnopenable || file.cutShort())
      Fail(r, ErrorKind::kDamaged, Describe(OpenError::kDamaged));
    else if (const Content c = DescribeCompound(file); c.damaged)
      Fail(r, ErrorKind::kDamaged, c.reason);  // ours by its class, its drawing stream lost
    else
      Fail(r, ErrorKind::kNotPresentation, "not a StarOffice drawing or presentation: " + c.reason);
  } catch (const CallbackFailure &e) {
    Fail(r, ErrorKind::kIo, e.words);
  } catch (const std::bad_alloc &) {
    Fail(r, ErrorKind::kFilter, "out of memory");
  } catch (const std::exception &e) {
    Fail(r, ErrorKind::kFilter, std::string("internal error: ") + e.what());
  } catch (...) {
    Fail(r, ErrorKind::kFilter, "internal error");
  }
  return r;
}

namespace {

ConvertResult OpenAndConvertFile(const FilterTable &t, const std::string &path,
                                 const ConvertOptions &options, const TextStream *text) {
  try {
    OpenError error = OpenError::kNone;
    std::string detail;
    std::unique_ptr<CompoundFile> file = CompoundFile::Open(path, error, detail);
    if (!file) {
      ConvertResult r;
      r.doc.path = path;
      Fail(r, KindOfOpenError(error), Describe(error, detail));
      return r;
    }
    // The file is owned here and lives until the conversion has returned.
    return ConvertCompound(t, *file, path, options, text);
  } catch (...) {
    // Reports any exception as lack of memory and leaves doc.path empty, as copying the path could
    // throw again.
    ConvertResult r;
    r.kind = ErrorKind::kFilter;
    r.error = "out of memory";
    return r;
  }
}

// The name only labels the result; nothing is opened by it.
ConvertResult OpenAndConvertMemory(const FilterTable &t, const void *data, size_t size,
                                   const std::string &name, const ConvertOptions &options,
                                   const TextStream *text) {
  try {
    OpenError error = OpenError::kNone;
    std::string detail;
    std::unique_ptr<CompoundFile> file = CompoundFile::OpenMemory(data, size, error, detail);
    if (!file) {
      ConvertResult r;
      r.doc.path = name;
      Fail(r, KindOfOpenError(error), Describe(error, detail));
      return r;
    }
    return ConvertCompound(t, *file, name, options, text);
  } catch (...) {
    ConvertResult r;
    r.kind = ErrorKind::kFilter;
    r.error = "out of memory";
    return r;
  }
}

}  // namespace

ConvertResult ConvertFile(const FilterTable &t, const std::string &path,
                          const ConvertOptions &options) {
  return OpenAndConvertFile(t, path, options, nullptr);
}

// With a TextStream, options.onSection is not called even when it is set.
ConvertResult ConvertFile(const FilterTable &t, const std::string &path,
                          const ConvertOptions &options, const TextStream &text) {
  return OpenAndConvertFile(t, path, options, &text);
}

ConvertResult ConvertMemory(const FilterTable &t, const void *data, size_t size,
                            const std::string &name, const ConvertOptions &options) {
  return OpenAndConvertMemory(t, data, size, name, options, nullptr);
}

ConvertResult ConvertMemory(const FilterTable &t, const void *data, size_t size,
                            const std::string &name, const ConvertOptions &options,
                            const TextStream &text) {
  return OpenAndConvertMemory(t, data, size, name, options, &text);
}

}  // namespace sddhost
