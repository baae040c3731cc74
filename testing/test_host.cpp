// SPDX-License-Identifier: Apache-2.0
#include "testing/test_host.h"

#include <cstring>
#include <sstream>

namespace sddtest {

// ---------------------------------------------------------------------------
ByteWriter &ByteWriter::u8(uint32_t v) {
  // Only the low byte of v is kept; the wider writers rely on that and pass the value shifted but
  // not masked.
  data_.push_back(static_cast<uint8_t>(v));
  return *this;
}
// Low byte first: 0x1234 becomes 34 12. u32 builds on this, so 0x12345678 becomes 78 56 34 12.
ByteWriter &ByteWriter::u16(uint32_t v) { return u8(v).u8(v >> 8); }
ByteWriter &ByteWriter::u32(uint32_t v) { return u16(v).u16(v >> 16); }
ByteWriter &ByteWriter::bytes(const Bytes &b) {
  data_.insert(data_.end(), b.begin(), b.end());
  return *this;
}
ByteWriter &ByteWriter::bytes(const std::string &s) {
  data_.insert(data_.end(), s.begin(), s.end());
  return *this;
}
ByteWriter &ByteWriter::zeros(size_t n) {
  data_.insert(data_.end(), n, 0);
  return *this;
}
ByteWriter &ByteWriter::counted(const std::string &s) {
  return u16(static_cast<uint32_t>(s.size())).bytes(s);
}
// Writes a fixed-width field of 2 + width bytes. The prefix holds the full length even when the
// text is cut: "abcdef" in a width of 4 gives 06 00 and "abcd", while "ab" gives 02 00, "ab" and
// two zero bytes.
ByteWriter &ByteWriter::slot(const std::string &s, size_t width) {
  u16(static_cast<uint32_t>(s.size()));
  const size_t n = std::min(width, s.size());
  data_.insert(data_.end(), s.begin(), s.begin() + static_cast<long>(n));
  return zeros(width - n);
}
// The array reference makes the compiler insist on a four-character literal; the terminating zero
// is not written.
ByteWriter &ByteWriter::tag(const char (&t)[5]) { return bytes(std::string(t, 4)); }
// Overwrites bytes already written, for values known only later. It does not grow the buffer: at()
// throws when an offset lies past the end.
void ByteWriter::patch16(size_t at, uint32_t v) {
  data_.at(at) = static_cast<uint8_t>(v);
  data_.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void ByteWriter::patch32(size_t at, uint32_t v) {
  patch16(at, v);
  patch16(at + 2, v >> 16);
}

// ---------------------------------------------------------------------------
namespace {

// Closing only marks the stream and frees nothing, so a test can still inspect its counts and
// MemStorage::openStreams can tell which streams were left open.
int32_t StreamClose(HostIo *self) {
  MemStream *s = MemStream::From(self);
  ++s->counts.closes;
  s->closed = true;
  return 0;
}

int32_t StreamRead(HostIo *self, void *buffer, uint32_t count, uint32_t *got) {
  MemStream *s = MemStream::From(self);
  ++s->counts.reads;
  // The count was raised just above, so reads are numbered from 1 and a failReadNumber of 0 fails
  // none of them. A failing read leaves the position where it was.
  if (s->options.failReadNumber == s->counts.reads) {
    *got = 0;
    return 1;
  }
  // Seeks may leave the position past the end; without this test the unsigned subtraction would
  // wrap to a huge count. Such a read succeeds with 0 bytes.
  uint64_t avail = s->position < s->data.size() ? s->data.size() - s->position : 0;
  uint64_t n = std::min<uint64_t>(count, avail);
  // Forces short reads: with 100 bytes asked for, 30 left and a chunk of 8, the caller gets 8 and
  // has to ask again.
  if (s->options.chunk != 0) n = std::min<uint64_t>(n, s->options.chunk);
  if (n > 0) std::memcpy(buffer, s->data.data() + s->position, n);
  // The position moves by the bytes really copied. The count reported below can be larger by
  // overclaim, which plays a host that claims more than it delivered; a read of nothing is never
  // inflated.
  s->position += n;
  *got = static_cast<uint32_t>(n) + (n > 0 ? s->options.overclaim : 0);
  return 0;
}

// Both kinds of seek share one numbering, so failSeekNumber 2 hits the second seek whichever
// routine it goes through. The caller must raise its own count first.
bool SeekFails(MemStream *s) {
  const int n = s->counts.seeks + s->counts.seek64s;
  return s->options.failAllSeeks || s->options.failSeekNumber == n;
}

int32_t StreamSeek(HostIo *self, uint32_t mode, uint32_t position) {
  MemStream *s = MemStream::From(self);
  ++s->counts.seeks;
  // Only mode 0, an absolute position, is supported. A refused seek is still counted and leaves
  // the position unchanged.
  if (mode != 0 || SeekFails(s)) return 1;
  s->position = position;
  return 0;
}

int32_t StreamTell(HostIo *self, uint32_t *position) {
  MemStream *s = MemStream::From(self);
  ++s->counts.tells;
  *position = static_cast<uint32_t>(s->position);
  return 0;
}

int32_t StreamGetInfo(HostIo *self, uint32_t query, void *) {
  MemStream *s = MemStream::From(self);
  ++s->counts.getInfos;
  // The answer comes from its own option and not from with64, so a test can make the answer and
  // the presence of the 64-bit routines disagree.
  if (query == SDD_IO_QUERY_SEEK64) return s->options.query24;
  return 0;
}

int32_t StreamSeek64(HostIo *self, uint32_t mode, uint32_t low, uint32_t high) {
  MemStream *s = MemStream::From(self);
  ++s->counts.seek64s;
  if (mode != 0 || SeekFails(s)) return 1;
  // high is widened before the shift, or its bits would be lost: high 1 and low 5 give
  // 0x100000005.
  const uint64_t pos = static_cast<uint64_t>(high) << 32 | low;
  if (pos >> 63) return 1;  // negative positions do not exist
  s->position = pos;
  return 0;
}

int32_t StreamTell64(HostIo *self, int64_t *position) {
  MemStream *s = MemStream::From(self);
  ++s->counts.tell64s;
  *position = static_cast<int64_t>(s->position);
  return 0;
}

int32_t NoOpen(HostIo **, uint32_t, StreamDescriptor *, uint32_t) { return 1; }

int32_t StorageClose(HostIo *self) {
  ++MemStorage::From(self)->counts.closes;
  return 0;
}
int32_t StorageGetInfo(HostIo *self, uint32_t query, void *) {
  MemStorage *st = MemStorage::From(self);
  ++st->counts.getInfos;
  return query == SDD_IO_QUERY_STORAGE ? st->query4 : 0;
}
int32_t StorageOpen(HostIo **result, uint32_t kind, StreamDescriptor *desc, uint32_t flags) {
  // An open call has no self argument; the storage is reached through the descriptor's parent.
  MemStorage *st = MemStorage::From(desc->parent);
  ++st->counts.opens;
  // The length is bounded by the array, so a name that fills it without a terminator is still read
  // correctly.
  std::string name(desc->name, strnlen(desc->name, sizeof desc->name));
  // Logged before any check, so refused kinds and unknown names show up in openCalls and
  // openedNames too.
  st->openCalls.push_back({name, kind, flags, true});
  if (kind != SDD_IO_OPEN_KIND_STREAM) return 1;
  auto it = st->streams.find(name);
  if (it == st->streams.end()) return 1;
  // Each open makes a new stream with its own counts and position, even for a name opened before.
  auto s = std::make_unique<MemStream>(it->second, st->streamOptions);
  s->name = name;
  *result = s->io();
  // The storage keeps ownership. The pointer handed out above stays valid, since moving the
  // unique_ptr does not move the stream.
  st->opened.push_back(std::move(s));
  return 0;
}
int32_t Unsupported(HostIo *) { return 1; }

}  // namespace

MemStream::MemStream(Bytes d, StreamOptions opt) : data(std::move(d)), options(opt) {
  // Entries not set below stay null; without with64 that includes seek64 and tell64.
  std::memset(&io_, 0, sizeof io_);
  io_.close = StreamClose;
  io_.read = StreamRead;
  io_.seek = StreamSeek;
  io_.tell = StreamTell;
  io_.getInfo = StreamGetInfo;
  io_.open = NoOpen;
  if (options.with64) {
    io_.seek64 = StreamSeek64;
    io_.tell64 = StreamTell64;
  }
}

// The cast works only while io_ sits at the very start of the object; MemStorage::From depends on
// the same layout.
MemStream *MemStream::From(HostIo *io) { return reinterpret_cast<MemStream *>(io); }

MemStorage::MemStorage() {
  std::memset(&io_, 0, sizeof io_);
  io_.close = StorageClose;
  io_.read = reinterpret_cast<int32_t (*)(HostIo *, void *, uint32_t, uint32_t *)>(
      reinterpret_cast<void *>(&Unsupported));
  io_.getInfo = StorageGetInfo;
  io_.open = StorageOpen;
}

MemStorage *MemStorage::From(HostIo *io) { return reinterpret_cast<MemStorage *>(io); }

// Counts the streams handed out and not yet closed; 0 after a run means that each one was closed.
int MemStorage::openStreams() const {
  int n = 0;
  for (const auto &s : opened) n += s->closed ? 0 : 1;
  return n;
}

std::vector<std::string> MemStorage::openedNames() const {
  std::vector<std::string> names;
  for (const auto &c : openCalls) names.push_back(c.name);
  return names;
}

// ---------------------------------------------------------------------------
namespace {

// The output routines receive no recorder pointer, so they find theirs here; each thread has its
// own.
thread_local Recorder *tActive = nullptr;

// Verifies that the user values set by install come back unchanged and that reserved arguments are
// zero. A bad call adds one protocol error, however many of its values are wrong, and is recorded
// all the same.
void Check(const Call &c, uint32_t u1, uint32_t u2, bool zerosOk) {
  Recorder *r = Recorder::active();
  if (u1 != Recorder::kUser1 || u2 != Recorder::kUser2 || !zerosOk) ++r->protocolErrors;
  r->record(c);
}

Call Make(int id, std::initializer_list<uint32_t> args) {
  Call c;
  c.id = id;
  int i = 0;
  for (uint32_t a : args) c.a[i++] = a;
  return c;
}

int32_t RecChar(uint32_t code, uint32_t u1, uint32_t u2) {
  Check(Make(SDD_OUT_CHAR, {code}), u1, u2, true);
  return 0;
}
int32_t RecSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
  Check(Make(SDD_OUT_SPECIAL_CHAR, {code}), u1, u2, true);
  return 0;
}
// The call is recorded before breakAnswer is asked, and the answer becomes the routine's result;
// with no breakAnswer set the result is 0.
int32_t RecBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
  Check(Make(SDD_OUT_BREAK, {kind, zero}), u1, u2, zero == 0);
  Recorder *r = Recorder::active();
  return r->breakAnswer ? r->breakAnswer(kind) : 0;
}
int32_t RecSection(uint32_t type, uint32_t z1, uint32_t z2, uint32_t u1, uint32_t u2) {
  Check(Make(SDD_OUT_SECTION_TYPE, {type, z1, z2}), u1, u2, z1 == 0 && z2 == 0);
  return 0;
}
int32_t RecHeader(const void *header, uint32_t u1, uint32_t u2) {
  Call c = Make(SDD_OUT_VECTOR_HEADER, {});
  c.hasData = header != nullptr;
  if (header) {
    // The header starts with its own size in bytes. That many bytes are copied, but at most 48, so
    // a larger claimed size does not widen the read.
    uint32_t size;
    std::memcpy(&size, header, 4);
    const auto *p = static_cast<const uint8_t *>(header);
    c.data.assign(p, p + std::min<uint32_t>(size, 48));
  }
  Check(c, u1, u2, true);
  return 0;
}
int32_t RecItem(uint32_t id, uint32_t size, const void *data, uint32_t u1, uint32_t u2) {
  Call c = Make(SDD_OUT_VECTOR_ITEM, {id, size});
  c.hasData = data != nullptr;
  if (data) {
    const auto *p = static_cast<const uint8_t *>(data);
    c.data.assign(p, p + size);
  }
  // A null pointer is accepted only for an item of size 0.
  Check(c, u1, u2, data != nullptr || size == 0);
  return 0;
}
int32_t RecBegin(uint32_t kind, uint32_t id, const void *data, uint32_t u1, uint32_t u2) {
  Call c = Make(SDD_OUT_BEGIN_TAG, {kind, id});
  c.hasData = data != nullptr;
  // The routine gets no size, so the data is copied only for the two kinds whose structure is
  // known; for other kinds just hasData tells whether a pointer came.
  if (data && kind == SDD_TAG_PROPERTY) {
    const auto *p = static_cast<const uint8_t *>(data);
    c.data.assign(p, p + sizeof(PropertyTagData));
  }
  if (data && kind == SDD_XTAG_FIELD) {
    const auto *p = static_cast<const uint8_t *>(data);
    c.data.assign(p, p + sizeof(SddXField));
  }
  Check(c, u1, u2, true);
  return 0;
}
int32_t RecEnd(uint32_t kind, uint32_t id, uint32_t u1, uint32_t u2) {
  Check(Make(SDD_OUT_END_TAG, {kind, id}), u1, u2, true);
  return 0;
}
int32_t RecDocSetting(uint32_t id, uint32_t value, uint32_t z1, uint32_t z2, uint32_t u1,
                      uint32_t u2) {
  Check(Make(SDD_OUT_DOCUMENT_SETTING, {id, value, z1, z2}), u1, u2, z1 == 0 && z2 == 0);
  return 0;
}
int32_t RecObjSetting(uint32_t id, uint32_t value, uint32_t z1, uint32_t z2, uint32_t u1,
                      uint32_t u2) {
  Check(Make(SDD_OUT_OBJECT_SETTING, {id, value, z1, z2}), u1, u2, z1 == 0 && z2 == 0);
  return 0;
}

template <typename F>
SoRoutine R(F f) {
  return reinterpret_cast<SoRoutine>(f);
}

// Yields 0 for a word the data does not fully hold, so short records can still be printed.
uint32_t Word(const Bytes &b, size_t i) {
  uint32_t v = 0;
  if (b.size() >= (i + 1) * 4) std::memcpy(&v, b.data() + i * 4, 4);
  return v;
}

}  // namespace

// Recorders nest like a stack: the newest is active and its destructor brings back the one before,
// so they must be destroyed in reverse order of creation.
Recorder::Recorder() : previous_(tActive) { tActive = this; }
Recorder::~Recorder() { tActive = previous_; }
Recorder *Recorder::active() { return tActive; }

void Recorder::install(FilterProc *proc) {
  void *state = nullptr;
  VwLocalUp(nullptr, &state, proc);
  VwSetSoRtn(SDD_OUT_CHAR, R(RecChar), proc);
  VwSetSoRtn(SDD_OUT_SPECIAL_CHAR, R(RecSpecial), proc);
  VwSetSoRtn(SDD_OUT_BREAK, R(RecBreak), proc);
  VwSetSoRtn(SDD_OUT_SECTION_TYPE, R(RecSection), proc);
  VwSetSoRtn(SDD_OUT_VECTOR_HEADER, R(RecHeader), proc);
  VwSetSoRtn(SDD_OUT_VECTOR_ITEM, R(RecItem), proc);
  VwSetSoRtn(SDD_OUT_BEGIN_TAG, R(RecBegin), proc);
  VwSetSoRtn(SDD_OUT_END_TAG, R(RecEnd), proc);
  VwSetSoRtn(SDD_OUT_DOCUMENT_SETTING, R(RecDocSetting), proc);
  VwSetSoRtn(SDD_OUT_OBJECT_SETTING, R(RecObjSetting), proc);
  VwSetUser(kUser1, kUser2, proc);
}

// total keeps counting after calls is full, so a total above calls.size() means calls were
// dropped. lines, text and count see only the kept ones.
void Recorder::record(Call c) {
  ++total;
  if (calls.size() < maxRecorded) calls.push_back(std::move(c));
}

std::string Call::str() const {
  std::ostringstream o;
  switch (id) {
    case SDD_OUT_CHAR:
      o << "Char " << a[0];
      break;
    case SDD_OUT_SPECIAL_CHAR:
      o << "Special " << a[0];
      break;
    case SDD_OUT_BREAK:
      o << "Break " << a[0];
      break;
    case SDD_OUT_SECTION_TYPE:
      o << "Section " << a[0];
      break;
    case SDD_OUT_VECTOR_HEADER:
      o << "Header";
      // Whole words only: 10 bytes of data print two words and the last two bytes are left out.
      for (size_t i = 0; i < data.size() / 4; ++i) o << (i ? "," : " ") << Word(data, i);
      break;
    case SDD_OUT_VECTOR_ITEM:
      o << "Item " << a[0];
      if (a[0] == SDD_ITEM_FRAME_BEGIN)
        o << " " << static_cast<int32_t>(Word(data, 0)) << ","
          << static_cast<int32_t>(Word(data, 1)) << "," << static_cast<int32_t>(Word(data, 2))
          << "," << static_cast<int32_t>(Word(data, 3)) << " f=" << Word(data, 4);
      // Extended output's records, word by word.
      if (a[0] >= SDD_XITEM_PAGE && a[0] <= SDD_XITEM_WARNING)
        for (size_t i = 0; i < data.size() / 4; ++i)
          o << (i ? "," : " ") << static_cast<int32_t>(Word(data, i));
      break;
    case SDD_OUT_BEGIN_TAG:
      // The kind prints in hexadecimal and the id in decimal; std::dec is needed because the base
      // sticks to the stream.
      o << "Begin " << std::hex << std::uppercase << a[0] << std::dec << " " << a[1];
      if (!hasData) o << " null";
      break;
    case SDD_OUT_END_TAG:
      o << "End " << std::hex << std::uppercase << a[0] << std::dec << " "
        << static_cast<int32_t>(a[1]);
      break;
    case SDD_OUT_DOCUMENT_SETTING:
      o << "DocSetting " << a[0] << " " << a[1];
      break;
    case SDD_OUT_OBJECT_SETTING:
      o << "ObjSetting " << a[0] << " " << a[1];
      break;
    default:
      o << "Routine " << id;
      break;
  }
  return o.str();
}

std::vector<std::string> Recorder::lines() const {
  std::vector<std::string> out;
  out.reserve(calls.size());
  for (const Call &c : calls) out.push_back(c.str());
  return out;
}

// Rebuilds the plain text from the kept calls; those not matched here add nothing. Codes above
// 0xFF are cut to their low byte, which is why wideChars lists them separately.
std::string Recorder::text() const {
  std::string s;
  for (const Call &c : calls) {
    if (c.id == SDD_OUT_CHAR)
      s.push_back(static_cast<char>(c.a[0]));
    else if (c.id == SDD_OUT_SPECIAL_CHAR && c.a[0] == 1)
      s.push_back('\t');
    else if (c.id == SDD_OUT_BREAK && c.a[0] == 1)
      s.push_back('\n');
    else if (c.id == SDD_OUT_BREAK && c.a[0] == 10)
      s.push_back('\f');
  }
  return s;
}

int Recorder::count(int id) const {
  int n = 0;
  for (const Call &c : calls) n += c.id == id;
  return n;
}
int Recorder::count(int id, uint32_t a0) const {
  int n = 0;
  for (const Call &c : calls) n += c.id == id && c.a[0] == a0;
  return n;
}

std::vector<std::string> Recorder::wideChars() const {
  std::vector<std::string> out;
  for (const Call &c : calls)
    if (c.id == SDD_OUT_CHAR && c.a[0] > 0xFF) out.push_back(c.str());
  return out;
}

// Scripts the results for one kind of break. With kind 1 and values 0, 5 the first such break gets
// 0, the second 5 and later ones 0; other kinds get 0 and use up no value. The state is shared, so
// copies of the returned function advance together.
std::function<int32_t(uint32_t)> Answers(uint32_t kind, std::vector<int32_t> values) {
  auto state = std::make_shared<std::pair<std::vector<int32_t>, size_t>>(std::move(values), 0);
  return [kind, state](uint32_t k) -> int32_t {
    if (k != kind) return 0;
    auto &[v, i] = *state;
    return i < v.size() ? v[i++] : 0;
  };
}

}  // namespace sddtest
