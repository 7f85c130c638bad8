// The block through its real entry point: frame-based workloads, and the sample-based path
// against an empty direct call on the same record.
#include <memory>
#include <stdexcept>

#include "bench/bench_suite.h"
#include "bench/compiled_block.h"
#include "quarnelflux/dialog_params.h"

namespace qfbench {
namespace {

constexpr int32_t SAMPLES_PER_SYMBOL = 8;
constexpr int64_t ELEMENT_BYTES = 16;
// Every frame-based workload maps 1024 symbols a call.
constexpr int64_t FRAME_SYMBOLS = 1024;

struct FrameCase {
  std::string name;
  BlockOptions options;
  bool integerInput;
  int32_t m;
};

BlockOptions frameOptions(int32_t scheme, int32_t m, int32_t inputType, int32_t samples,
                          int32_t width) {
  return {{{PARAM_MOD_SCHEME, scheme},
           {PARAM_M_ARY, m},
           {PARAM_INPUT_TYPE, inputType},
           {PARAM_ORDERING, ORDER_GRAY},
           {PARAM_SAMPLES_PER_SYMBOL, samples}},
          FRAME_BASED,
          {width}};
}

std::vector<FrameCase> frameCases() {
  const int32_t n = SAMPLES_PER_SYMBOL;
  return {
      {W16, frameOptions(SCHEME_QAM, 16, INPUT_BIT, n, 4096), false, 16},
      {W16_N1, frameOptions(SCHEME_QAM, 16, INPUT_BIT, 1, 4096), false, 16},
      {W2, frameOptions(SCHEME_PSK, 2, INPUT_BIT, n, 1024), false, 2},
      {PSK8, frameOptions(SCHEME_PSK, 8, INPUT_BIT, n, 3072), false, 8},
      {DPSK, frameOptions(SCHEME_DPSK, 4, INPUT_BIT, n, 2048), false, 4},
      {OQPSK, frameOptions(SCHEME_OQPSK, 4, INPUT_BIT, n, 2048), false, 4},
      {QAM64_INTEGER, frameOptions(SCHEME_QAM, 64, INPUT_INTEGER, n, 1024), true, 64},
  };
}

void runFrames(benchmark::State& state, const FrameCase& c) {
  CompiledBlock block(c.options);
  const std::vector<double> frame = c.integerInput ? randomIndexes(block.inputWidth(), c.m, 11)
                                                   : randomBits(block.inputWidth(), 11);
  block.load(frame);
  qfhost::CallScope scope;  // whatever a call allocated would be freed here, not per call
  for (auto _ : state) {
    block.computeOutputs();
    benchmark::ClobberMemory();
  }
  if (block.error() != nullptr) state.SkipWithError(block.error());
  reportRates(state, FRAME_SYMBOLS, static_cast<int64_t>(block.outputElements()) * ELEMENT_BYTES);
}

BlockOptions sampleOptions() {
  return {{{PARAM_MOD_SCHEME, SCHEME_QAM},
           {PARAM_M_ARY, 16},
           {PARAM_INPUT_TYPE, INPUT_BIT},
           {PARAM_ORDERING, ORDER_GRAY},
           {PARAM_SAMPLES_PER_SYMBOL, SAMPLES_PER_SYMBOL}},
          FRAME_SAMPLE_BASED,
          {}};
}

enum class SampleCall { outputHit, heldOnly, empty };

// As the engine drives a sample-based block: the output hits on every call, the input on
// one call in N (output-hit), or never after the first symbol (held-only); the empty call
// toggles the hits the same way and reaches the empty slot of flag 107.
void runSampleBased(benchmark::State& state, SampleCall kind) {
  CompiledBlock block(sampleOptions());
  block.load(randomBits(block.inputWidth(), 5));
  qfhost::CallScope scope;
  int32_t phase = 0;
  for (auto _ : state) {
    block.setInputHit(kind != SampleCall::heldOnly && phase == 0);
    if (kind == SampleCall::empty) {
      block.emptyCall();
    } else {
      block.computeOutputs();
    }
    phase = phase + 1 == SAMPLES_PER_SYMBOL ? 0 : phase + 1;
    benchmark::ClobberMemory();
  }
  if (block.error() != nullptr) state.SkipWithError(block.error());
  // One output sample per call; a symbol every N calls.
  state.counters["symbols/s"] =
      benchmark::Counter(1.0 / SAMPLES_PER_SYMBOL, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(state.iterations() * ELEMENT_BYTES);
}

}  // namespace

void registerBlockBenchmarks() {
  for (const FrameCase& c : frameCases()) {
    benchmark::RegisterBenchmark((BLOCK_PREFIX + c.name).c_str(), [c](benchmark::State& state) {
      runFrames(state, c);
    })->UseRealTime();
  }
  const std::pair<std::string, SampleCall> samples[] = {{SAMPLE_OUTPUT_HIT, SampleCall::outputHit},
                                                        {SAMPLE_HELD, SampleCall::heldOnly},
                                                        {SAMPLE_EMPTY_CALL, SampleCall::empty}};
  for (const auto& [name, kind] : samples) {
    benchmark::RegisterBenchmark(name.c_str(), [kind = kind](benchmark::State& state) {
      runSampleBased(state, kind);
    })->UseRealTime();
  }
}

}  // namespace qfbench
