// SPDX-License-Identifier: Apache-2.0
// The whole filter against its floor, on generated slide decks of 100, 1,000
// and 10,000 slides (20 text boxes of three paragraphs per slide, a notes
// page per slide, a page-number field per slide).
//
// FilterExtended/N: the same with extended output on (SDD_OPTION_EXTENDED);
//   the table gives its time over Filter/N.
// Filter/N: VwStreamOpen, every section (VwStreamSection + VwStreamRead, each
//   section break answered 1 as sddconv does) and VwStreamClose through the
//   lean in-memory host, with output routines that only count.
// Floor/N: the same four streams pulled through the same host I/O in
//   reader-buffer-sized reads, a trivial loop over every byte, and one
//   indirect call per output call the filter made: what no implementation of
//   this design can beat.
//
// After the benchmark table it prints filter/floor per size and the cost of
// 10,000 slides over 1,000 (linear would be 10).
//
//   filter_bench [--smoke] [benchmark flags]
//   filter_bench --once filter|extended|floor[-rich] SLIDES [COUNT]
//
// --smoke uses decks of 2, 20 and 200 slides so a one-iteration run is quick.
// --once builds the deck, converts it once outside any timing (the
// calibration), then COUNT more times (default 1) by the filter (plain or
// with extended output) or the floor, and exits: the run to put under
// callgrind or perf. "-rich" takes the deck whose every object and run
// carries attributes and every slide a PNG picture (FilterRich/N and
// FilterExtendedRich/N in the table).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_main.h"
#include "deck.h"
#include "io/stream_reader.h"
#include "sddfilter.h"
#include "sddutil.h"
#include "testing/test_host.h"

// ---------------------------------------------------------------------------
// Heap calls of the whole process, counted so the table can show that the
// filter allocates per stream, not per object or character.
extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);
void __libc_free(void *);
}
namespace {
std::atomic<uint64_t> gAllocations{0};
}
extern "C" {
void *malloc(size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
void *calloc(size_t n, size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, size);
}
void *realloc(void *p, size_t n) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
void free(void *p) { __libc_free(p); }
}

namespace {

using sddtest::Bytes;

bool gSmoke = false;

// Slides of the three sizes; the smoke run divides them by 50.
int Slides(int64_t arg) { return gSmoke ? static_cast<int>(arg / 50) : static_cast<int>(arg); }

// Keeps the host from looping on a damaged document; a deck has one section
// per slide and far fewer than this.
constexpr uint32_t kMaxSections = 1'000'000;

struct Deck {
  sddbench::DeckStreams streams;
  sddbench::Storage storage;
  uint64_t streamBytes = 0;
  uint64_t calls = 0;          // output calls of one conversion
  uint64_t pulled = 0;         // bytes the filter read from the host
  uint64_t hostReads = 0;      // host read() calls of one conversion
  uint64_t allocations = 0;    // heap calls of one conversion
  uint64_t extendedCalls = 0;  // output calls of one conversion in extended output
  sddbench::Counts counts;
  const sddtest::Bytes &draw() const { return streams.draw; }
};

std::unique_ptr<Deck> MakeDeck(int slides, bool rich) {
  auto deck = std::make_unique<Deck>();
  deck->streams = sddbench::BuildBenchDeck(slides, rich);
  for (const auto &[name, bytes] : deck->streams.named()) {
    deck->storage.put(name, *bytes);
    deck->streamBytes += bytes->size();
  }
  return deck;
}

// One conversion outside the timing: the call count the floor makes, and
// the checks that the deck was read to its end.
void Calibrate(Deck &deck, FilterProc *proc) {
  sddbench::Counts &c = sddbench::ThreadCounts();
  c = {};
  deck.storage.resetCounts();
  const uint64_t before = gAllocations.load();
  sddbench::ConvertDocument(deck.storage.io(), proc, kMaxSections);
  deck.allocations = gAllocations.load() - before;
  deck.counts = c;
  deck.calls = c.total;
  deck.pulled = deck.storage.bytesRead();
  deck.hostReads = deck.storage.reads();
}

// `rich`: the deck whose every object and run carries attributes and
// every slide a picture.
Deck &GetDeck(int64_t arg, bool rich = false) {
  static std::map<std::pair<int64_t, bool>, std::unique_ptr<Deck>> decks;
  auto &slot = decks[{arg, rich}];
  if (!slot) {
    slot = MakeDeck(Slides(arg), rich);
    FilterProc *proc = VwAllocProc();
    sddbench::InstallCountingRoutines(proc);
    Calibrate(*slot, proc);
    VwFreeProc(proc);
  }
  return *slot;
}

// Turns extended output on for the documents opened while it lives.
struct ExtendedOutputOn {
  ExtendedOutputOn() {
    const uint32_t on = 1;
    UTSetGlobalOption(SDD_OPTION_EXTENDED, &on, sizeof on);
  }
  ~ExtendedOutputOn() { UTClearGlobalOption(SDD_OPTION_EXTENDED); }
  ExtendedOutputOn(const ExtendedOutputOn &) = delete;
  ExtendedOutputOn &operator=(const ExtendedOutputOn &) = delete;
};

void SetCounters(benchmark::State &state, const Deck &deck) {
  const auto iterations = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * deck.draw().size()));
  state.counters["calls/s"] =
      benchmark::Counter(iterations * static_cast<double>(deck.calls), benchmark::Counter::kIsRate);
  state.counters["slides"] = Slides(state.range(0));
}

// Converts the deck once per iteration, each run checked against the
// calibration run's `calls` output calls.
void TimeConversions(benchmark::State &state, Deck &deck, FilterProc *proc, uint64_t calls) {
  sddbench::Counts &c = sddbench::ThreadCounts();
  for (auto _ : state) {
    c = {};
    sddbench::ConvertDocument(deck.storage.io(), proc, kMaxSections);
    if (c.total != calls || !c.ended) {
      state.SkipWithError("the conversion differed from the calibration run");
      break;
    }
  }
}

void BM_Filter(benchmark::State &state) {
  Deck &deck = GetDeck(state.range(0));
  FilterProc *proc = VwAllocProc();
  sddbench::InstallCountingRoutines(proc);
  TimeConversions(state, deck, proc, deck.calls);
  VwFreeProc(proc);
  SetCounters(state, deck);
  state.counters["allocs/doc"] = static_cast<double>(deck.allocations);
  state.counters["pulled/stream"] =
      static_cast<double>(deck.pulled) / static_cast<double>(deck.streamBytes);
}

void BM_FilterRich(benchmark::State &state) {
  Deck &deck = GetDeck(state.range(0), true);
  FilterProc *proc = VwAllocProc();
  sddbench::InstallCountingRoutines(proc);
  TimeConversions(state, deck, proc, deck.calls);
  VwFreeProc(proc);
  SetCounters(state, deck);
}

void ExtendedOn(benchmark::State &state, bool rich) {
  Deck &deck = GetDeck(state.range(0), rich);
  const ExtendedOutputOn on;
  FilterProc *proc = VwAllocProc();
  sddbench::InstallCountingRoutines(proc);
  sddbench::Counts &c = sddbench::ThreadCounts();
  if (deck.extendedCalls == 0) {
    c = {};
    sddbench::ConvertDocument(deck.storage.io(), proc, kMaxSections);
    deck.extendedCalls = c.total;
  }
  TimeConversions(state, deck, proc, deck.extendedCalls);
  VwFreeProc(proc);
  SetCounters(state, deck);
}

void BM_FilterExtended(benchmark::State &state) { ExtendedOn(state, false); }
void BM_FilterExtendedRich(benchmark::State &state) { ExtendedOn(state, true); }

// Opens the named stream through the storage and pulls it in buffer-sized
// reads, summing every byte and making the share of `calls` that falls on
// the bytes read so far, each through the host's routine pointer.
struct FloorState {
  uint8_t *buffer;
  uint32_t capacity;
  uint64_t totalBytes, doneBytes;
  uint64_t calls, doneCalls;
  sddbench::CharRoutine routine;
  uint64_t sum;
};

void PullStream(sddbench::Storage &storage, const char *name, FloorState &f) {
  HostIo *io = storage.open(name);
  if (io == nullptr) return;
  // Locals, so that neither loop goes through memory the calls might touch.
  uint64_t sum = f.sum, doneBytes = f.doneBytes, doneCalls = f.doneCalls;
  const uint64_t calls = f.calls, totalBytes = f.totalBytes;
  const sddbench::CharRoutine routine = f.routine;
  for (;;) {
    uint32_t got = 0;
    if (io->read(io, f.buffer, f.capacity, &got) != 0 || got == 0) break;
    const uint8_t *p = f.buffer;
    for (uint32_t i = 0; i < got; ++i) sum += p[i];
    doneBytes += got;
    const uint64_t due = calls * doneBytes / totalBytes;
    for (; doneCalls < due; ++doneCalls) routine(static_cast<uint32_t>(doneCalls), 1, 2);
  }
  io->close(io);
  f.sum = sum;
  f.doneBytes = doneBytes;
  f.doneCalls = doneCalls;
}

void BM_Floor(benchmark::State &state) {
  Deck &deck = GetDeck(state.range(0));
  std::vector<uint8_t> buffer(kDefaultBufferBytes);
  sddbench::Counts &c = sddbench::ThreadCounts();
  // Loaded through a volatile so the compiler cannot see the routine.
  volatile sddbench::CharRoutine routine = sddbench::CountingCharRoutine();
  for (auto _ : state) {
    c = {};
    FloorState f{
        buffer.data(), kDefaultBufferBytes, deck.streamBytes, 0, deck.calls, 0, routine, 0};
    PullStream(deck.storage, SDD_STREAM_INFO, f);
    PullStream(deck.storage, SDD_STREAM_VERSIONS, f);
    PullStream(deck.storage, SDD_STREAM_DRAWING, f);
    PullStream(deck.storage, SDD_STREAM_STYLES, f);
    benchmark::DoNotOptimize(f.sum);
    if (c.total != deck.calls) {
      state.SkipWithError("the floor made a different number of calls");
      break;
    }
  }
  SetCounters(state, deck);
}

BENCHMARK(BM_Filter)->Name("Filter")->Arg(100)->Arg(1000)->Arg(10000)->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_FilterExtended)
    ->Name("FilterExtended")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Name("Floor")->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The deck whose every object and run carries attributes and every slide a
// picture, plain and extended.
BENCHMARK(BM_FilterRich)->Name("FilterRich")->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterExtendedRich)
    ->Name("FilterExtendedRich")
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);

// The console table, then filter/floor per size and the growth from 1,000 to
// 10,000 slides. With --benchmark_repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (!sddbench::IsReportedRun(run)) continue;
      const std::string name = run.run_name.function_name;  // "Filter" or "Floor"
      const int64_t arg = std::stoll(run.run_name.args);
      times_[name][arg] = run.GetAdjustedRealTime();  // ms
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream();
    char line[256];
    std::snprintf(line, sizeof line, "\n%7s %10s %10s %8s %12s %10s %11s %11s %9s %7s\n", "slides",
                  "filter ms", "floor ms", "ratio", "draw bytes", "MB/s", "Mcalls/s", "calls",
                  "pulled", "allocs");
    out << line;
    for (const auto &[arg, ms] : times_["Filter"]) {
      const Deck &deck = GetDeck(arg);
      const double floor = times_["Floor"].count(arg) ? times_["Floor"][arg] : 0;
      std::snprintf(line, sizeof line,
                    "%7d %10.3f %10.3f %8.2f %12zu %10.1f %11.1f %11llu %8.2fx %7llu\n",
                    Slides(arg), ms, floor, floor > 0 ? ms / floor : 0, deck.draw().size(),
                    static_cast<double>(deck.draw().size()) / (ms / 1000.0) / 1e6,
                    static_cast<double>(deck.calls) / (ms / 1000.0) / 1e6,
                    static_cast<unsigned long long>(deck.calls),
                    static_cast<double>(deck.pulled) / static_cast<double>(deck.streamBytes),
                    static_cast<unsigned long long>(deck.allocations));
      out << line;
    }
    for (const auto &[arg, ms] : times_["FilterExtended"]) {
      const double plain = times_["Filter"].count(arg) ? times_["Filter"][arg] : 0;
      if (plain <= 0) continue;
      std::snprintf(line, sizeof line,
                    "extended output, %d slides: %.3f ms, %.3fx plain (%llu calls, plain %llu)\n",
                    Slides(arg), ms, ms / plain,
                    static_cast<unsigned long long>(GetDeck(arg).extendedCalls),
                    static_cast<unsigned long long>(GetDeck(arg).calls));
      out << line;
    }
    for (const char *name : {"Filter", "Floor"}) {
      auto &t = times_[name];
      if (t.count(1000) && t.count(10000) && t[1000] > 0) {
        std::snprintf(line, sizeof line, "%s: %d slides cost %.2fx %d slides\n", name,
                      Slides(10000), t[10000] / t[1000], Slides(1000));
        out << line;
      }
    }
  }

 private:
  std::map<std::string, std::map<int64_t, double>> times_;
};

}  // namespace

// The runs of --once, apart from the calibration, so that callgrind can
// count them alone (--toggle-collect='*ProfiledRuns*').
__attribute__((noinline)) uint64_t ProfiledRuns(Deck &deck, bool floor, int count,
                                                FilterProc *proc) {
  std::vector<uint8_t> buffer(kDefaultBufferBytes);
  uint64_t sum = 0;
  for (int i = 0; i < count; ++i) {
    if (floor) {
      FloorState f{buffer.data(),
                   kDefaultBufferBytes,
                   deck.streamBytes,
                   0,
                   deck.calls,
                   0,
                   sddbench::CountingCharRoutine(),
                   0};
      PullStream(deck.storage, SDD_STREAM_INFO, f);
      PullStream(deck.storage, SDD_STREAM_VERSIONS, f);
      PullStream(deck.storage, SDD_STREAM_DRAWING, f);
      PullStream(deck.storage, SDD_STREAM_STYLES, f);
      sum += f.sum;
    } else {
      sddbench::ConvertDocument(deck.storage.io(), proc, kMaxSections);
    }
  }
  return sum;
}

// --once: see the top of the file.
int RunOnce(const char *what, int slides, int count) {
  // "-rich" behind the mode: the deck with attributes and pictures
  std::string mode = what;
  const bool rich = mode.size() > 5 && mode.compare(mode.size() - 5, 5, "-rich") == 0;
  if (rich) mode.resize(mode.size() - 5);
  const bool floor = mode == "floor";
  const bool extended = mode == "extended";
  if (!floor && !extended && mode != "filter") return 2;
  Deck &deck = GetDeck(slides, rich);
  std::optional<ExtendedOutputOn> on;
  if (extended) on.emplace();
  FilterProc *proc = VwAllocProc();
  sddbench::InstallCountingRoutines(proc);
  const uint64_t sum = ProfiledRuns(deck, floor, count, proc);
  VwFreeProc(proc);
  std::printf("%s, %d slides, %d run(s): %llu output calls per run, checksum %llu\n", what, slides,
              count, static_cast<unsigned long long>(deck.calls),
              static_cast<unsigned long long>(sum));
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--once") == 0)
    return RunOnce(argv[2], std::atoi(argv[3]), argc >= 5 ? std::atoi(argv[4]) : 1);
  RatioReporter reporter;
  return sddbench::RunBenchmarks(argc, argv, reporter, &gSmoke);
}
