// SPDX-License-Identifier: Apache-2.0
// The byte reader against the floor it is built to approach: ReadU8, ReadU16
// and ReadU32 over a 64 MiB in-memory host stream, beside a plain loop that
// sums the same bytes straight from memory. After the usual benchmark table
// it prints each reader's time as a multiple of the plain loop's.
//
//   reader_bench [--smoke] [benchmark flags]
//
// --smoke uses a 64 KiB stream so a one-iteration run finishes at once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_main.h"
#include "io/stream_reader.h"
#include "sddutil.h"

namespace {

constexpr size_t kFullBytes = size_t{64} << 20;
constexpr size_t kSmokeBytes = size_t{64} << 10;

bool gSmoke = false;  // set by --smoke before any benchmark runs

const std::vector<uint8_t> &Data() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(gSmoke ? kSmokeBytes : kFullBytes);
    uint32_t x = 0x12345678u;  // xorshift: no pattern the compiler could fold
    for (auto &v : b) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      v = static_cast<uint8_t>(x);
    }
    return b;
  }();
  return bytes;
}

// Reader buffer in KiB through option 112; 0 leaves the option unset (2 KiB).
void SetBufferKiB(int64_t kib) {
  if (kib == 0) {
    UTClearGlobalOption(kBufferSizeOption);
    return;
  }
  const uint32_t value = static_cast<uint32_t>(kib);
  UTSetGlobalOption(kBufferSizeOption, &value, sizeof value);
}

// The loop as the compiler makes it (vectorised at -O3).
void PlainLoop(benchmark::State &state) {
  const auto &bytes = Data();
  for (auto _ : state) {
    const uint8_t *p = bytes.data();
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) sum += p[i];
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same loop held to one byte per step, the reader's own granularity: the
// empty asm keeps the sum in a register each step, so it cannot vectorise.
void PlainLoopBytewise(benchmark::State &state) {
  const auto &bytes = Data();
  for (auto _ : state) {
    const uint8_t *p = bytes.data();
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      sum += p[i];
      asm("" : "+r"(sum));
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

template <typename ReadFn>
void ReaderLoop(benchmark::State &state, size_t width, ReadFn read) {
  const auto &bytes = Data();
  SetBufferKiB(state.range(0));
  for (auto _ : state) {
    sddbench::Stream s;
    sddbench::InitStream(s, bytes.data(), bytes.size());
    StreamReader *r = CreateReader(&s.io);
    if (r == nullptr) {
      state.SkipWithError("CreateReader failed");
      break;
    }
    uint64_t sum = 0;
    for (size_t n = bytes.size() / width; n > 0; --n) sum += read(*r);
    benchmark::DoNotOptimize(sum);
    DestroyReader(r);
  }
  SetBufferKiB(0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ReadU8(benchmark::State &state) {
  ReaderLoop(state, 1, [](StreamReader &r) { return ReadU8(r); });
}
void BM_ReadU16(benchmark::State &state) {
  ReaderLoop(state, 2, [](StreamReader &r) { return ReadU16(r); });
}
void BM_ReadU32(benchmark::State &state) {
  ReaderLoop(state, 4, [](StreamReader &r) { return ReadU32(r); });
}

BENCHMARK(PlainLoop)->Name("PlainLoop")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLoopBytewise)->Name("PlainLoopBytewise")->Unit(benchmark::kMillisecond);
// Arg: reader buffer in KiB (0 = option absent, the 2 KiB default).
BENCHMARK(BM_ReadU8)->Name("ReadU8")->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadU16)->Name("ReadU16")->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadU32)->Name("ReadU32")->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

// The console table, then every benchmark's time over each plain loop's.
// With --benchmark_repetitions the medians are compared.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
      if (!sddbench::IsReportedRun(run)) continue;
      // In the benchmark's unit (ms).
      times_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double plain = Time("PlainLoop");
    const double bytewise = Time("PlainLoopBytewise");
    if (plain <= 0 || bytewise <= 0) return;
    const double mib = static_cast<double>(Data().size()) / (1 << 20);
    std::ostream &out = GetOutputStream();
    char line[160];
    std::snprintf(line, sizeof line, "\n%-18s %10s %10s %10s %12s\n", "benchmark", "ms/stream",
                  "MiB/s", "x plain", "x bytewise");
    out << line;
    for (const auto &[name, ms] : times_) {
      std::snprintf(line, sizeof line, "%-18s %10.3f %10.0f %10.2f %12.2f\n", name.c_str(), ms,
                    mib / (ms / 1000.0), ms / plain, ms / bytewise);
      out << line;
    }
  }

 private:
  double Time(const std::string &name) const {
    const auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char **argv) {
  RatioReporter reporter;
  return sddbench::RunBenchmarks(argc, argv, reporter, &gSmoke);
}
