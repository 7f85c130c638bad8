// The benchmark suite: every benchmark in one run, then the table of ratios.
#include <iostream>

#include "bench/bench_suite.h"
#include "bench/ratio_table.h"

// Registration comes first because the run covers only benchmarks already registered; one reporter
// takes the results, so the ratios can be printed only afterwards.
int main(int argc, char** argv) {
  qfbench::registerBlockBenchmarks();
  qfbench::registerFloorBenchmarks();
  qfbench::registerPeerBenchmarks();
  qfbench::registerQfmodBenchmark();
  qfbench::registerShapingBenchmarks();
  qfbench::registerLinkBenchmarks();
  qfbench::registerSyncBenchmarks();
  qfbench::registerChannelBenchmarks();
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so a misspelt one is still there and
  // exits with 1 before timing starts.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  qfbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios(std::cout);
  benchmark::Shutdown();
  return 0;
}
