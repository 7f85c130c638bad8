// What it costs to convert a step's output on another core than the one that wrote it: the
// question a writer thread beside the block (converting and writing while the block runs the
// next frame) stands or falls by. Each step fills W16's 128 KiB of doubles, as the block does,
// and converts them to float32, as the cf32 sink does: once both on one thread, once with the
// conversion on a second thread that takes the filled buffers from a ring of three. Both
// threads spin rather than sleep, so that the figure is the moving of the data alone.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_suite.h"

namespace qfbench {
namespace {

constexpr size_t STEP_DOUBLES = 2 * 8192;  // W16: 8192 complex elements
constexpr size_t RING = 3;
constexpr int64_t STEP_SYMBOLS = 1024;

void fill(std::vector<double>& buffer, double value) {
  for (double& x : buffer) x = value;
  benchmark::DoNotOptimize(buffer.data());
  benchmark::ClobberMemory();
}

void convert(const std::vector<double>& in, std::vector<float>& out) {
  for (size_t i = 0; i < in.size(); ++i) out[i] = static_cast<float>(in[i]);
  benchmark::DoNotOptimize(out.data());
  benchmark::ClobberMemory();
}

void runConvertHere(benchmark::State& state) {
  std::vector<double> output(STEP_DOUBLES);
  std::vector<float> floats(STEP_DOUBLES);
  double value = 0.25;
  for (auto _ : state) {
    fill(output, value);
    convert(output, floats);
    value += 1.0;
  }
  reportRates(state, STEP_SYMBOLS, STEP_DOUBLES * sizeof(double));
}

void runConvertThere(benchmark::State& state) {
  std::vector<std::vector<double>> ring(RING, std::vector<double>(STEP_DOUBLES));
  std::atomic<uint64_t> filled{0};     // steps handed over
  std::atomic<uint64_t> converted{0};  // steps the other thread has taken
  std::atomic<bool> done{false};
  std::thread converter([&] {
    std::vector<float> floats(STEP_DOUBLES);
    for (uint64_t step = 0;; ++step) {
      while (filled.load(std::memory_order_acquire) == step) {
        if (done.load(std::memory_order_acquire)) return;
      }
      convert(ring[step % RING], floats);
      converted.store(step + 1, std::memory_order_release);
    }
  });
  uint64_t step = 0;
  double value = 0.25;
  for (auto _ : state) {
    while (step - converted.load(std::memory_order_acquire) >= RING) {
    }
    fill(ring[step % RING], value);
    filled.store(++step, std::memory_order_release);
    value += 1.0;
  }
  // After the timing: at most the ring's few steps, against many thousands timed.
  while (converted.load(std::memory_order_acquire) != step) {
  }
  done.store(true, std::memory_order_release);
  converter.join();
  reportRates(state, STEP_SYMBOLS, STEP_DOUBLES * sizeof(double));
}

}  // namespace

void registerHandoffBenchmarks() {
  benchmark::RegisterBenchmark(HANDOFF_HERE.c_str(), runConvertHere)->UseRealTime();
  benchmark::RegisterBenchmark(HANDOFF_THERE.c_str(), runConvertThere)->UseRealTime();
}

}  // namespace qfbench
