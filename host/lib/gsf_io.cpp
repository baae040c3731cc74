#include "gsf_io.h"

#include <gsf/gsf.h>
#include <sddconv/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>

namespace sddhost {
namespace {

// Statuses the records answer with besides 0.
constexpr int32_t kFailed = 1;

// A storage or stream record: the HostIo operations first, as the filter
// expects, then what the host keeps about it.
struct Node {
  HostIo io;
  GsfInput *input = nullptr;  // the stream (null for the storage)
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

}  // namespace

struct CompoundFile::Impl {
  CompoundFile *self = nullptr;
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

CompoundFile::CompoundFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->self = this;
  Impl::Fill(impl_->storageNode, impl_.get(), true);
}

CompoundFile::~CompoundFile() = default;

std::unique_ptr<CompoundFile> CompoundFile::Open(const std::string &path, OpenError &error,
                                                 std::string &detail) {
  std::call_once(gGsfInit, [] {
    gsf_init();
    g_log_set_default_handler(DropLibgsfMessages, nullptr);
    // Set the classes up once, here: documents open on several threads at
    // once, and a class made on first use by one of them would be read by
    // the others through GLib's own locking alone. The references are kept.
    g_type_class_ref(GSF_INPUT_STDIO_TYPE);
    g_type_class_ref(GSF_INFILE_MSOLE_TYPE);
  });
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
  GError *err = nullptr;
  GsfInput *file = gsf_input_stdio_new(path.c_str(), &err);
  if (file == nullptr) {
    error = OpenError::kUnreadable;
    if (err != nullptr) {
      detail = err->message;
      g_error_free(err);
    }
    return nullptr;
  }
  GsfInfile *root = gsf_infile_msole_new(file, &err);
  g_object_unref(file);
  if (root == nullptr) {
    error = OpenError::kNotCompound;
    if (err != nullptr) g_error_free(err);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->root = root;
  return std::unique_ptr<CompoundFile>(new CompoundFile(std::move(impl)));
}

HostIo *CompoundFile::storage() { return &impl_->storageNode.io; }

std::optional<uint64_t> CompoundFile::streamSize(const std::string &name) const {
  GsfInput *child = gsf_infile_child_by_name(impl_->root, name.c_str());
  if (child == nullptr) return std::nullopt;
  const gsf_off_t size = gsf_input_size(child);
  g_object_unref(child);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

std::optional<std::vector<uint8_t>> CompoundFile::readStream(const std::string &name,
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
      return "not a compound file (not a StarOffice presentation)";
  }
  return "unknown error";
}

}  // namespace sddhost
