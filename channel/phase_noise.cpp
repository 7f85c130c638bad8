#include "channel/phase_noise.h"

#include <algorithm>
#include <cmath>

#include "channel/exact_math.h"
#include "quarnelflux/angles.h"

namespace qfchannel {
namespace {

constexpr double SMALL_ANGLE = 0.1;

}  // namespace

PhaseNoise::PhaseNoise(const PhaseNoiseSettings& settings, uint64_t seed)
    : stepDeviation_(std::sqrt(TWO_PI * settings.linewidth)), source_(seed) {}

void PhaseNoise::apply(std::span<std::complex<double>> samples) {
  constexpr size_t CHUNK = 512;
  double steps[CHUNK];
  // The state in locals: the stores to `samples` could otherwise alias it.
  std::complex<double> phasor = phasor_;
  double turns = turns_;
  size_t sinceSet = sinceSet_;
  const double deviation = stepDeviation_;
  for (size_t start = 0; start < samples.size(); start += CHUNK) {
    const size_t count = std::min(CHUNK, samples.size() - start);
    source_.fill(std::span<double>(steps, count));
    std::complex<double>* x = samples.data() + start;
    for (size_t i = 0; i < count; ++i) {
      if (sinceSet == SAMPLES_BETWEEN_SETTINGS) {
        turns = wrappedTurns(turns);
        const SinCos exact = exactSinCosTurns(turns);
        phasor = {exact.cos, exact.sin};
        sinceSet = 0;
      }
      x[i] = product(x[i], phasor);
      const double step = deviation * steps[i];
      const SinCos turn =
          std::abs(step) <= SMALL_ANGLE ? smallAngleSinCos(step) : exactSinCosTurns(step / TWO_PI);
      phasor = product(phasor, {turn.cos, turn.sin});
      turns += step / TWO_PI;
      ++sinceSet;
    }
  }
  phasor_ = phasor;
  turns_ = turns;
  sinceSet_ = sinceSet;
}

}  // namespace qfchannel
