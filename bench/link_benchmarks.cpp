// The whole link at N = 1 (random bits, the block, white Gaussian noise, hard decisions and
// the error count) through the link's own block runner, against liquid-dsp's loop of
// modemcf_modulate, crandnf noise and modemcf_demodulate on the same symbols, and against
// drawing its noise alone; hard against soft demodulation of the same noisy samples; a point's
// blocks on 1 to 8 threads; and one theory point of each large constellation.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "bench/bench_suite.h"
#include "channel/awgn.h"
#include "engine/dialog_param_rows.h"
#include "engine/module.h"
#include "link/link_model.h"
#include "link/point_measurement.h"
#include "receiver/demodulator.h"

#if QF_HAVE_LIQUID
#include <complex>
// liquid.h picks std::complex for its complex types when <complex> comes first.
#include <liquid/liquid.h>
#endif

namespace qfbench {
namespace {

constexpr double LINK_EBN0_DB = 10.0;

struct LinkCase {
  std::string name;
  int32_t scheme;
  int32_t m;
#if QF_HAVE_LIQUID
  modulation_scheme peer;
#endif
};

const std::vector<LinkCase>& linkCases() {
  static const std::vector<LinkCase> cases = {
#if QF_HAVE_LIQUID
    {LINK_QPSK, SCHEME_PSK, 4, LIQUID_MODEM_QPSK},
    {LINK_QAM16, SCHEME_QAM, 16, LIQUID_MODEM_QAM16},
    {LINK_PSK8, SCHEME_PSK, 8, LIQUID_MODEM_PSK8},
    {LINK_QAM64, SCHEME_QAM, 64, LIQUID_MODEM_QAM64},
#else
    {LINK_QPSK, SCHEME_PSK, 4},
    {LINK_QAM16, SCHEME_QAM, 16},
    {LINK_PSK8, SCHEME_PSK, 8},
    {LINK_QAM64, SCHEME_QAM, 64},
#endif
  };
  return cases;
}

std::unique_ptr<qflink::LinkModel> linkOf(const LinkCase& c) {
  qfengine::DialogParams params;
  params.set(PARAM_MOD_SCHEME, qfhost::makeScalar(c.scheme));
  params.set(PARAM_M_ARY, qfhost::makeScalar(c.m));
  return std::make_unique<qflink::LinkModel>(qfengine::Module::load(qfengine::defaultModulePath()),
                                             params);
}

void runLink(benchmark::State& state, const LinkCase& c) {
  const auto link = linkOf(c);
  qflink::BlockRunner runner(*link);
  const uint64_t symbols = link->blockSymbols();
  uint64_t block = 0;
  uint64_t errors = 0;
  for (auto _ : state) errors += runner.run(LINK_EBN0_DB, 1, block++, symbols).errors;
  benchmark::DoNotOptimize(errors);
  reportRates(state, static_cast<int64_t>(symbols), 0);
}

// The link's noise alone: a block's channel made from its seed and applied to its samples,
// as the block runner does, 65536 symbols at N = 1.
void runLinkNoise(benchmark::State& state) {
  constexpr size_t SYMBOLS = size_t{1} << 16;
  std::vector<double> samples(2 * SYMBOLS, 0.5);
  uint64_t block = 0;
  for (auto _ : state) {
    qfchannel::AwgnChannel(0.1, ++block).apply(samples);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  reportRates(state, static_cast<int64_t>(SYMBOLS), 0);
}

// Standard normal numbers alone, two a symbol of the link.
void runGaussianDraw(benchmark::State& state) {
  constexpr size_t SYMBOLS = size_t{1} << 16;
  std::vector<double> values(2 * SYMBOLS);
  qfchannel::GaussianSource source(7);
  for (auto _ : state) {
    source.fill(values);
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  reportRates(state, static_cast<int64_t>(SYMBOLS), 0);
}

// Noisy samples of one block of the link, for the two demodulations to share.
struct NoisyBlock {
  std::unique_ptr<qfengine::Model> model;
  std::vector<double> samples;
  double variance = 0;
};

NoisyBlock noisyBlock(const qflink::LinkModel& link) {
  NoisyBlock noisy;
  noisy.model = link.compile(link.blockSymbols());
  const std::vector<double> bits = randomBits(noisy.model->inputWidth(), 3);
  std::copy(bits.begin(), bits.end(), noisy.model->inputBuffer().begin());
  const std::span<const double> out = noisy.model->step(true);
  noisy.samples.assign(out.begin(), out.end());
  noisy.variance = link.noiseVariance(LINK_EBN0_DB);
  qfchannel::AwgnChannel(noisy.variance, 5).apply(noisy.samples);
  return noisy;
}

void runDemodulation(benchmark::State& state, const LinkCase& c, bool soft) {
  const auto link = linkOf(c);
  const NoisyBlock noisy = noisyBlock(*link);
  qfreceiver::Demodulator demodulator(*noisy.model);
  const size_t symbols = demodulator.symbolsIn(noisy.samples.size());
  std::vector<uint32_t> indices(symbols);
  std::vector<float> llrs(symbols * static_cast<size_t>(demodulator.bitsPerSymbol()));
  for (auto _ : state) {
    if (soft) {
      demodulator.llr(noisy.samples, noisy.variance, llrs);
      benchmark::DoNotOptimize(llrs.data());
    } else {
      demodulator.decide(noisy.samples, indices);
      benchmark::DoNotOptimize(indices.data());
    }
    benchmark::ClobberMemory();
  }
  reportRates(state, static_cast<int64_t>(symbols), 0);
}

// The blocks of one point (64 blocks of 16-QAM, stopped by the bits) on `threads` threads.
void runThreads(benchmark::State& state, unsigned threads) {
  const auto link = linkOf(linkCases()[0]);
  const uint64_t blocks = 64;
  const qflink::StopRule rule{UINT64_MAX, blocks * link->blockSymbols() * 4};
  for (auto _ : state) {
    const qflink::PointCounts point = qflink::measurePoint(*link, LINK_EBN0_DB, 1, rule, threads);
    benchmark::DoNotOptimize(point.counts.errors);
  }
  reportRates(state, static_cast<int64_t>(blocks * link->blockSymbols()), 0);
}

// The theory of one point of a 65536-point constellation, as qfmod ber prints it.
void runTheory(benchmark::State& state, int32_t scheme) {
  qfengine::DialogParams params;
  params.set(PARAM_MOD_SCHEME, qfhost::makeScalar(scheme));
  params.set(PARAM_M_ARY, qfhost::makeScalar(65536));
  const qflink::LinkModel link(qfengine::Module::load(qfengine::defaultModulePath()), params);
  for (auto _ : state) benchmark::DoNotOptimize(link.theory().at(8.0).ber);
}

#if QF_HAVE_LIQUID
// liquid-dsp's own loop: a random index, modulate, complex Gaussian noise, demodulate,
// count the differing bits, at the same Eb/N0.
void runPeerLink(benchmark::State& state, const LinkCase& c) {
  modemcf q = modemcf_create(c.peer);
  const unsigned int bits = modemcf_get_bps(q);
  // Unit-energy points: N0 = 1 / (k Eb/N0), and crandnf's complex noise has E|n|^2 = 1.
  const auto sigma =
      static_cast<float>(std::sqrt(1.0 / (bits * std::pow(10.0, LINK_EBN0_DB / 10.0))));
  constexpr int64_t SYMBOLS = 65536;
  uint64_t state64 = 0x9e3779b97f4a7c15ULL;
  uint64_t errors = 0;
  for (auto _ : state) {
    for (int64_t s = 0; s < SYMBOLS; ++s) {
      state64 ^= state64 << 13;
      state64 ^= state64 >> 7;
      state64 ^= state64 << 17;
      const auto sent = static_cast<unsigned int>(state64 >> 40) & ((1u << bits) - 1);
      std::complex<float> x;
      modemcf_modulate(q, sent, &x);
      std::complex<float> noise;
      crandnf(&noise);
      x += noise * sigma;
      unsigned int decided = 0;
      modemcf_demodulate(q, x, &decided);
      errors += static_cast<uint64_t>(__builtin_popcount(sent ^ decided));
    }
  }
  benchmark::DoNotOptimize(errors);
  modemcf_destroy(q);
  reportRates(state, SYMBOLS, 0);
}
#endif

}  // namespace

void registerLinkBenchmarks() {
  benchmark::RegisterBenchmark(NOISE_DRAW.c_str(), runGaussianDraw)->UseRealTime();
  benchmark::RegisterBenchmark(NOISE_LINK_BLOCK.c_str(), runLinkNoise)->UseRealTime();
  for (const LinkCase& c : linkCases()) {
    benchmark::RegisterBenchmark((LINK_PREFIX + c.name).c_str(), [c](benchmark::State& state) {
      runLink(state, c);
    })->UseRealTime();
    benchmark::RegisterBenchmark((HARD_PREFIX + c.name).c_str(), [c](benchmark::State& state) {
      runDemodulation(state, c, false);
    })->UseRealTime();
    benchmark::RegisterBenchmark((SOFT_PREFIX + c.name).c_str(), [c](benchmark::State& state) {
      runDemodulation(state, c, true);
    })->UseRealTime();
#if QF_HAVE_LIQUID
    benchmark::RegisterBenchmark((PEER_LINK_PREFIX + c.name).c_str(), [c](benchmark::State& state) {
      runPeerLink(state, c);
    })->UseRealTime();
#endif
  }
  const std::pair<std::string, int32_t> theories[] = {
      {THEORY_PSK, SCHEME_PSK}, {THEORY_DPSK, SCHEME_DPSK}, {THEORY_PAM, SCHEME_PAM}};
  for (const auto& [name, scheme] : theories) {
    benchmark::RegisterBenchmark((THEORY_PREFIX + name).c_str(),
                                 [scheme](benchmark::State& state) { runTheory(state, scheme); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (unsigned threads : {1u, 2u, 4u, 8u}) {
    benchmark::RegisterBenchmark(threadsName(threads).c_str(), [threads](benchmark::State& state) {
      runThreads(state, threads);
    })->UseRealTime();
  }
}

}  // namespace qfbench
