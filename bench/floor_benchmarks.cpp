// The floor of a frame's cost: writing the same number of output bytes with nothing to
// compute, once as memset and once as a loop of 16-byte element stores; and for DPSK, whose
// every symbol needs an fmod, a cos and a sin, a plain loop of those and the hold.
#include <cmath>
#include <cstring>
#include <set>

#include "bench/bench_suite.h"
#include "quarnelflux/angles.h"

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

// DPSK with M = 4 and N = 8 as the DPSK workload: two bits a symbol checked and read most
// significant first, the increment from a table, the phase turned and wrapped by fmod, the
// point's cos and sin held N times. No Gray decoding, no work vectors: what is left is the
// arithmetic that the block's output bits require.
void runDpskLoop(benchmark::State& state) {
  constexpr int32_t BITS = 2;
  constexpr int32_t SAMPLES = 8;
  const double increments[4] = {0.0, TWO_PI / 4, 2 * TWO_PI / 4, 3 * TWO_PI / 4};
  const std::vector<double> frame = randomBits(static_cast<size_t>(FLOOR_SYMBOLS) * BITS, 11);
  std::vector<double> output(2 * static_cast<size_t>(FLOOR_SYMBOLS) * SAMPLES);
  double phase = 0.0;
  bool bad = false;
  for (auto _ : state) {
    const double* in = frame.data();
    double* out = output.data();
    for (int64_t j = 0; j < FLOOR_SYMBOLS && !bad; ++j) {
      unsigned index = 0;
      for (int32_t b = 0; b < BITS; ++b) {
        const double x = *in++;
        bad = bad || !(x == 0.0 || x == 1.0);
        index = 2 * index + (x == 1.0 ? 1u : 0u);
      }
      phase = std::fmod(increments[index] + phase, TWO_PI);
      const double re = std::cos(phase);
      const double im = std::sin(phase);
      for (int32_t r = 0; r < SAMPLES; ++r) {
        *out++ = re;
        *out++ = im;
      }
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  if (bad) state.SkipWithError("a frame value failed the check");
  reportRates(state, FLOOR_SYMBOLS, static_cast<int64_t>(output.size() * sizeof(double)));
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
  benchmark::RegisterBenchmark(DPSK_LOOP_FLOOR.c_str(), runDpskLoop)->UseRealTime();
}

}  // namespace qfbench
