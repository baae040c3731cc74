// TEMPORARY (until the host core library has ConvertMemory): a compound
// file in memory through libgsf's memory input, served as HostIo records,
// and ConvertMemory, a copy of ConvertFile over it. Goes when the library
// lands.
#include "interim_memory.h"

#include <gsf/gsf.h>
#include <sddconv/filter_loader.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>

namespace sddpy_interim {
using namespace sddhost;
namespace {

// Statuses the records answer with besides 0.
constexpr int32_t kFailed = 1;

// A storage or stream record: the HostIo operations first, as the filter
// expects, then what the host keeps about it.
struct Node {
  HostIo io;
  GsfInput *input = nullptr;  // the stream (null for the storage)
  MemoryCompound::Impl *owner = nullptr;
  bool isStorage = false;
};

Node *NodeOf(HostIo *io) { return reinterpret_cast<Node *>(io); }

std::once_flag gGsfInit;

// libgsf logs what it finds wrong in a damaged file to standard error (in
// the domains "libgsf:msole" and the like, and in the default domain); the
// host reports each file in one line of its own, so those messages go.
// Other domains pass on.
void DropLibgsfMessages(const gchar *domain, GLogLevelFlags level, const gchar *message,
                        gpointer data) {
  if (domain == nullptr || std::strncmp(domain, "libgsf", 6) == 0) return;
  g_log_default_handler(domain, level, message, data);
}

}  // namespace

struct MemoryCompound::Impl {
  MemoryCompound *self = nullptr;
  GsfInfile *root = nullptr;
  Node storageNode;
  std::list<Node> streams;  // stable addresses: each record is a HostIo

  ~Impl() {
    for (Node &n : streams)
      if (n.input != nullptr) g_object_unref(n.input);
    if (root != nullptr) g_object_unref(root);
  }

  static int32_t Close(HostIo *io) {
    Node *n = NodeOf(io);
    if (n->isStorage) return 0;  // the storage is the host's to close
    Impl *impl = n->owner;
    auto it = std::find_if(impl->streams.begin(), impl->streams.end(),
                           [n](const Node &s) { return &s == n; });
    if (it == impl->streams.end()) return kFailed;
    if (it->input != nullptr) g_object_unref(it->input);
    impl->streams.erase(it);
    return 0;
  }

  static int32_t Read(HostIo *io, void *buffer, uint32_t count, uint32_t *got) {
    Node *n = NodeOf(io);
    *got = 0;
    if (n->input == nullptr) return kFailed;
    const gsf_off_t left = gsf_input_remaining(n->input);
    const size_t want = static_cast<size_t>(std::min<gsf_off_t>(left < 0 ? 0 : left, count));
    if (want == 0) return 0;
    if (gsf_input_read(n->input, want, static_cast<guint8 *>(buffer)) == nullptr) return kFailed;
    *got = static_cast<uint32_t>(want);
    return 0;
  }

  static int32_t SeekTo(Node *n, uint32_t mode, int64_t position) {
    if (n->input == nullptr || mode != SDD_IO_SEEK_SET) return kFailed;
    // libgsf refuses positions past the end; the filter may ask for one and
    // then reads the end of the data there.
    const gsf_off_t size = gsf_input_size(n->input);
    if (position < 0) return kFailed;
    const gsf_off_t target = std::min<gsf_off_t>(position, size);
    return gsf_input_seek(n->input, target, G_SEEK_SET) ? kFailed : 0;
  }

  static int32_t Seek(HostIo *io, uint32_t mode, uint32_t position) {
    return SeekTo(NodeOf(io), mode, position);
  }

  static int32_t Seek64(HostIo *io, uint32_t mode, uint32_t low, uint32_t high) {
    const uint64_t position = (static_cast<uint64_t>(high) << 32) | low;
    if (position > static_cast<uint64_t>(INT64_MAX)) return kFailed;
    return SeekTo(NodeOf(io), mode, static_cast<int64_t>(position));
  }

  static int32_t Tell(HostIo *io, uint32_t *position) {
    Node *n = NodeOf(io);
    *position = 0;
    if (n->input == nullptr) return kFailed;
    *position = static_cast<uint32_t>(gsf_input_tell(n->input));
    return 0;
  }

  static int32_t Tell64(HostIo *io, int64_t *position) {
    Node *n = NodeOf(io);
    *position = 0;
    if (n->input == nullptr) return kFailed;
    *position = gsf_input_tell(n->input);
    return 0;
  }

  static int32_t GetInfo(HostIo *io, uint32_t query, void *) {
    Node *n = NodeOf(io);
    if (n->isStorage) return query == SDD_IO_QUERY_STORAGE ? 0 : kFailed;
    return query == SDD_IO_QUERY_SEEK64 ? 0 : kFailed;
  }

  static int32_t Open(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t) {
    if (result == nullptr) return kFailed;
    *result = nullptr;
    if (desc == nullptr || desc->parent == nullptr) return kFailed;
    Node *parent = NodeOf(desc->parent);
    if (!parent->isStorage) return kFailed;
    Impl *impl = parent->owner;
    ++impl->self->openCalls_;
    if (kind != SDD_IO_OPEN_KIND_STREAM) return kFailed;
    const size_t length = strnlen(desc->name, sizeof desc->name);
    if (length == sizeof desc->name) return kFailed;  // no NUL: not a name
    GsfInput *child = gsf_infile_child_by_name(impl->root, desc->name);
    if (child == nullptr) return kFailed;
    if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
      g_object_unref(child);  // a storage, not a stream
      return kFailed;
    }
    Node &n = impl->streams.emplace_back();
    Fill(n, impl, false);
    n.input = child;
    *result = &n.io;
    return 0;
  }

  static void Fill(Node &n, Impl *impl, bool storage) {
    n.io = HostIo{};
    n.io.close = &Close;
    n.io.read = &Read;
    n.io.seek = &Seek;
    n.io.tell = &Tell;
    n.io.getInfo = &GetInfo;
    n.io.open = &Open;
    n.io.seek64 = &Seek64;
    n.io.tell64 = &Tell64;
    n.owner = impl;
    n.isStorage = storage;
  }
};

MemoryCompound::MemoryCompound(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->self = this;
  Impl::Fill(impl_->storageNode, impl_.get(), true);
}

MemoryCompound::~MemoryCompound() = default;

std::unique_ptr<MemoryCompound> MemoryCompound::OpenMemory(const void *data, size_t size) {
  std::call_once(gGsfInit, [] {
    gsf_init();
    g_log_set_default_handler(DropLibgsfMessages, nullptr);
    g_type_class_ref(GSF_INPUT_MEMORY_TYPE);
    g_type_class_ref(GSF_INFILE_MSOLE_TYPE);
  });
  // Borrowed bytes: the caller keeps them alive for the whole conversion.
  GsfInput *file =
      gsf_input_memory_new(static_cast<const guint8 *>(data), static_cast<gsf_off_t>(size), FALSE);
  if (file == nullptr) return nullptr;
  GError *err = nullptr;
  GsfInfile *root = gsf_infile_msole_new(file, &err);
  g_object_unref(file);
  if (root == nullptr) {
    if (err != nullptr) g_error_free(err);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->root = root;
  return std::unique_ptr<MemoryCompound>(new MemoryCompound(std::move(impl)));
}

HostIo *MemoryCompound::storage() { return &impl_->storageNode.io; }

std::optional<uint64_t> MemoryCompound::streamSize(const std::string &name) const {
  GsfInput *child = gsf_infile_child_by_name(impl_->root, name.c_str());
  if (child == nullptr) return std::nullopt;
  const gsf_off_t size = gsf_input_size(child);
  g_object_unref(child);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

std::optional<std::vector<uint8_t>> MemoryCompound::readStream(const std::string &name,
                                                               size_t limit) const {
  GsfInput *child = gsf_infile_child_by_name(impl_->root, name.c_str());
  if (child == nullptr) return std::nullopt;
  const gsf_off_t size = gsf_input_size(child);
  const size_t n = static_cast<size_t>(std::min<gsf_off_t>(size < 0 ? 0 : size, limit));
  std::vector<uint8_t> bytes(n);
  const bool ok = n == 0 || gsf_input_read(child, n, bytes.data()) != nullptr;
  g_object_unref(child);
  if (!ok) return std::nullopt;
  return bytes;
}

int MemoryCompound::openStreams() const { return static_cast<int>(impl_->streams.size()); }

}  // namespace sddpy_interim

namespace sddpy_interim {

namespace {

// The charset word sits behind a name of at most 65535 bytes and 5 more.
constexpr size_t kInfoHeadBytes = 2 + 65535 + 5 + 2;
// First user word of every document; the second is the document's serial.
constexpr uint32_t kUserWord = 0x53444443;  // "SDDC"

uint32_t Word(const void *data, size_t index) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t *>(data) + 4 * index, sizeof v);
  return v;
}

uint32_t Position(const FilterTable &t, HostIo *storage, FilterProc *proc) {
  t.streamTell(storage, proc);
  uint8_t block[SDD_SAVE_BLOCK_SIZE] = {};
  t.getData(block, proc);
  return Word(block, 0);
}

// Names the first stream of those the filter needs that the file lacks.
std::string MissingStream(const MemoryCompound &file) {
  for (const char *name : {"StarDrawDocument3", "SfxStyleSheets", "SfxDocumentInfo"})
    if (!file.streamSize(name)) return name;
  return {};
}

std::string StatusError(const MemoryCompound &file, int32_t status) {
  if (status == SDD_STATUS_NO_STREAM) {
    const std::string missing = MissingStream(file);
    if (!missing.empty())
      return "lacks the stream \"" + missing + "\" that the filter needs (status 9)";
  }
  return DescribeStatus(status);
}

}  // namespace

ConvertResult ConvertMemory(const FilterTable &t, const void *data, size_t size,
                            const std::string &path, const ConvertOptions &options) {
  ConvertResult r;
  r.doc.path = path;
  try {
    std::unique_ptr<MemoryCompound> file = MemoryCompound::OpenMemory(data, size);
    if (!file) {
      r.error = Describe(OpenError::kNotCompound);
      return r;
    }
    r.doc.encoding =
        ChooseEncoding(file->readStream("SfxDocumentInfo", kInfoHeadBytes), options.encoding);
    const uint64_t maxSections = MaxSections(file->streamSize("StarDrawDocument3").value_or(0));
    // reads a section may take before the host gives up on it
    const uint64_t maxReads = maxSections;

    HostIo *storage = file->storage();
    Collector collector(r.doc, options.trace, kUserWord, options.serial, options.limits);
    FilterProc *proc = t.allocProc();
    if (proc == nullptr) {
      r.error = "out of memory";
      return r;
    }
    void *state = nullptr;
    t.localUp(storage, &state, proc);
    InstallRoutines(t, proc);
    t.setUser(kUserWord, options.serial, proc);

    FileInfo info{};
    int32_t status = t.streamOpen(storage, 0, 0, &info, proc);
    collector.note("VwStreamOpen", status);
    if (status != SDD_STATUS_OK) {
      t.freeProc(proc);
      r.error = StatusError(*file, status);
      return r;
    }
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
      r.doc.sections.clear();
    };

    std::string failure;
    for (uint64_t sections = 0; failure.empty() && !collector.documentEnded(); ++sections) {
      handOut();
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
        const uint64_t callsBefore = collector.calls();
        const uint32_t before = Position(t, storage, proc);
        collector.note("VwStreamRead", t.streamRead(storage, proc));
        if (collector.overLimit()) {
          failure = collector.failed()
                        ? "out of memory"
                        : "the document produced more output than the host accepts; stopped";
          break;
        }
        if (collector.documentEnded() || collector.sectionEnded()) break;
        if (collector.calls() == callsBefore && Position(t, storage, proc) == before) {
          failure = "the filter made no progress reading the document; stopped";
          break;
        }
      }
    }
    t.streamClose(storage, proc);
    collector.note("VwStreamClose", 0);
    t.freeProc(proc);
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

}  // namespace sddpy_interim
