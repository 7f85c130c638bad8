/*
 * Supplies the benchmarks with their workload list, repeatable random input and throughput
 * counters; equal seeds give equal input, so competing implementations can be timed on the same
 * data.
 */
#include "bench/bench_suite.h"

namespace qfbench {

const std::vector<Workload>& frameWorkloads() {
  static const std::vector<Workload> workloads = {
      {W16, 1024, 8192},           {W16_N1, 1024, 1024}, {W2, 1024, 8192},
      {PSK8, 1024, 8192},          {DPSK, 1024, 8192},   {OQPSK, 1024, 16384},
      {QAM64_INTEGER, 1024, 8192},
  };
  return workloads;
}

std::vector<double> randomBits(size_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<double> values(count);
  for (double& v : values) v = static_cast<double>(random() & 1u);
  return values;
}

std::vector<double> randomIndexes(size_t count, int32_t m, uint32_t seed) {
  std::mt19937 random(seed);
  // Both ends are inclusive, so m = 4 draws 0 to 3; m must be at least 1.
  std::uniform_int_distribution<int32_t> index(0, m - 1);
  std::vector<double> values(count);
  for (double& v : values) v = static_cast<double>(index(random));
  return values;
}

// Call it after the timing loop, when the iteration count is final; both amounts are per
// iteration.
void reportRates(benchmark::State& state, int64_t symbols, int64_t outputBytes) {
  state.counters["symbols/s"] = benchmark::Counter(static_cast<double>(symbols),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * outputBytes);
}

}  // namespace qfbench
