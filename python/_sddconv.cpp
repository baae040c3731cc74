// SPDX-License-Identifier: Apache-2.0
// _sddconv: the compiled part of the sddconv Python package. It converts
// one document to the text or JSON text the command line writes, or to the
// dict that JSON stands for, or hands out its sections one at a time; the
// package around it (sddconv/__init__.py) checks the arguments and turns
// failures into exceptions. The GIL is released for the whole conversion:
// documents read on several Python threads at once run in parallel.
#include <dlfcn.h>
#include <pybind11/pybind11.h>
// RapidJSON as libsddconv takes it: lengths as size_t
#define RAPIDJSON_NO_SIZETYPEDEFINE
namespace rapidjson {
using SizeType = std::size_t;
}  // namespace rapidjson
#include <pybind11/stl.h>
#include <rapidjson/reader.h>
#include <sddconv/collection.h>
#include <sddconv/document.h>
#include <sddconv/encoding.h>
#include <sddconv/filter_loader.h>
#include <sddconv/raster.h>
#include <sddconv/render_parts.h>
#include <sddconv/text_stream.h>
#include <sddconv/utf8.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace py = pybind11;
using namespace sddhost;

namespace {

// Why a conversion failed, as the package's exceptions tell it apart. The
// numbers are shared with sddconv/__init__.py.
enum class Kind : int {
  kNone = 0,
  kNoSuchFile = 1,
  kUnreadable = 2,
  kIsDirectory = 3,
  kNotCompound = 4,
  kNotPresentation = 5,
  kProtected = 6,
  kDamaged = 7,
  kFilter = 8,
};

Kind KindOf(const ConvertResult &r) {
  switch (r.kind) {
    case ErrorKind::kNone:
      return Kind::kNone;
    case ErrorKind::kNotCompound:
      return Kind::kNotCompound;
    case ErrorKind::kDamaged:
      return Kind::kDamaged;
    case ErrorKind::kNotPresentation:
      return Kind::kNotPresentation;
    case ErrorKind::kProtected:
      return Kind::kProtected;
    case ErrorKind::kFilter:
      return Kind::kFilter;
    case ErrorKind::kMissing:
      return Kind::kNoSuchFile;
    case ErrorKind::kIsDirectory:
      return Kind::kIsDirectory;
    case ErrorKind::kUnreadable:
    case ErrorKind::kIo:
      return Kind::kUnreadable;
  }
  return Kind::kFilter;
}

// The filter, loaded once per process on first use.
struct Filter {
  std::unique_ptr<FilterLibrary> library;
  std::string error;
};

// libsddfilter.so: $SDDCONV_FILTER when set, else beside the libsddconv
// this module loaded (the build tree's root, or the library folder of an
// installed tree).
std::string FilterPath() {
  if (const char *env = std::getenv("SDDCONV_FILTER"); env != nullptr && *env != '\0') return env;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void *>(&sddhost::DefaultFilterPath), &info) == 0 ||
      info.dli_fname == nullptr)
    return "libsddfilter.so";
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(info.dli_fname).parent_path();
  std::error_code ec;
  for (const char *name : {"libsddfilter.so", SDD_PY_FILTER_SONAME})
    if (fs::exists(dir / name, ec)) return (dir / name).lexically_normal().string();
  return (dir / "libsddfilter.so").string();
}

// Call without the GIL: the first call loads the library, and a second
// thread waits for it.
const Filter &GetFilter() {
  static const Filter filter = [] {
    Filter f;
    f.library = FilterLibrary::Load(FilterPath(), f.error);
    return f;
  }();
  return filter;
}

// A document to convert: a path, or the bytes of a read-only buffer
// (bytes, a read-only memoryview) held for as long as the Input lives.
// Destroy it with the GIL held.
class Input {
 public:
  Input(const std::optional<std::string> &path, const py::object &data, const std::string &name,
        const std::string &encoding, bool extended)
      : name(name), encoding(encoding), extended(extended) {
    if (!data.is_none()) {
      if (PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
      if (view_.readonly == 0) {
        // The package copies writable buffers: the caller could change them
        // while another thread reads them.
        PyBuffer_Release(&view_);
        throw py::type_error("data must be a read-only buffer");
      }
      held_ = true;
      this->data = static_cast<const char *>(view_.buf);
      size = static_cast<size_t>(view_.len);
      inMemory = true;
    } else if (path) {
      this->path = *path;
    } else {
      throw py::type_error("either a path or data is needed");
    }
  }
  ~Input() {
    if (held_) PyBuffer_Release(&view_);
  }
  Input(const Input &) = delete;
  Input &operator=(const Input &) = delete;

  std::string path;  // the file to read, when not in memory
  std::string name;  // the document's name in the results ("file" in JSON)
  const char *data = nullptr;
  size_t size = 0;
  bool inMemory = false;
  std::string encoding;
  bool extended = true;  // the filter's extended output

 private:
  Py_buffer view_{};
  bool held_ = false;
};

// Files up to this size are read into memory whole to be converted.
constexpr uint64_t kMaxReadWhole = uint64_t{8} << 20;

// Runs one conversion; no GIL may be held. Never throws. With `text`, the
// text is written as the filter reads (options.onSection is not called).
ConvertResult Convert(const Input &in, const ConvertOptions &options,
                      const TextStream *text = nullptr) {
  const Filter &filter = GetFilter();
  if (!filter.library) {
    ConvertResult r;
    r.doc.path = in.name;
    r.kind = ErrorKind::kFilter;
    r.error = filter.error;
    return r;
  }
  ConvertOptions withEncoding = options;
  withEncoding.extended = in.extended;
  withEncoding.encoding = in.encoding;
  auto fromMemory = [&](const void *data, size_t size) {
    return text != nullptr
               ? ConvertMemory(filter.library->table(), data, size, in.name, withEncoding, *text)
               : ConvertMemory(filter.library->table(), data, size, in.name, withEncoding);
  };
  if (in.inMemory) return fromMemory(in.data, in.size);
  // A file is read whole and converted from memory, as the command line
  // does: the compound file's reader makes hundreds of small reads and
  // seeks of a file on disk. A large one is read from the disk.
  std::string bytes;
  bool whole = false;
  try {
    whole = ReadSmallFile(in.path, kMaxReadWhole, bytes);
  } catch (const std::bad_alloc &) {
    whole = false;  // then from the disk
  }
  if (whole) return fromMemory(bytes.data(), bytes.size());
  ConvertResult r = text != nullptr
                        ? ConvertFile(filter.library->table(), in.path, withEncoding, *text)
                        : ConvertFile(filter.library->table(), in.path, withEncoding);
  r.doc.path = in.name;
  return r;
}

// (kind, error, text): kind 0 and the text, or the failure.
using Outcome = std::tuple<int, std::string, py::object>;

py::str Utf8(const std::string &s) {
  // The renderers write valid UTF-8; "replace" keeps a fault from raising.
  PyObject *o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (o == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

Outcome Failure(const ConvertResult &r) {
  const Kind kind = KindOf(r);
  // A failure is never kind 0, which the package reads as success.
  return {static_cast<int>(kind == Kind::kNone ? Kind::kFilter : kind), r.error, py::none()};
}

// The document's text or JSON text (one line, as JSON Lines has it), built
// section by section as the filter reads so the document never sits in
// memory twice.
Outcome Render(const std::optional<std::string> &path, const py::object &data,
               const std::string &name, const std::string &encoding, bool extended, bool json,
               bool notes) {
  const Input in(path, data, name, encoding, extended);
  std::string out;
  std::optional<ConvertResult> r;
  {
    py::gil_scoped_release release;
    std::string body;
    size_t sections = 0;
    ConvertOptions options;
    if (json) {
      options.onSection = [&](const Document &, Section &&section) {
        AppendJsonSection(section, sections++, true, body);
      };
      r.emplace(Convert(in, options));
    } else {
      // text as the command line writes it: each section's text made as
      // the filter reads, with no section tree kept
      TextStream text;
      text.options.notes = notes;
      text.onText = [&](const Document &, std::string_view t) {
        if (sections++ != 0) AppendSectionSeparator(body);
        body.append(t);
      };
      r.emplace(Convert(in, options, &text));
    }
    if (r->ok) {
      if (json) {
        try {
          const std::string head = JsonTextBegin(r->doc, true);
          const std::string end = JsonTextEnd(sections, true, r->doc);
          out.reserve(head.size() + body.size() + end.size());
          out.append(head).append(body).append(end);
        } catch (const std::exception &e) {
          r->ok = false;
          r->kind = ErrorKind::kFilter;
          r->error = std::string("internal error: ") + e.what();
        }
      } else {
        out = std::move(body);
      }
    }
  }
  if (!r->ok) return Failure(*r);
  return {0, std::string(), Utf8(out)};
}

// (kind, error, [dict]): the document's pictures, each once, in the order
// they are first shown, as `sddconv images` writes them. The sections are
// not kept.
Outcome Images(const std::optional<std::string> &path, const py::object &data,
               const std::string &name, const std::string &encoding) {
  const Input in(path, data, name, encoding, true);  // pictures are extended output
  std::optional<ConvertResult> r;
  {
    py::gil_scoped_release release;
    ConvertOptions options;
    options.onSection = [](const Document &, Section &&) {};
    r.emplace(Convert(in, std::move(options)));
  }
  if (!r->ok) return Failure(*r);
  py::list out;
  for (const PictureFile &f : PictureFiles(r->doc)) {
    const Picture &p = *f.picture;
    py::dict d;
    d["slide"] = f.slide;
    d["number"] = f.number;
    d["format"] = p.formatName();
    d["bytes"] = py::bytes(reinterpret_cast<const char *>(p.bytes.data()), p.bytes.size());
    d["sha256"] = p.sha256;
    d["complete"] = p.complete;
    d["suffix"] = f.suffix;
    out.append(std::move(d));
  }
  return {0, std::string(), std::move(out)};
}

// (kind, error, bytes): one slide as SVG or PNG (slide 0: the first), or
// the document as PDF (slide 0: every slide). Kind -1 with the words: the
// document has no such slide. Each page is drawn as its section ends.
Outcome RenderPicture(const std::optional<std::string> &path, const py::object &data,
                      const std::string &name, const std::string &encoding, bool extended,
                      const std::string &format, size_t slide, uint32_t width) {
  const Input in(path, data, name, encoding, extended);
  std::string out, error;
  std::optional<ConvertResult> r;
  {
    py::gil_scoped_release release;
    const bool pdf = format == "pdf";
    const size_t wanted = slide == 0 && !pdf ? 1 : slide;
    std::optional<Document> head;
    std::unique_ptr<PdfWriter> writer;
    size_t sections = 0;
    auto headOf = [&](const Document &doc) { return DocumentHead(doc, in.name); };
    auto startPdf = [&](const Document &doc) {
      head = headOf(doc);
      writer = std::make_unique<PdfWriter>(*head, [&out](std::string_view b) {
        out.append(b);
        return true;
      });
    };
    ConvertOptions options;
    options.onSection = [&](const Document &doc, Section &&section) {
      const size_t number = ++sections;
      if (wanted != 0 && number != wanted) return;
      if (pdf) {
        if (!writer) startPdf(doc);
        CatchUpPictures(*head, doc);
        writer->addPage(*head, section, number);
        return;
      }
      if (!head) head = headOf(doc);
      CatchUpPictures(*head, doc);
      PngOptions png;
      png.width = width;
      out = format == "png" ? RenderPngPage(*head, section, number, {}, png)
                            : RenderSvgPage(*head, section, number);
    };
    r.emplace(Convert(in, std::move(options)));
    if (r->ok) {
      try {
        if (pdf && !writer && wanted == 0) startPdf(r->doc);
        if (wanted != 0 && sections < wanted)
          error = "the document has " + std::to_string(sections) + " slide" +
                  (sections == 1 ? "" : "s") + ", not " + std::to_string(wanted);
        else if (pdf)
          writer->finish();
      } catch (const std::exception &e) {
        r->ok = false;
        r->kind = ErrorKind::kFilter;
        r->error = e.what();
      }
    }
  }
  if (!r->ok) return Failure(*r);
  if (!error.empty()) return {-1, error, py::none()};
  return {0, std::string(), py::bytes(out)};
}

// The distinct strings and integers of one document's JSON, each to be made
// into a Python object once however often the document holds it: a
// ten-slide deck holds some 900 strings and 900 integers beyond CPython's
// small ones, of which 45 and a few dozen differ. Strings and integers are
// immutable, so a shared one reads as its copies would. Filled without the
// GIL, as the sections are read; bounded by the tapes that name them.
class TapeValues {
 public:
  struct Text {
    const std::string *bytes;  // the table's own key (a node that stays put)
    bool ascii;                // made as a one-byte string without decoding
  };

  size_t text(std::string_view s) {
    if (auto it = textIds_.find(s); it != textIds_.end()) return it->second;
    const auto added = textIds_.emplace(std::string(s), texts_.size()).first;
    texts_.push_back({&added->first, IsAscii(s)});
    return added->second;
  }
  size_t integer(int64_t v) {
    const auto [it, added] = intIds_.try_emplace(v, ints_.size());
    if (added) ints_.push_back(v);
    return it->second;
  }

  const std::vector<Text> &texts() const { return texts_; }
  const std::vector<int64_t> &integers() const { return ints_; }

 private:
  static bool IsAscii(std::string_view s) {
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    size_t i = 0;
    uint64_t seen = 0;
    for (uint64_t x; i + 8 <= s.size(); i += 8) {
      std::memcpy(&x, s.data() + i, 8);
      seen |= x;
    }
    for (; i < s.size(); ++i) seen |= static_cast<unsigned char>(s[i]);
    return (seen & kHighBits) == 0;
  }

  // found by views of the text as well as by strings
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> textIds_;
  std::vector<Text> texts_;
  std::unordered_map<int64_t, size_t> intIds_;
  std::vector<int64_t> ints_;
};

// A section's JSON as a flat list of events, read from the text the JSON
// writer makes (RapidJSON's reader): made without the GIL, so that under it
// only the Python objects are made, not the text's tree as well. Strings,
// keys and integers outside CPython's small ones are named by their place
// in the document's TapeValues.
class JsonTape {
 public:
  enum class Op : uint8_t {
    kObject,
    kEndObject,
    kArray,
    kEndArray,
    kKey,        // at: the key's text
    kString,     // at: its text
    kSmallInt,   // i: one CPython keeps made
    kSharedInt,  // at: the integer's place
    kUint,       // u: one above int64_t
    kDouble,
    kBool,
    kNull
  };
  struct Event {
    explicit Event(Op o) : op(o) {}
    Op op;
    bool flag = false;
    union {
      int64_t i = 0;
      uint64_t u;
      double d;
      size_t at;
    };
    size_t size = 0;  // a container's number of members
  };

  /// Reads one JSON value; false when it is not one.
  bool read(std::string_view json, TapeValues &values) {
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(json.data(), json.size());
    Handler h{*this, values};
    return !reader
                .Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream,
                                                                                           h)
                .IsError();
  }

  const std::vector<Event> &events() const { return events_; }

 private:
  struct Handler {
    JsonTape &t;
    TapeValues &values;
    bool push(Op op) {
      t.events_.emplace_back(op);
      return true;
    }
    bool chars(Op op, const char *s, size_t n) {
      Event e(op);
      e.at = values.text(std::string_view(s, n));
      t.events_.push_back(e);
      return true;
    }
    bool Null() { return push(Op::kNull); }
    bool Bool(bool b) {
      Event e(Op::kBool);
      e.flag = b;
      t.events_.push_back(e);
      return true;
    }
    bool Int(int v) { return Int64(v); }
    bool Uint(unsigned v) { return Int64(v); }
    bool Int64(int64_t v) {
      // the range CPython keeps made (its small integers)
      const bool small = v >= -5 && v <= 256;
      Event e(small ? Op::kSmallInt : Op::kSharedInt);
      if (small)
        e.i = v;
      else
        e.at = values.integer(v);
      t.events_.push_back(e);
      return true;
    }
    bool Uint64(uint64_t v) {
      if (v <= static_cast<uint64_t>(INT64_MAX)) return Int64(static_cast<int64_t>(v));
      Event e(Op::kUint);
      e.u = v;
      t.events_.push_back(e);
      return true;
    }
    bool Double(double v) {
      Event e(Op::kDouble);
      e.d = v;
      t.events_.push_back(e);
      return true;
    }
    bool RawNumber(const char *, size_t, bool) { return false; }  // not asked for
    bool String(const char *s, size_t n, bool) { return chars(Op::kString, s, n); }
    bool Key(const char *s, size_t n, bool) { return chars(Op::kKey, s, n); }
    // a container's event learns its size when it closes: the dict or
    // list is then made at its size at once
    bool open(Op op) {
      t.open_.push_back(t.events_.size());
      return push(op);
    }
    bool close(Op op, size_t members) {
      if (t.open_.empty()) return false;
      t.events_[t.open_.back()].size = members;
      t.open_.pop_back();
      return push(op);
    }
    bool StartObject() { return open(Op::kObject); }
    bool EndObject(size_t members) { return close(Op::kEndObject, members); }
    bool StartArray() { return open(Op::kArray); }
    bool EndArray(size_t members) { return close(Op::kEndArray, members); }
  };

  std::vector<Event> events_;
  std::vector<size_t> open_;  // the containers not closed yet
};

// The Python objects of a document's TapeValues, each made when first met;
// with the GIL, and let go with it. Each is held once here and counted again
// for every place it goes.
class SharedObjects {
 public:
  explicit SharedObjects(const TapeValues &values)
      : values_(values),
        texts_(values.texts().size(), nullptr),
        keyed_(values.texts().size(), false),
        ints_(values.integers().size(), nullptr) {}
  ~SharedObjects() {
    for (PyObject *o : texts_) Py_XDECREF(o);
    for (PyObject *o : ints_) Py_XDECREF(o);
  }
  SharedObjects(const SharedObjects &) = delete;
  SharedObjects &operator=(const SharedObjects &) = delete;

  // Borrowed references, or null with Python's error set.
  PyObject *text(size_t id) {
    if (id >= texts_.size()) return Missing();
    if (texts_[id] == nullptr) texts_[id] = MakeText(values_.texts()[id]);
    return texts_[id];
  }
  /// A key is interned: the caller's literals find it by identity.
  PyObject *key(size_t id) {
    PyObject *o = text(id);
    if (o != nullptr && !keyed_[id]) {
      PyUnicode_InternInPlace(&texts_[id]);
      keyed_[id] = true;
      o = texts_[id];
    }
    return o;
  }
  PyObject *integer(size_t id) {
    if (id >= ints_.size()) return Missing();
    if (ints_[id] == nullptr) ints_[id] = PyLong_FromLongLong(values_.integers()[id]);
    return ints_[id];
  }

 private:
  static PyObject *Missing() {
    PyErr_SetString(PyExc_RuntimeError, "JSON tape names a value it does not hold");
    return nullptr;
  }
  static PyObject *MakeText(const TapeValues::Text &t) {
    const std::string &s = *t.bytes;
    const auto n = static_cast<Py_ssize_t>(s.size());
    if (t.ascii) {
      // the cheapest string there is: its bytes copied, nothing decoded
      PyObject *o = PyUnicode_New(n, 127);
      if (o != nullptr && n != 0) std::memcpy(PyUnicode_1BYTE_DATA(o), s.data(), s.size());
      return o;
    }
    // The renderers write valid UTF-8; "replace" keeps a fault from raising.
    return PyUnicode_DecodeUTF8(s.data(), n, "replace");
  }

  const TapeValues &values_;
  std::vector<PyObject *> texts_;  // owned references
  std::vector<bool> keyed_;        // interned already
  std::vector<PyObject *> ints_;   // owned references
};

// The Python value of a tape, made in one pass over its events with the
// containers not closed yet on a stack (each owns its container until it
// closes into the one around it). A new reference, or null with Python's
// error set.
PyObject *MakeFromTape(const JsonTape &t, SharedObjects &shared) {
  // A section is a few levels deep; anything deeper is a fault.
  constexpr size_t kMaxDepth = 16;
  struct Open {
    PyObject *container;
    PyObject *key;  // a dict's key for the value to come (borrowed)
    Py_ssize_t next, size;
    bool dict;
  };
  std::array<Open, kMaxDepth> open{};
  size_t depth = 0;
  PyObject *result = nullptr;
  auto fail = [&](const char *why) -> PyObject * {
    if (why != nullptr && !PyErr_Occurred()) PyErr_SetString(PyExc_RuntimeError, why);
    for (size_t i = 0; i < depth; ++i) Py_DECREF(open[i].container);  // unset items are null
    Py_XDECREF(result);
    return nullptr;
  };
  using Op = JsonTape::Op;
  for (const JsonTape::Event &e : t.events()) {
    PyObject *value = nullptr;
    switch (e.op) {
      case Op::kObject:
      case Op::kArray: {
        if (depth == kMaxDepth) return fail("JSON tree too deep");
        const auto size = static_cast<Py_ssize_t>(e.size);
        const bool dict = e.op == Op::kObject;
        PyObject *c = dict ? _PyDict_NewPresized(size) : PyList_New(size);
        if (c == nullptr) return fail(nullptr);
        open[depth++] = Open{c, nullptr, 0, size, dict};
        continue;
      }
      case Op::kEndObject:
      case Op::kEndArray: {
        if (depth == 0 || open[depth - 1].dict != (e.op == Op::kEndObject))
          return fail("JSON tape out of order");
        const Open &done = open[depth - 1];
        if (!done.dict && done.next != done.size) return fail("JSON tape cut short");
        value = done.container;
        --depth;
        break;
      }
      case Op::kKey:
        if (depth == 0 || !open[depth - 1].dict || open[depth - 1].key != nullptr)
          return fail("JSON tape out of order");
        open[depth - 1].key = shared.key(e.at);
        if (open[depth - 1].key == nullptr) return fail(nullptr);
        continue;
      case Op::kString:
        value = shared.text(e.at);
        Py_XINCREF(value);
        break;
      case Op::kSmallInt:
        value = PyLong_FromLongLong(e.i);
        break;
      case Op::kSharedInt:
        value = shared.integer(e.at);
        Py_XINCREF(value);
        break;
      case Op::kUint:
        value = PyLong_FromUnsignedLongLong(e.u);
        break;
      case Op::kDouble:
        value = PyFloat_FromDouble(e.d);
        break;
      case Op::kBool:
        value = e.flag ? Py_True : Py_False;
        Py_INCREF(value);
        break;
      case Op::kNull:
        value = Py_None;
        Py_INCREF(value);
        break;
    }
    if (value == nullptr) return fail(nullptr);
    if (depth == 0) {
      if (result != nullptr) {
        Py_DECREF(value);
        return fail("JSON tape holds two values");
      }
      result = value;
      continue;
    }
    Open &top = open[depth - 1];
    if (top.dict) {
      const int failed = top.key != nullptr ? PyDict_SetItem(top.container, top.key, value) : -1;
      Py_DECREF(value);
      top.key = nullptr;
      if (failed != 0) return fail("JSON tape out of order");
    } else {
      if (top.next == top.size) {
        Py_DECREF(value);
        return fail("JSON tape out of order");
      }
      PyList_SET_ITEM(top.container, top.next++, value);  // takes the reference
    }
  }
  if (depth != 0) return fail("JSON tape cut short");
  if (result == nullptr) return fail("empty JSON tape");
  return result;
}

// The Python objects of `sddconv json` for one document, made through the C
// API with the GIL: the head (everything but the sections) from the JSON
// renderer's tree, the sections, the bulk, from the tapes of the JSON text
// the command line writes (the tests hold the dicts equal to it).
class DictMaker {
 public:
  DictMaker() = default;
  DictMaker(const DictMaker &) = delete;
  DictMaker &operator=(const DictMaker &) = delete;
  ~DictMaker() {
    for (auto &[k, v] : keys_) Py_DECREF(v);
  }

  /// The Python value of a JSON tree; with the GIL. Made through the C API
  /// straight away: a document's dict is thousands of objects, and every
  /// one is made while no other thread may run Python.
  py::object tree(const nlohmann::ordered_json &j) {
    PyObject *o = make(j, 0);
    if (o == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
  }

  /// The Python value of a tape whose values `shared` makes; with the GIL.
  py::object tape(const JsonTape &t, SharedObjects &shared) {
    PyObject *o = MakeFromTape(t, shared);
    if (o == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(o);
  }

 private:
  static constexpr int kMaxDepth = 16;

  // A new reference, or null with Python's error set.
  PyObject *make(const nlohmann::ordered_json &j, int depth) {
    // The head is a few levels deep, a section not many more; anything
    // deeper is a fault.
    if (depth > kMaxDepth) {
      PyErr_SetString(PyExc_RuntimeError, "JSON tree too deep");
      return nullptr;
    }
    using T = nlohmann::ordered_json::value_t;
    switch (j.type()) {
      case T::object: {
        PyObject *d = PyDict_New();
        if (d == nullptr) return nullptr;
        for (const auto &[k, v] : j.items()) {
          PyObject *key = this->key(k);
          PyObject *value = key ? make(v, depth + 1) : nullptr;
          const int failed = value ? PyDict_SetItem(d, key, value) : -1;
          Py_XDECREF(value);
          if (failed != 0) {
            Py_DECREF(d);
            return nullptr;
          }
        }
        return d;
      }
      case T::array: {
        PyObject *l = PyList_New(static_cast<Py_ssize_t>(j.size()));
        if (l == nullptr) return nullptr;
        for (size_t i = 0; i < j.size(); ++i) {
          PyObject *value = make(j[i], depth + 1);
          if (value == nullptr) {
            Py_DECREF(l);
            return nullptr;
          }
          PyList_SET_ITEM(l, static_cast<Py_ssize_t>(i), value);  // takes the reference
        }
        return l;
      }
      case T::string: {
        const std::string &s = j.get_ref<const std::string &>();
        // The renderers write valid UTF-8; "replace" keeps a fault from raising.
        return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
      }
      case T::boolean:
        return PyBool_FromLong(j.get<bool>() ? 1 : 0);
      case T::number_integer:
        return PyLong_FromLongLong(j.get<int64_t>());
      case T::number_unsigned:
        return PyLong_FromUnsignedLongLong(j.get<uint64_t>());
      case T::number_float:
        return PyFloat_FromDouble(j.get<double>());
      default:
        Py_RETURN_NONE;
    }
  }

  // Keys are interned once: every frame's dict shares them. A borrowed
  // reference (the table holds one), or null with Python's error set.
  PyObject *key(std::string_view k) {
    auto it = keys_.find(k);
    if (it != keys_.end()) return it->second;
    PyObject *o = PyUnicode_FromStringAndSize(k.data(), static_cast<Py_ssize_t>(k.size()));
    if (o == nullptr) return nullptr;
    PyUnicode_InternInPlace(&o);
    keys_.emplace(std::string(k), o);
    return o;
  }

  // found by views of the text as well as by strings
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, PyObject *, KeyHash, std::equal_to<>> keys_;  // owned references
};

// A document read for its dict but for the Python objects: its head's
// tree, its sections' tapes and their values, or why it failed.
struct ReadDocument {
  ConvertResult r;
  JsonTape head;  // the whole document with no sections
  std::vector<JsonTape> sections;
  TapeValues values;
};

// A section's JSON, as the command line writes it, read into `tape`
// (`text` is room for it); without the GIL. Throws when it does not read
// back, which the conversion reports as its failure.
void ReadSectionTape(const Section &section, size_t index, const JsonOptions &options,
                     std::string &text, JsonTape &tape, TapeValues &values) {
  text.clear();
  AppendJsonSection(section, index, true, text, options);
  // a section after the first follows a comma in the document's text
  const size_t start = text.find_first_not_of(", \n");
  if (!tape.read(std::string_view(text).substr(start == std::string::npos ? text.size() : start),
                 values))
    throw std::runtime_error("the section's JSON did not read back");
}

// Reads `in` into `out`; without the GIL, and never throws. Each
// section's JSON is written and read into a tape as the section ends.
void PrepareDict(const Input &in, const JsonOptions &options, ReadDocument &out) {
  ConvertOptions convert;
  std::string text;
  convert.onSection = [&](const Document &, Section &&section) {
    const size_t index = out.sections.size();
    ReadSectionTape(section, index, options, text, out.sections.emplace_back(), out.values);
  };
  ConvertResult &r = out.r;
  r = Convert(in, convert);
  if (!r.ok) return;
  try {
    // the command line's text of a document whose sections are not there
    const std::string head = JsonTextBegin(r.doc, true) + JsonTextEnd(0, true, r.doc, options);
    if (!out.head.read(head, out.values)) throw std::runtime_error("the JSON did not read back");
    r.doc = Document();  // all it holds is in the head now
  } catch (const std::exception &e) {
    r.ok = false;
    r.kind = ErrorKind::kFilter;
    r.error = std::string("internal error: ") + e.what();
  }
}

// The dict of a read document, or its failure; with the GIL.
Outcome MakeDict(const ReadDocument &d) {
  if (!d.r.ok) return Failure(d.r);
  DictMaker make;
  SharedObjects shared(d.values);
  py::object doc = make.tape(d.head, shared);
  py::list list(d.sections.size());
  for (size_t i = 0; i < d.sections.size(); ++i) list[i] = make.tape(d.sections[i], shared);
  doc[py::str("sections")] = std::move(list);
  return {0, std::string(), std::move(doc)};
}

// (kind, error, dict): kind 0 and the document's dict, or the failure. Only
// making the Python objects needs the GIL.
Outcome ReadDict(const std::optional<std::string> &path, const py::object &data,
                 const std::string &name, const std::string &encoding, bool extended,
                 bool placeholders) {
  const Input in(path, data, name, encoding, extended);
  const JsonOptions options{.placeholders = placeholders};
  ReadDocument d;
  {
    py::gil_scoped_release release;
    PrepareDict(in, options, d);
  }
  return MakeDict(d);
}

// Documents read on threads of the module's own for read_many: the caller
// puts inputs and takes their dicts in the same order. Up to `threads`
// documents are converted at once without the GIL while the taking thread
// makes the dicts of those done, so no thread waits for the GIL to hand a
// finished document over. How far ahead of the taker the puts run is the
// caller's to bound.
class ManyReader {
 public:
  static constexpr size_t kMaxThreads = 256;

  ManyReader(const std::string &encoding, bool extended, bool placeholders, size_t threads)
      : encoding_(encoding), extended_(extended), options_{.placeholders = placeholders} {
    if (threads == 0 || threads > kMaxThreads)
      throw py::value_error("threads must be 1 to " + std::to_string(kMaxThreads));
    workers_.reserve(threads);
    try {
      for (size_t i = 0; i < threads; ++i) workers_.emplace_back([this] { run(); });
    } catch (const std::system_error &e) {
      stop();  // the ones started so far
      throw std::runtime_error(std::string("cannot start the reading threads: ") + e.what());
    }
  }
  ~ManyReader() {
    // The jobs hold buffers of Python objects: they go with the GIL, once
    // no worker reads them any more.
    if (PyGILState_Check()) {
      py::gil_scoped_release release;
      stop();
    } else {
      stop();
    }
  }
  ManyReader(const ManyReader &) = delete;
  ManyReader &operator=(const ManyReader &) = delete;

  /// Queues one input (a path, or a read-only buffer held until it is taken).
  void put(const std::optional<std::string> &path, const py::object &data,
           const std::string &name) {
    auto job = std::make_unique<Job>(path, data, name, encoding_, extended_);
    std::lock_guard lock(mu_);
    if (stopping_) throw py::value_error("the reader is closed");
    waiting_.push_back(job.get());
    jobs_.push_back(std::move(job));
    work_.notify_one();
  }

  /// (kind, error, dict) of the oldest input not taken yet.
  Outcome take() {
    std::unique_ptr<Job> job;
    {
      std::lock_guard lock(mu_);
      if (jobs_.empty()) throw py::value_error("no input to take");
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    {
      py::gil_scoped_release release;
      std::unique_lock lock(mu_);
      ready_.wait(lock, [&] { return job->done; });
    }
    if (job->cancelled)
      return {static_cast<int>(Kind::kFilter), "the reader was closed", py::none()};
    Outcome made = MakeDict(job->doc);
    // A worker frees what it made: freed here, on a thread that did not
    // allocate it, each block waits for its arena's lock, and this thread
    // is the one all the others wait for.
    std::lock_guard lock(mu_);
    spent_.push_back(std::move(job->doc));
    return made;
  }

  /// Stops the workers once their documents are done; inputs not started
  /// are given up.
  void close() {
    {
      py::gil_scoped_release release;
      stop();
    }
    std::lock_guard lock(mu_);
    jobs_.clear();  // with the GIL
  }

 private:
  struct Job {
    Job(const std::optional<std::string> &path, const py::object &data, const std::string &name,
        const std::string &encoding, bool extended)
        : in(path, data, name, encoding, extended) {}
    Input in;
    ReadDocument doc;
    bool done = false;       // doc is final
    bool cancelled = false;  // never read: the reader closed first
  };

  void run() {
    for (;;) {
      Job *job = nullptr;
      std::vector<ReadDocument> spent;
      {
        std::unique_lock lock(mu_);
        work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        job = waiting_.front();
        waiting_.pop_front();
        spent.swap(spent_);
      }
      spent.clear();
      try {
        PrepareDict(job->in, options_, job->doc);
      } catch (const std::exception &e) {  // memory, say: the document's failure
        job->doc.r.ok = false;
        job->doc.r.kind = ErrorKind::kFilter;
        job->doc.r.error = std::string("internal error: ") + e.what();
      }
      {
        std::lock_guard lock(mu_);
        job->done = true;
      }
      ready_.notify_all();
    }
  }

  // Without the GIL.
  void stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      for (Job *job : waiting_) job->done = job->cancelled = true;
      waiting_.clear();
    }
    work_.notify_all();
    ready_.notify_all();
    for (std::thread &t : workers_)
      if (t.joinable()) t.join();
  }

  const std::string encoding_;
  const bool extended_;
  const JsonOptions options_;
  std::mutex mu_;
  std::condition_variable work_;           // a job waits, or the reader stops
  std::condition_variable ready_;          // a job is done
  std::deque<std::unique_ptr<Job>> jobs_;  // put and not taken, oldest first
  std::deque<Job *> waiting_;              // of those, the ones no worker has started
  std::vector<ReadDocument> spent_;        // documents taken, for a worker to free
  std::vector<std::thread> workers_;
  bool stopping_ = false;
};

// (kind, error, list): the document in the content-extraction server's
// recursive metadata list (RenderTika).
Outcome ReadTika(const std::optional<std::string> &path, const py::object &data,
                 const std::string &name, const std::string &encoding, bool extended) {
  const Input in(path, data, name, encoding, extended);
  std::optional<ConvertResult> r;
  nlohmann::ordered_json list;
  {
    py::gil_scoped_release release;
    r.emplace(Convert(in, ConvertOptions{}));
    if (r->ok) {
      try {
        list = RenderTika(r->doc);
      } catch (const std::exception &e) {
        r->ok = false;
        r->kind = ErrorKind::kFilter;
        r->error = std::string("internal error: ") + e.what();
      }
    }
  }
  if (!r->ok) return Failure(*r);
  return {0, std::string(), DictMaker().tree(list)};
}

// The sections of one document, one at a time: a thread converts it and
// hands each section over through a queue of a few, so memory holds no more
// than that however long the document is.
class SectionReader {
 public:
  SectionReader(const std::optional<std::string> &path, const py::object &data,
                const std::string &name, const std::string &encoding, bool extended,
                bool placeholders)
      : in_(path, data, name, encoding, extended), options_{.placeholders = placeholders} {}
  ~SectionReader() {
    // The reading thread needs no GIL; other Python threads go on while it ends.
    if (PyGILState_Check()) {
      py::gil_scoped_release release;
      stop();
    } else {
      stop();
    }
  }
  SectionReader(const SectionReader &) = delete;
  SectionReader &operator=(const SectionReader &) = delete;

  /// The next section's dict, or None after the last (then result() tells
  /// whether the document converted).
  py::object next() {
    std::unique_ptr<Piece> piece;
    {
      py::gil_scoped_release release;
      std::unique_lock lock(mu_);
      if (!started_) {
        started_ = true;
        worker_ = std::thread([this] { run(); });
      }
      cv_.wait(lock, [&] { return !queue_.empty() || done_; });
      if (!queue_.empty()) {
        piece = std::move(queue_.front());
        queue_.pop_front();
        cv_.notify_all();
      }
    }
    if (!piece) return py::none();
    SharedObjects shared(piece->values);
    return make_.tape(piece->tape, shared);
  }

  /// (kind, error) once next() has returned None; kind 0 when converted.
  std::tuple<int, std::string> result() {
    std::lock_guard lock(mu_);
    if (!done_) return {static_cast<int>(Kind::kFilter), "the document is still being read"};
    return {static_cast<int>(kind_), error_};
  }

  /// Stops the conversion at the next section's end and waits for its
  /// thread.
  void close() {
    py::gil_scoped_release release;
    stop();
  }

 private:
  // Sections waiting in the queue at most.
  static constexpr size_t kQueued = 4;

  // A section read into its tape on the reading thread: next() only makes
  // the Python objects.
  struct Piece {
    JsonTape tape;
    TapeValues values;  // its own: the next section's are filled meanwhile
  };

  void run() {
    ConvertOptions options;
    std::string text;
    size_t sections = 0;
    options.onSection = [&](const Document &, Section &&section) {
      auto piece = std::make_unique<Piece>();
      ReadSectionTape(section, sections++, options_, text, piece->tape, piece->values);
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return queue_.size() < kQueued || cancelled_; });
      // A closed reader stops the conversion: the library closes the
      // document and reports the throw as a failure, which no one reads.
      if (cancelled_) throw std::runtime_error("closed");
      queue_.push_back(std::move(piece));
      cv_.notify_all();
    };
    ConvertResult r = Convert(in_, std::move(options));
    std::lock_guard lock(mu_);
    done_ = true;
    if (!r.ok) {
      kind_ = KindOf(r);
      error_ = r.error;
    }
    cv_.notify_all();
  }

  void stop() {
    {
      std::lock_guard lock(mu_);
      cancelled_ = true;
      queue_.clear();
      cv_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }

  Input in_;
  const JsonOptions options_;
  DictMaker make_;  // with the GIL only
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::unique_ptr<Piece>> queue_;
  std::thread worker_;
  bool started_ = false;
  bool done_ = false;
  bool cancelled_ = false;
  Kind kind_ = Kind::kNone;
  std::string error_;
};

// ---------------------------------------------------------------------------
// The collection layer, for sddconv.dask: the scan, one input of a batch to
// its manifest line, and the manifest of an output directory, so that a
// cluster's run keeps the command line's rules and lines.

// The command and options a Dask run records (it writes what `sddconv json`
// writes).
constexpr const char *kBatchCommand = "json";

std::vector<std::string> BatchOptions(const std::string &encoding) {
  if (encoding.empty()) return {};
  return {"--encoding=" + encoding};
}

py::bytes Bytes(const std::string &s) { return py::bytes(s.data(), s.size()); }

// (inputs [(path, relative, from_scan)], errors [str], below [(dir, count)])
py::tuple Scan(const std::vector<std::string> &paths, bool recursive,
               const std::vector<std::string> &extensions) {
  Inputs found;
  {
    py::gil_scoped_release release;
    found = ExpandInputs(paths, {recursive, extensions});
  }
  py::list files, below, errors;
  for (const InputFile &f : found.files)
    files.append(py::make_tuple(Bytes(f.path), Bytes(f.relative), f.fromScan));
  for (const std::string &e : found.errors) errors.append(Utf8(ToValidUtf8(e)));
  for (const auto &[dir, n] : found.below) below.append(py::make_tuple(Bytes(dir), n));
  return py::make_tuple(files, errors, below);
}

// (files [str], errors [str]): the scan of a directory another file system
// holds (an fsspec URL), by the command line's rules, through `list`:
// list(dir) gives [(path, "file" | "directory" | "other")] or raises OSError.
py::tuple ScanListed(const std::string &root, bool recursive,
                     const std::vector<std::string> &extensions, const py::function &list) {
  const DirectoryLister lister = [&](const std::string &dir, std::vector<ListedEntry> &entries,
                                     std::string &error) {
    py::object listed;
    try {
      listed = list(dir);
    } catch (py::error_already_set &e) {
      if (!e.matches(PyExc_OSError)) throw;
      const py::object why = py::getattr(e.value(), "strerror", py::none());
      error = py::str(why.is_none() ? e.value() : why).cast<std::string>();
      return false;
    }
    for (const py::handle item : listed) {
      const auto entry = item.cast<std::pair<std::string, std::string>>();
      ListedEntry::Kind kind = ListedEntry::Kind::kOther;
      if (entry.second == "file") kind = ListedEntry::Kind::kFile;
      if (entry.second == "directory") kind = ListedEntry::Kind::kDirectory;
      entries.push_back({entry.first, kind});
    }
    return true;
  };
  std::vector<std::string> errors;
  const std::vector<std::string> files =
      ScanDirectory(root, {recursive, extensions}, lister, errors);
  py::list found, unread;
  for (const std::string &f : files) found.append(Utf8(f));
  for (const std::string &e : errors) unread.append(Utf8(e));
  return py::make_tuple(found, unread);
}

// One input of a batch whose bytes a worker read: (document line or None,
// manifest line, status, reason). `output` is what the manifest names as
// the document's output (the part file).
py::tuple BatchDocument(const std::string &name, const py::object &data, bool fromScan,
                        const std::string &encoding, const std::string &output) {
  Py_buffer view{};
  if (PyObject_GetBuffer(data.ptr(), &view, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  ManifestEntry rec;
  std::string line;
  {
    py::gil_scoped_release release;
    const std::string_view bytes(static_cast<const char *>(view.buf),
                                 static_cast<size_t>(view.len));
    rec.path = name;
    rec.command = kBatchCommand;
    rec.options = BatchOptions(encoding);
    rec.size = bytes.size();
    rec.sha256 = Sha256(bytes);
    const Content content = DescribeHead(bytes.substr(0, kHeadBytes));
    rec.type = content.type;
    rec.status = "failed";
    if (fromScan && !content.compound) {
      rec.status = "skipped";
      rec.reason = content.reason;
    } else {
      const Filter &filter = GetFilter();
      std::string body;
      size_t sections = 0;
      ConvertOptions options;
      options.encoding = encoding;
      options.onSection = [&](const Document &, Section &&section) {
        AppendJsonSection(section, sections, true, body);
        ++sections;
      };
      ConvertResult r;
      if (filter.library) {
        r = ConvertMemory(filter.library->table(), bytes.data(), bytes.size(), name, options);
      } else {
        r.error = filter.error;
      }
      if (r.ok) {
        try {
          line = JsonTextBegin(r.doc, true) + body + JsonTextEnd(sections, true, r.doc);
          rec.status = "converted";
          rec.outputs = {output};
          rec.sections = sections;
          rec.warnings = r.doc.warnings.size();  // as the command line counts them
        } catch (const std::exception &e) {
          rec.reason = std::string("internal error: ") + e.what();
        }
      } else {
        // as the command line: another program's file found in a directory
        // is passed over
        if (r.kind == ErrorKind::kNotPresentation && fromScan) rec.status = "skipped";
        rec.reason = r.error;
      }
    }
  }
  PyBuffer_Release(&view);
  py::object doc = line.empty() ? py::object(py::none()) : py::object(Utf8(line));
  return py::make_tuple(doc, Utf8(ManifestLine(rec)), rec.status, Utf8(ToValidUtf8(rec.reason)));
}

// The manifest line of an input a worker could not read.
py::str FailedLine(const std::string &name, const std::string &encoding,
                   const std::string &reason) {
  ManifestEntry rec;
  rec.path = name;
  rec.command = kBatchCommand;
  rec.options = BatchOptions(encoding);
  rec.status = "failed";
  rec.reason = reason;
  return Utf8(ManifestLine(rec));
}

// The manifest of a Dask run's output directory.
class PyManifest {
 public:
  explicit PyManifest(const std::string &path) {
    if (!writer_.open(path)) throw std::runtime_error(writer_.error());
  }
  /// (size, sha256) of the content an earlier run converted (or failed or
  /// skipped) `path` from, with the same options and its outputs in
  /// `outdir` still there; None when it is to be converted.
  std::optional<std::tuple<uint64_t, std::string>> doneBefore(const std::string &path,
                                                              const std::string &encoding,
                                                              const std::string &outdir) const {
    const ManifestEntry *e = writer_.earlier(path, kBatchCommand);
    if (e == nullptr || !e->size || e->options != BatchOptions(encoding)) return std::nullopt;
    if (!DoneBefore(*e, *e, outdir)) return std::nullopt;
    return std::make_tuple(*e->size, e->sha256);
  }
  void append(const std::string &lines) {
    if (!writer_.appendLines(lines)) throw std::runtime_error(writer_.error());
  }
  void finish() {
    if (!writer_.finish()) throw std::runtime_error(writer_.error());
  }

 private:
  ManifestWriter writer_;
};

// Every output the manifest at `path` names, as bytes.
py::set ManifestOutputs(const std::string &path) {
  py::set out;
  for (const ManifestEntry &e : ReadManifest(path))
    for (const std::string &o : e.outputs) out.add(Bytes(o));
  return out;
}

}  // namespace

PYBIND11_MODULE(_sddconv, m) {
  m.attr("__version__") = SDDCONV_VERSION;  // project(VERSION), as sddconv --version
  m.doc() = "The compiled part of sddconv; use the sddconv package instead.";
  m.def(
      "render",
      [](std::optional<std::string> path, py::object data, const std::string &name,
         const std::string &encoding, bool extended, bool json,
         bool notes) { return Render(path, data, name, encoding, extended, json, notes); },
      py::arg("path"), py::arg("data"), py::arg("name"), py::arg("encoding"), py::arg("extended"),
      py::arg("json"), py::arg("notes") = true,
      "(kind, error, text): converts one document, from `path` or from the read-only buffer "
      "`data`; `name` is its name in the results; `extended` asks the filter for its extended "
      "output; `notes` keeps the slides' notes in the text. Text or JSON text (one line); kind "
      "0: converted.");
  m.def(
      "picture",
      [](std::optional<std::string> path, py::object data, const std::string &name,
         const std::string &encoding, bool extended, const std::string &format, size_t slide,
         uint32_t width) {
        return RenderPicture(path, data, name, encoding, extended, format, slide, width);
      },
      py::arg("path"), py::arg("data"), py::arg("name"), py::arg("encoding"), py::arg("extended"),
      py::arg("format"), py::arg("slide"), py::arg("width"),
      "(kind, error, bytes): one slide as \"svg\" or \"png\" (slide 0: the first; width 0: "
      "96 dpi), or the document as \"pdf\" (slide 0: every slide). Kind -1: no such slide.");
  m.def(
      "images",
      [](std::optional<std::string> path, py::object data, const std::string &name,
         const std::string &encoding) { return Images(path, data, name, encoding); },
      py::arg("path"), py::arg("data"), py::arg("name"), py::arg("encoding"),
      "(kind, error, [dict]): the document's pictures as `sddconv images` writes them: slide, "
      "number, format, bytes, sha256, complete and the file name's suffix.");
  m.def(
      "read",
      [](std::optional<std::string> path, py::object data, const std::string &name,
         const std::string &encoding, bool extended, bool placeholders) {
        return ReadDict(path, data, name, encoding, extended, placeholders);
      },
      py::arg("path"), py::arg("data"), py::arg("name"), py::arg("encoding"), py::arg("extended"),
      py::arg("placeholders") = false,
      "(kind, error, dict): like render, the dict that json.loads of the JSON text gives "
      "(`placeholders`: with the empty placeholders, as json --placeholders).");
  m.def(
      "read_tika",
      [](std::optional<std::string> path, py::object data, const std::string &name,
         const std::string &encoding,
         bool extended) { return ReadTika(path, data, name, encoding, extended); },
      py::arg("path"), py::arg("data"), py::arg("name"), py::arg("encoding"), py::arg("extended"),
      "(kind, error, list): like read, the list of `sddconv json --keys=tika`.");
  m.def(
      "encoding_usable", [](const std::string &name) { return EncodingUsable(name); },
      py::arg("name"), "True when iconv converts from `name` to UTF-8.");
  m.def(
      "filter_path", [] { return FilterPath(); },
      "The libsddfilter.so this module loads on first use.");
  m.def("scan", &Scan, py::arg("paths"), py::arg("recursive"), py::arg("extensions"),
        "(inputs [(path, relative, from_scan)], errors, below [(dir, count)]): the command "
        "line's scan of `paths` (bytes).");
  m.def("batch_document", &BatchDocument, py::arg("name"), py::arg("data"), py::arg("from_scan"),
        py::arg("encoding"), py::arg("output"),
        "(JSON line or None, manifest line, status, reason) of one input of a batch.");
  m.def("failed_line", &FailedLine, py::arg("name"), py::arg("encoding"), py::arg("reason"),
        "The manifest line of an input that could not be read.");
  m.def("manifest_outputs", &ManifestOutputs, py::arg("path"),
        "Every output (bytes) the manifest at `path` names.");
  m.def("scan_listed", &ScanListed, py::arg("root"), py::arg("recursive"), py::arg("extensions"),
        py::arg("list"),
        "(files, errors): the command line's scan of the directory `root` through "
        "`list(dir)` -> [(path, 'file' | 'directory' | 'other')], which raises OSError for a "
        "directory it cannot read.");
  m.attr("MAX_SCAN_DEPTH") = kMaxScanDepth;
  py::class_<PyManifest>(m, "Manifest")
      .def(py::init<std::string>(), py::arg("path"))
      .def("done_before", &PyManifest::doneBefore, py::arg("path"), py::arg("encoding"),
           py::arg("outdir"), "(size, sha256) an earlier run did `path` from, or None.")
      .def("append", &PyManifest::append, py::arg("lines"))
      .def("finish", &PyManifest::finish);
  py::class_<ManyReader>(m, "ManyReader")
      .def(py::init<std::string, bool, bool, size_t>(), py::arg("encoding"), py::arg("extended"),
           py::arg("placeholders"), py::arg("threads"))
      .def("put", &ManyReader::put, py::arg("path"), py::arg("data"), py::arg("name"),
           "Queues one input: a path, or a read-only buffer.")
      .def("take", &ManyReader::take,
           "(kind, error, dict) of the oldest input not taken yet, as read gives it.")
      .def("close", &ManyReader::close,
           "Stops the threads once their documents are done; the rest is given up.");
  m.attr("MAX_READ_THREADS") = ManyReader::kMaxThreads;
  py::class_<SectionReader>(m, "SectionReader")
      .def(py::init<std::optional<std::string>, py::object, std::string, std::string, bool, bool>(),
           py::arg("path"), py::arg("data"), py::arg("name"), py::arg("encoding"),
           py::arg("extended"), py::arg("placeholders") = false)
      .def("next", &SectionReader::next, "The next section's dict, or None after the last one.")
      .def("result", &SectionReader::result, "(kind, error) once next() returned None.")
      .def("close", &SectionReader::close, "Stops reading and waits for the reading thread.");
}
