// SPDX-License-Identifier: Apache-2.0
// What the benchmark programs share: which runs their ratio tables use, and
// a main that takes out --smoke before Google Benchmark sees the arguments.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace sddbench {

/// Single runs, or the median of repeated ones: the figure a table reports.
inline bool IsReportedRun(const benchmark::BenchmarkReporter::Run &run) {
  using Run = benchmark::BenchmarkReporter::Run;
  if (run.error_occurred) return false;
  if (run.run_type == Run::RT_Iteration) return run.repetitions <= 1;
  return run.aggregate_name == "median";
}

/// Runs the registered benchmarks with `reporter`. "--smoke" (a quick run on
/// small inputs, for ctest) is taken out of the arguments and sets `*smoke`.
inline int RunBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter &reporter,
                         bool *smoke) {
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0)
      *smoke = true;
    else
      args.push_back(argv[i]);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace sddbench
