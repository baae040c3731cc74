// SPDX-License-Identifier: Apache-2.0
#include "gsf_io.h"

#include <fcntl.h>
#include <gsf/gsf.h>
#include <sddconv/document.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "compound_check.h"

namespace sddhost {
namespace {

// The streams whose structure is checked before libgsf opens the file: the
// ones the filter reads (the drawing stream first).
const std::vector<std::string_view> kReadStreams = {SDD_STREAM_DRAWING, SDD_STREAM_STYLES,
                                                    SDD_STREAM_INFO, SDD_STREAM_VERSIONS};

// Statuses the records answer with besides 0.
constexpr int32_t kFailed = 1;

// A stream up to this size is read whole when it is first opened, and the
// filter's reads and seeks are served from those bytes; a longer one is
// read through libgsf as the filter asks.
constexpr uint64_t kMaxStreamInMemory = uint64_t{16} << 20;

// A storage or stream record: the HostIo operations first, as the filter
// expects, then what the host keeps about it.
struct Node {
  HostIo io;
  GsfInput *input = nullptr;  // the stream (null for the storage), the owner's
  // the stream's bytes when they were read whole (the owner's), else null
  const std::string *bytes = nullptr;
  gsf_off_t at = 0;  // this open's position in it
  CompoundFile::Impl *owner = nullptr;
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

void InitGsf() {
  std::call_once(gGsfInit, [] {
    gsf_init();
    g_log_set_default_handler(DropLibgsfMessages, nullptr);
    // Set the classes up once, here: documents open on several threads at
    // once, and a class made on first use by one of them would be read by
    // the others through GLib's own locking alone. The references are kept.
    g_type_class_ref(GSF_INPUT_STDIO_TYPE);
    g_type_class_ref(GSF_INPUT_MEMORY_TYPE);
    g_type_class_ref(GSF_INFILE_MSOLE_TYPE);
  });
}

// Holds one reference to a GObject and drops it on every path out.
template <typename T>
struct Ref {
  T *p = nullptr;
  explicit Ref(T *object) : p(object) {}
  ~Ref() {
    if (p != nullptr) g_object_unref(p);
  }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
  T *release() { return std::exchange(p, nullptr); }
};

// True when the child libgsf opened is a storage, not a stream.
bool IsStorage(GsfInput *child) {
  return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

// A stream by name, or null when there is none or the name is a storage.
GsfInput *StreamChild(GsfInfile *root, const char *name) {
  GsfInput *child = gsf_infile_child_by_name(root, name);
  if (child != nullptr && IsStorage(child)) {
    g_object_unref(child);
    return nullptr;
  }
  return child;
}

}  // namespace

struct CompoundFile::Impl {
  CompoundFile *self = nullptr;
  GsfInfile *root = nullptr;
  GsfInput *source = nullptr;  // the whole file, for the check of its sectors
  Node storageNode;
  std::list<Node> streams;  // stable addresses: each record is a HostIo
  // Each stream opened once per document and shared by every open of it
  // (each keeps its own position): libgsf makes a GObject and reads a small
  // stream whole for every child it opens.
  std::map<std::string, GsfInput *, std::less<>> children;  // owned references
  // The streams read whole, by name (nullopt: read through libgsf). Every
  // libgsf call casts its objects through GLib's type checks, which threads
  // that convert at once slow each other down in: with 8 jobs a batch spent
  // a sixth more CPU there than with one, most of it on the filter's reads.
  std::map<std::string, std::optional<std::string>, std::less<>> wholes;

  ~Impl() {
    for (auto &[name, child] : children) g_object_unref(child);
    if (root != nullptr) g_object_unref(root);
    if (source != nullptr) g_object_unref(source);
  }

  // A stream by name, or null when there is none or the name is a storage;
  // borrowed from `children`.
  GsfInput *child(std::string_view name) {
    if (auto it = children.find(name); it != children.end()) return it->second;
    GsfInput *c = StreamChild(root, std::string(name).c_str());
    if (c == nullptr) return nullptr;
    Ref<GsfInput> held(c);  // dropped if the map cannot take it
    children.emplace(std::string(name), c);
    return held.release();
  }
  // The bytes of stream `name` (`child`), read whole on first use; null for
  // one too long, or one libgsf cannot read to its end (it is then read as
  // the filter asks, and fails where libgsf fails).
  const std::string *whole(std::string_view name, GsfInput *child) {
    try {
      auto it = wholes.find(name);
      if (it == wholes.end()) {
        std::optional<std::string> bytes;
        const gsf_off_t size = gsf_input_size(child);
        if (size >= 0 && static_cast<uint64_t>(size) <= kMaxStreamInMemory) {
          std::string b(static_cast<size_t>(size), '\0');
          if (!gsf_input_seek(child, 0, G_SEEK_SET) &&
              (size == 0 ||
               gsf_input_read(child, b.size(), reinterpret_cast<guint8 *>(b.data())) != nullptr))
            bytes = std::move(b);
        }
        it = wholes.emplace(std::string(name), std::move(bytes)).first;
      }
      return it->second ? &*it->second : nullptr;
    } catch (const std::bad_alloc &) {
      return nullptr;  // read through libgsf then
    }
  }

  // `n`'s stream at `n`'s position; false when libgsf cannot go there.
  static bool Place(Node *n) {
    return gsf_input_tell(n->input) == n->at || !gsf_input_seek(n->input, n->at, G_SEEK_SET);
  }

  static int32_t Close(HostIo *io) {
    Node *n = NodeOf(io);
    if (n->isStorage) return 0;  // the storage is the host's to close
    Impl *impl = n->owner;
    auto it = std::find_if(impl->streams.begin(), impl->streams.end(),
                           [n](const Node &s) { return &s == n; });
    if (it == impl->streams.end()) return kFailed;
    impl->streams.erase(it);
    return 0;
  }

  static int32_t Read(HostIo *io, void *buffer, uint32_t count, uint32_t *got) {
    Node *n = NodeOf(io);
    *got = 0;
    if (n->input == nullptr) return kFailed;
    if (n->bytes != nullptr) {
      const std::string &b = *n->bytes;
      const auto at = static_cast<uint64_t>(n->at);
      const size_t want = at >= b.size() ? 0 : std::min<size_t>(b.size() - at, count);
      if (want != 0) std::memcpy(buffer, b.data() + at, want);
      n->at += static_cast<gsf_off_t>(want);
      *got = static_cast<uint32_t>(want);
      return 0;
    }
    if (!Place(n)) return kFailed;
    const gsf_off_t left = gsf_input_remaining(n->input);
    const size_t want = static_cast<size_t>(std::min<gsf_off_t>(left < 0 ? 0 : left, count));
    if (want == 0) return 0;
    if (gsf_input_read(n->input, want, static_cast<guint8 *>(buffer)) == nullptr) return kFailed;
    n->at = gsf_input_tell(n->input);
    *got = static_cast<uint32_t>(want);
    return 0;
  }

  static int32_t SeekTo(Node *n, uint32_t mode, int64_t position) {
    if (n->input == nullptr || mode != SDD_IO_SEEK_SET) return kFailed;
    // libgsf refuses positions past the end; the filter may ask for one and
    // then reads the end of the data there.
    const gsf_off_t size =
        n->bytes != nullptr ? static_cast<gsf_off_t>(n->bytes->size()) : gsf_input_size(n->input);
    if (position < 0) return kFailed;
    const gsf_off_t target = std::min<gsf_off_t>(position, size);
    if (n->bytes == nullptr && gsf_input_seek(n->input, target, G_SEEK_SET)) return kFailed;
    n->at = target;
    return 0;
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
    *position = static_cast<uint32_t>(n->at);
    return 0;
  }

  static int32_t Tell64(HostIo *io, int64_t *position) {
    Node *n = NodeOf(io);
    *position = 0;
    if (n->input == nullptr) return kFailed;
    *position = n->at;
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
    const std::string_view name(desc->name, length);
    GsfInput *child = impl->child(name);
    if (child == nullptr) return kFailed;  // missing, or a storage
    const std::string *bytes = impl->whole(name, child);
    Node &n = impl->streams.emplace_back();
    Fill(n, impl, false);
    n.input = child;
    n.bytes = bytes;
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

  // Opens `source` (the whole file) as a compound file; drops the
  // reference it is given. `bytes`, when not null, are the file's bytes
  // that `source` reads from memory: the checks below read them directly.
  static std::unique_ptr<CompoundFile> OpenInput(GsfInput *source, const std::string_view *bytes,
                                                 OpenError &error, std::string &detail) {
    Ref<GsfInput> input(source);
    const auto size = static_cast<uint64_t>(std::max<gsf_off_t>(gsf_input_size(input.p), 0));
    // The checks read a few dozen sectors a document. Each libgsf call
    // makes several of GLib's type checks, which threads converting at once
    // slow each other down in, so bytes in memory are read without it.
    const ReadAt readAt = [&](uint64_t at, void *to, size_t n) {
      if (bytes != nullptr) {
        if (at > bytes->size() || n > bytes->size() - at) return false;
        std::memcpy(to, bytes->data() + at, n);
        return true;
      }
      return at <= static_cast<uint64_t>(INT64_MAX) &&
             !gsf_input_seek(input.p, static_cast<gsf_off_t>(at), G_SEEK_SET) &&
             gsf_input_read(input.p, n, static_cast<guint8 *>(to)) != nullptr;
    };
    // The signature tells another file from a damaged compound file, which
    // libgsf refuses alike.
    uint8_t head[sizeof kCompoundSignature] = {};
    const bool hasSignature = size >= sizeof head && readAt(0, head, sizeof head) &&
                              std::memcmp(head, kCompoundSignature, sizeof head) == 0;
    if (!hasSignature) {
      error = OpenError::kNotCompound;
      return nullptr;
    }
    // Damage that libgsf would pass over quietly, or report as a missing
    // stream, is named before it reads the file.
    if (std::optional<std::string> damage = FindCompoundDamage(size, readAt, kReadStreams)) {
      error = OpenError::kDamaged;
      detail = std::move(*damage);
      return nullptr;
    }
    if (gsf_input_seek(input.p, 0, G_SEEK_SET)) {
      error = OpenError::kDamaged;
      return nullptr;
    }
    GError *err = nullptr;
    GsfInfile *root = gsf_infile_msole_new(input.p, &err);
    if (err != nullptr) g_error_free(err);
    if (root == nullptr) {
      error = OpenError::kDamaged;
      return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->root = root;
    impl->source = input.release();
    error = OpenError::kNone;
    return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(impl)));
  }
};

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->self = this;
  Impl::Fill(impl_->storageNode, impl_.get(), true);
}

CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::Open(const std::string &path, OpenError &error,
                                                 std::string &detail) {
  InitGsf();
  error = OpenError::kNone;
  detail.clear();
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    error = errno == ENOENT ? OpenError::kMissing : OpenError::kUnreadable;
    detail = std::strerror(errno);
    return nullptr;
  }
  if (S_ISDIR(st.st_mode)) {
    error = OpenError::kIsDirectory;
    return nullptr;
  }
  // Asked first, so that the reason is the system's words alone: libgsf's
  // own message repeats the path, which the caller prints already.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = OpenError::kUnreadable;
    detail = std::strerror(errno);
    return nullptr;
  }
  ::close(fd);
  GError *err = nullptr;
  GsfInput *file = gsf_input_stdio_new(path.c_str(), &err);
  if (err != nullptr) g_error_free(err);
  if (file == nullptr) {
    error = OpenError::kUnreadable;
    return nullptr;
  }
  return Impl::OpenInput(file, nullptr, error, detail);
}

std::unique_ptr<CompoundFile> CompoundFile::OpenMemory(const void *data, size_t size,
                                                       OpenError &error) {
  std::string detail;
  return OpenMemory(data, size, error, detail);
}

std::unique_ptr<CompoundFile> CompoundFile::OpenMemory(const void *data, size_t size,
                                                       OpenError &error, std::string &detail) {
  InitGsf();
  error = OpenError::kNone;
  detail.clear();
  static const uint8_t kNothing = 0;  // libgsf wants an address even for no bytes
  GsfInput *input =
      gsf_input_memory_new(data != nullptr ? static_cast<const guint8 *>(data) : &kNothing,
                           static_cast<gsf_off_t>(data != nullptr ? size : 0), FALSE);
  if (input == nullptr) {
    error = OpenError::kNotCompound;
    return nullptr;
  }
  const std::string_view bytes(data != nullptr ? static_cast<const char *>(data) : "",
                               data != nullptr ? size : 0);
  return Impl::OpenInput(input, &bytes, error, detail);
}

HostIo *CompoundFile::storage() { return &impl_->storageNode.io; }

std::optional<uint64_t> CompoundFile::streamSize(const std::string &name) const {
  GsfInput *child = impl_->child(name);
  if (child == nullptr) return std::nullopt;
  const gsf_off_t size = gsf_input_size(child);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

CompoundFile::Entry CompoundFile::entry(const std::string &name) const {
  if (impl_->children.count(name) != 0) return Entry::kStream;
  if (GsfInput *child = gsf_infile_child_by_name(impl_->root, name.c_str())) {
    if (IsStorage(child)) {
      g_object_unref(child);
      return Entry::kStorage;
    }
    // kept for the opens of it that follow (the drawing stream's is asked
    // before the filter opens it)
    Ref<GsfInput> held(child);
    impl_->children.emplace(name, child);
    held.release();
    return Entry::kStream;
  }
  const int children = gsf_infile_num_children(impl_->root);
  for (int i = 0; i < children; ++i) {
    const char *listed = gsf_infile_name_by_index(impl_->root, i);
    if (listed != nullptr && name == listed) return Entry::kUnopenable;
  }
  return Entry::kMissing;
}

std::optional<std::vector<uint8_t>> CompoundFile::readStream(const std::string &name,
                                                             size_t limit) const {
  GsfInput *child = impl_->child(name);
  if (child == nullptr || gsf_input_seek(child, 0, G_SEEK_SET)) return std::nullopt;
  const gsf_off_t size = gsf_input_size(child);
  const size_t n = static_cast<size_t>(std::min<gsf_off_t>(size < 0 ? 0 : size, limit));
  std::vector<uint8_t> bytes(n);
  if (n != 0 && gsf_input_read(child, n, bytes.data()) == nullptr) return std::nullopt;
  return bytes;
}

bool CompoundFile::cutShort() const {
  // The header: sector size as a power of two at 0x1E, the first directory
  // sector at 0x30, the number of allocation-table sectors at 0x2C and the
  // first 109 of their numbers from 0x4C. Sector n starts at (n + 1) * size.
  constexpr gsf_off_t kHeaderBytes = 512;
  constexpr uint32_t kLastSectorNumber = 0xFFFFFFFA;  // above it: markers
  constexpr uint32_t kFree = 0xFFFFFFFF;
  constexpr size_t kHeaderTableEntries = 109;
  GsfInput *in = impl_->source;
  const gsf_off_t fileSize = gsf_input_size(in);
  uint8_t header[kHeaderBytes];
  if (fileSize < kHeaderBytes || gsf_input_seek(in, 0, G_SEEK_SET) ||
      gsf_input_read(in, sizeof header, header) == nullptr)
    return true;
  auto u32 = [](const uint8_t *p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
  };
  const unsigned shift = header[0x1E] | header[0x1F] << 8;
  if (shift != 9 && shift != 12) return true;
  const gsf_off_t sectorSize = gsf_off_t{1} << shift;
  // Whole sectors of the file: one cut partway holds part of what it should.
  const uint64_t sectors = static_cast<uint64_t>(fileSize / sectorSize - 1);
  const uint32_t directory = u32(header + 0x30);
  if (directory > kLastSectorNumber || directory >= sectors) return true;
  const size_t tables = std::min<size_t>(u32(header + 0x2C), kHeaderTableEntries);
  std::vector<uint8_t> table(static_cast<size_t>(sectorSize));
  for (size_t t = 0; t < tables; ++t) {
    const uint32_t at = u32(header + 0x4C + 4 * t);
    if (at > kLastSectorNumber || at >= sectors) return true;
    if (gsf_input_seek(in, (gsf_off_t{at} + 1) * sectorSize, G_SEEK_SET) ||
        gsf_input_read(in, table.size(), table.data()) == nullptr)
      return true;
    // Every sector the table marks as used must be in the file.
    const uint64_t first = t * table.size() / 4;
    for (size_t i = 0; i < table.size() / 4; ++i)
      if (u32(table.data() + 4 * i) != kFree && first + i >= sectors) return true;
  }
  return false;
}

std::optional<std::array<uint8_t, 16>> CompoundFile::classId() const {
  std::array<uint8_t, 16> id{};
  if (!gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(impl_->root), id.data())) return std::nullopt;
  for (uint8_t b : id)
    if (b != 0) return id;
  return std::nullopt;
}

int CompoundFile::openStreams() const { return static_cast<int>(impl_->streams.size()); }

std::string LibgsfVersion() {
  return std::to_string(libgsf_major_version) + "." + std::to_string(libgsf_minor_version) + "." +
         std::to_string(libgsf_micro_version);
}

const char *Describe(OpenError error) {
  switch (error) {
    case OpenError::kNone:
      return "no error";
    case OpenError::kMissing:
      return "no such file";
    case OpenError::kUnreadable:
      return "cannot be read";
    case OpenError::kIsDirectory:
      return "is a directory (use -r to convert the files in it)";
    case OpenError::kNotCompound:
      return "not a compound file";
    case OpenError::kDamaged:
      return "damaged compound file (cut short or overwritten)";
  }
  return "unknown error";
}

std::string Describe(OpenError error, const std::string &detail) {
  if (detail.empty()) return Describe(error);
  if (error == OpenError::kDamaged) return "damaged compound file (" + detail + ")";
  if (error == OpenError::kUnreadable) return std::string(Describe(error)) + ": " + detail;
  return Describe(error);
}

}  // namespace sddhost
