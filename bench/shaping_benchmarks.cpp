// The pulse-shaping stage: 16-QAM symbols of average power 1, as the block writes them at one
// sample a symbol, through the root-raised-cosine interpolator (rolloff 0.35, span 10, N = 8,
// 81 taps) to complex64, and the peer, liquid-dsp's firinterp_crcf, with the same taps as
// floats on the same symbols. Each reports its time an output sample.
#include <cmath>
#include <complex>
#include <vector>

#include "bench/bench_suite.h"
#include "shaping/polyphase_interpolator.h"
#include "shaping/pulse_taps.h"

#if QF_HAVE_LIQUID
// liquid.h picks std::complex for its complex types when <complex> comes first.
#include <liquid/liquid.h>
#endif

namespace qfbench {
namespace {

constexpr int SHAPED_N = 8;
constexpr size_t SHAPED_SYMBOLS = 4096;

std::vector<double> qam16Symbols() {
  const std::vector<double> levels = randomIndexes(2 * SHAPED_SYMBOLS, 4, 17);
  std::vector<double> interleaved(levels.size());
  for (size_t i = 0; i < levels.size(); ++i) interleaved[i] = (2 * levels[i] - 3) / std::sqrt(10.0);
  return interleaved;
}

std::vector<double> shapingTaps() {
  return qfshaping::pulseTaps({qfshaping::PulseShape::rrc, 0.35, 0.3, 10}, SHAPED_N);
}

void reportSamples(benchmark::State& state, size_t samples) {
  state.counters["time/sample"] = benchmark::Counter(
      static_cast<double>(samples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  reportRates(state, static_cast<int64_t>(SHAPED_SYMBOLS),
              static_cast<int64_t>(samples * sizeof(std::complex<float>)));
}

void shapeToComplex64(benchmark::State& state) {
  const std::vector<double> symbols = qam16Symbols();
  qfshaping::PolyphaseInterpolator interpolator(shapingTaps(), SHAPED_N);
  std::vector<float> out(symbols.size() * SHAPED_N);
  for (auto _ : state) {
    interpolator.interpolate(symbols, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  reportSamples(state, out.size() / 2);
}

#if QF_HAVE_LIQUID
void liquidToComplex64(benchmark::State& state) {
  const std::vector<double> symbols = qam16Symbols();
  std::vector<std::complex<float>> in(SHAPED_SYMBOLS);
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = {static_cast<float>(symbols[2 * i]), static_cast<float>(symbols[2 * i + 1])};
  }
  const std::vector<double> taps = shapingTaps();
  std::vector<float> floatTaps(taps.begin(), taps.end());
  firinterp_crcf q = firinterp_crcf_create(SHAPED_N, floatTaps.data(),
                                           static_cast<unsigned int>(floatTaps.size()));
  std::vector<std::complex<float>> out(in.size() * SHAPED_N);
  for (auto _ : state) {
    firinterp_crcf_execute_block(q, in.data(), static_cast<unsigned int>(in.size()), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  firinterp_crcf_destroy(q);
  reportSamples(state, out.size());
}
#endif

}  // namespace

void registerShapingBenchmarks() {
  benchmark::RegisterBenchmark(SHAPING_RRC.c_str(), shapeToComplex64)->UseRealTime();
#if QF_HAVE_LIQUID
  benchmark::RegisterBenchmark((PEER_PREFIX + "firinterp-rrc-N8").c_str(), liquidToComplex64)
      ->UseRealTime();
#endif
}

}  // namespace qfbench
