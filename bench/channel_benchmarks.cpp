// The channel per sample: white Gaussian noise alone, against every impairment together
// (three taps fading by Rayleigh at a Doppler of 1e-4 of the rate, a clock 20 ppm fast with a
// fractional delay, a carrier offset, phase noise, IQ imbalance with a DC offset, and the
// noise), and each stage alone before the noise, on 8192 samples a call.
#include <complex>
#include <vector>

#include "bench/bench_suite.h"
#include "channel/channel.h"

namespace qfbench {
namespace {

constexpr size_t CHANNEL_SAMPLES = 8192;

qfchannel::ChannelSettings noiseOnly() {
  qfchannel::ChannelSettings s;
  s.noise.variance = 0.01;
  s.seed = 5;
  return s;
}

qfchannel::ChannelSettings everyImpairment() {
  qfchannel::ChannelSettings s = noiseOnly();
  s.multipath.taps = {{0, 1.0}, {3, {0.3, 0.2}}, {7, {0.0, 0.1}}};
  s.multipath.fading = {qfchannel::FadingKind::rayleigh, 1e-4, 0.0};
  s.clock = {20.0, 0.3};
  s.carrier = {1e-3, 0.2};
  s.phaseNoise.linewidth = 1e-6;
  s.iq = {0.5, 2.0, {0.01, 0.0}};
  return s;
}

void runChannel(benchmark::State& state, const qfchannel::ChannelSettings& settings) {
  std::vector<std::complex<double>> input(CHANNEL_SAMPLES);
  const std::vector<double> levels = randomIndexes(2 * CHANNEL_SAMPLES, 4, 23);
  for (size_t n = 0; n < CHANNEL_SAMPLES; ++n)
    input[n] = {levels[2 * n] - 1.5, levels[2 * n + 1] - 1.5};
  qfchannel::Channel channel(settings);
  std::vector<std::complex<double>> output;
  output.reserve(2 * CHANNEL_SAMPLES);
  for (auto _ : state) {
    output.clear();
    channel.process(input, output);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.counters["time/sample"] = benchmark::Counter(
      static_cast<double>(CHANNEL_SAMPLES),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void registerChannelBenchmarks() {
  benchmark::RegisterBenchmark(CHANNEL_AWGN.c_str(), [](benchmark::State& state) {
    runChannel(state, noiseOnly());
  })->UseRealTime();
  benchmark::RegisterBenchmark(CHANNEL_ALL.c_str(), [](benchmark::State& state) {
    runChannel(state, everyImpairment());
  })->UseRealTime();
  // Each stage with the noise, so that its own cost is its row less the noise's.
  const qfchannel::ChannelSettings all = everyImpairment();
  for (const qfchannel::Stage stage : qfchannel::STAGE_ORDER) {
    if (stage == qfchannel::Stage::noise) continue;
    qfchannel::ChannelSettings one = noiseOnly();
    switch (stage) {
      case qfchannel::Stage::multipath:
        one.multipath = all.multipath;
        break;
      case qfchannel::Stage::clock:
        one.clock = all.clock;
        break;
      case qfchannel::Stage::carrier:
        one.carrier = all.carrier;
        break;
      case qfchannel::Stage::phaseNoise:
        one.phaseNoise = all.phaseNoise;
        break;
      case qfchannel::Stage::iq:
        one.iq = all.iq;
        break;
      case qfchannel::Stage::noise:
        break;
    }
    const std::string name = CHANNEL_PREFIX + std::string(qfchannel::stageName(stage)) + "+awgn";
    benchmark::RegisterBenchmark(name.c_str(), [one](benchmark::State& state) {
      runChannel(state, one);
    })->UseRealTime();
  }
}

}  // namespace qfbench
