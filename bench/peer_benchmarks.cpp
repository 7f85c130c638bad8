// The peer: liquid-dsp's modem doing the block's work on the same frames. Each symbol's
// index is formed from the input doubles with the same checks (exactly 0 or 1 for bits, a
// whole number in range for integers), modulated by modem_modulate, and its point held N
// times in a buffer of complex doubles.
#include "bench/bench_suite.h"

#if QF_HAVE_LIQUID

#include <cmath>
#include <complex>
// liquid.h picks std::complex for its complex types when <complex> comes first.
#include <liquid/liquid.h>

namespace qfbench {
namespace {

struct PeerCase {
  std::string name;
  modulation_scheme scheme;
  int32_t bits;  // bits per symbol; 0 for integer input
  int32_t m;
  int32_t samples;
};

constexpr int32_t FRAME_SYMBOLS = 1024;

void runPeer(benchmark::State& state, const PeerCase& c) {
  modem q = modem_create(c.scheme);
  const bool integerInput = c.bits == 0;
  const std::vector<double> frame =
      integerInput ? randomIndexes(FRAME_SYMBOLS, c.m, 11)
                   : randomBits(static_cast<size_t>(FRAME_SYMBOLS) * c.bits, 11);
  std::vector<double> output(2 * static_cast<size_t>(FRAME_SYMBOLS) * c.samples);
  const double last = c.m - 1.0;
  bool bad = false;
  for (auto _ : state) {
    const double* in = frame.data();
    double* out = output.data();
    for (int32_t j = 0; j < FRAME_SYMBOLS && !bad; ++j) {
      unsigned int index = 0;
      if (integerInput) {
        const double x = *in++;
        bad = !(std::floor(x) == x && x <= last && x >= 0.0);
        index = bad ? 0u : static_cast<unsigned int>(x);
      } else {
        for (int32_t b = 0; b < c.bits; ++b) {
          const double x = *in++;
          bad = bad || !(x == 0.0 || x == 1.0);
          index = 2 * index + (x == 1.0 ? 1u : 0u);
        }
      }
      std::complex<float> point;
      modem_modulate(q, index, &point);
      const double re = point.real();
      const double im = point.imag();
      for (int32_t r = 0; r < c.samples; ++r) {
        *out++ = re;
        *out++ = im;
      }
    }
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  modem_destroy(q);
  if (bad) state.SkipWithError("a frame value failed the check");
  reportRates(state, FRAME_SYMBOLS, static_cast<int64_t>(output.size() * sizeof(double)));
}

}  // namespace

void registerPeerBenchmarks() {
  const PeerCase cases[] = {
      {W16, LIQUID_MODEM_QAM16, 4, 16, 8}, {W16_N1, LIQUID_MODEM_QAM16, 4, 16, 1},
      {W2, LIQUID_MODEM_BPSK, 1, 2, 8},    {PSK8, LIQUID_MODEM_PSK8, 3, 8, 8},
      {DPSK, LIQUID_MODEM_DPSK4, 2, 4, 8}, {QAM64_INTEGER, LIQUID_MODEM_QAM64, 0, 64, 8},
  };
  for (const PeerCase& c : cases) {
    benchmark::RegisterBenchmark((PEER_PREFIX + c.name).c_str(), [c](benchmark::State& state) {
      runPeer(state, c);
    })->UseRealTime();
  }
}

}  // namespace qfbench

#else

namespace qfbench {
void registerPeerBenchmarks() {}
}  // namespace qfbench

#endif
