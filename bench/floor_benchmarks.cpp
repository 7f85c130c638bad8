// The floor of a frame's cost: writing the same number of output bytes with nothing to
// compute, once as memset and once as a loop of 16-byte element stores.
#include <cstring>
#include <set>

#include "bench/bench_suite.h"

namespace qfbench {
namespace {

// The symbols of the workloads whose output size the floor writes: 1024 in every one.
constexpr int64_t FLOOR_SYMBOLS = 1024;

void runMemset(benchmark::State& state, int32_t elements) {
  // Allocated as the engine allocates a port buffer, so both sit alike in memory.
  std::vector<double> output(2 * static_cast<size_t>(elements));
  for (auto _ : state) {
    std::memset(output.data(), 0x3f, output.size() * sizeof(double));
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportRates(state, FLOOR_SYMBOLS, static_cast<int64_t>(output.size() * sizeof(double)));
}

// One complex element: the 16 bytes every output sample takes.
struct Element {
  double re;
  double im;
};

void runElementStores(benchmark::State& state, int32_t elements) {
  std::vector<Element> output(static_cast<size_t>(elements));
  Element element{0.7071067811865476, -0.31622776601683794};
  for (auto _ : state) {
    benchmark::DoNotOptimize(element);
    // A copy in registers: the stores cannot change it, so the loop is stores alone.
    const Element value = element;
    Element* out = output.data();
    for (int32_t i = 0; i < elements; ++i) out[i] = value;
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  reportRates(state, FLOOR_SYMBOLS, static_cast<int64_t>(output.size() * sizeof(Element)));
}

}  // namespace

std::string floorName(const std::string& prefix, int32_t elements) {
  return prefix + std::to_string(elements);
}

void registerFloorBenchmarks() {
  std::set<int32_t> sizes;
  for (const Workload& w : frameWorkloads()) sizes.insert(w.outputElements);
  for (int32_t elements : sizes) {
    benchmark::RegisterBenchmark(floorName(MEMSET_PREFIX, elements).c_str(),
                                 [elements](benchmark::State& s) { runMemset(s, elements); })
        ->UseRealTime();
    benchmark::RegisterBenchmark(floorName(STORE_PREFIX, elements).c_str(),
                                 [elements](benchmark::State& s) { runElementStores(s, elements); })
        ->UseRealTime();
  }
}

}  // namespace qfbench
