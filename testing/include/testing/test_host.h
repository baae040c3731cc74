// SPDX-License-Identifier: Apache-2.0
// An in-memory host for tests: storages and streams behind HostIo that count
// every call and fail on demand, a recorder of every output-routine call with
// scripted OutBreak answers, and a little-endian byte writer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sddfilter.h"

namespace sddtest {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------
// Little-endian byte writer.
class ByteWriter {
 public:
  ByteWriter &u8(uint32_t v);
  ByteWriter &u16(uint32_t v);
  ByteWriter &u32(uint32_t v);
  ByteWriter &bytes(const Bytes &b);
  ByteWriter &bytes(const std::string &s);
  ByteWriter &zeros(size_t n);
  /// u16 count, then the bytes.
  ByteWriter &counted(const std::string &s);
  /// u16 count, then `width` bytes of which the first count are `s`.
  ByteWriter &slot(const std::string &s, size_t width);
  /// Four tag characters as stored ("DrPg").
  ByteWriter &tag(const char (&t)[5]);
  void patch16(size_t at, uint32_t v);
  void patch32(size_t at, uint32_t v);
  size_t pos() const { return data_.size(); }
  const Bytes &data() const { return data_; }
  Bytes take() { return std::move(data_); }

 private:
  Bytes data_;
};

// ---------------------------------------------------------------------------
// Streams and storages.

struct IoCounts {
  int reads = 0, seeks = 0, tells = 0, getInfos = 0, closes = 0;
  int seek64s = 0, tell64s = 0, opens = 0;
  int total() const {
    return reads + seeks + tells + getInfos + closes + seek64s + tell64s + opens;
  }
};

struct StreamOptions {
  /// At most this many bytes per read (0: as many as asked).
  uint32_t chunk = 0;
  /// Offer seek64/tell64 (getInfo 24 then answers `query24`).
  bool with64 = true;
  int32_t query24 = 0;
  /// Fail the n-th seek (1-based, counting seek and seek64); 0 = never.
  int failSeekNumber = 0;
  /// Fail every seek.
  bool failAllSeeks = false;
  /// Fail the n-th read (1-based); 0 = never.
  int failReadNumber = 0;
  /// Report this many more bytes than were read (to test an overclaiming host).
  uint32_t overclaim = 0;
};

class MemStream {
 public:
  // Must stay the first member: handles are cast back to the stream.
  HostIo io_;

  explicit MemStream(Bytes data, StreamOptions opt = {});
  HostIo *io() { return &io_; }
  static MemStream *From(HostIo *io);

  Bytes data;
  uint64_t position = 0;
  StreamOptions options;
  IoCounts counts;
  bool closed = false;
  std::string name;
};

/// A storage holding named streams; open kind 11 makes a new MemStream over
/// a copy of the named stream's bytes.
class MemStorage {
 public:
  HostIo io_;  // first member

  MemStorage();
  HostIo *io() { return &io_; }
  static MemStorage *From(HostIo *io);

  void put(const std::string &name, Bytes data) { streams[name] = std::move(data); }

  std::map<std::string, Bytes> streams;
  StreamOptions streamOptions;  // given to every opened stream
  int32_t query4 = 0;           // answer to getInfo query 4
  IoCounts counts;
  /// Every open call in order: the descriptor's name, kind and flags, and
  /// whether the parent in the descriptor was this storage.
  struct OpenCall {
    std::string name;
    uint32_t kind, flags;
    bool parentOk;
  };
  std::vector<OpenCall> openCalls;
  std::vector<std::unique_ptr<MemStream>> opened;
  /// Streams opened and not yet closed.
  int openStreams() const;
  /// The names of openCalls, in order.
  std::vector<std::string> openedNames() const;
};

// ---------------------------------------------------------------------------
// Output routine recorder.

struct Call {
  int id = 0;               // routine id
  uint32_t a[4] = {};       // own arguments (as many as the routine has)
  Bytes data;               // copy of the record passed by address, if any
  bool hasData = false;     // a non-null address was passed
  std::string str() const;  // "Char 65", "Break 1", "Item 804 1,2,3,4 f=2048"
};

class Recorder {
 public:
  static constexpr uint32_t kUser1 = 0xA1B2C3D4u;
  static constexpr uint32_t kUser2 = 0x0BADF00Du;

  Recorder();
  ~Recorder();
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;

  /// VwLocalUp, VwSetSoRtn for every routine the filter calls, VwSetUser.
  void install(FilterProc *proc);
  /// The recorder that receives calls on this thread.
  static Recorder *active();

  std::vector<Call> calls;
  /// Answer of OutBreak per kind; unset kinds answer 0. Called once per break.
  std::function<int32_t(uint32_t kind)> breakAnswer;
  /// Calls whose user words or always-zero words were wrong.
  int protocolErrors = 0;
  /// Stop recording (but keep counting) after this many calls.
  size_t maxRecorded = 5'000'000;
  size_t total = 0;

  void clear() {
    calls.clear();
    total = 0;
  }
  /// Lines of str() for every call.
  std::vector<std::string> lines() const;
  /// Characters as text: Break 1 becomes '\n', Special 1 '\t', a frame end
  /// (Break 10) '\f'; everything else is left out.
  std::string text() const;
  /// Number of calls of routine `id` (with first argument `a0` when given).
  int count(int id) const;
  int count(int id, uint32_t a0) const;
  /// OutChar calls whose code is above 255 (a value read past the end of a
  /// stream), as str() lines; empty when every character is a byte.
  std::vector<std::string> wideChars() const;

  void record(Call c);

 private:
  Recorder *previous_;
};

/// A FilterProc from VwAllocProc with `rec` installed, freed with this
/// object, so a test that stops early leaks nothing.
struct RecordedProc {
  RecordedProc() : proc(VwAllocProc()) { rec.install(proc); }
  ~RecordedProc() { VwFreeProc(proc); }
  RecordedProc(const RecordedProc &) = delete;
  RecordedProc &operator=(const RecordedProc &) = delete;

  Recorder rec;
  FilterProc *proc;
};

/// Answers for OutBreak taken from a list, one per break of the given kind
/// in order; 0 after the list runs out.
std::function<int32_t(uint32_t)> Answers(uint32_t kind, std::vector<int32_t> values);

}  // namespace sddtest
