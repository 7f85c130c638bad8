#include "channel/phase_noise.h"

#include <algorithm>
#include <cmath>

#include "channel/exact_math.h"

namespace qfchannel {

PhaseNoise::PhaseNoise(const PhaseNoiseSettings& settings, uint64_t seed)
    : stepDeviation_(std::sqrt(6.28318530717958647693 * settings.linewidth) /
                     6.28318530717958647693),
      source_(seed) {}

void PhaseNoise::apply(std::span<std::complex<double>> samples) {
  constexpr size_t CHUNK = 512;
  double steps[CHUNK];
  for (size_t start = 0; start < samples.size(); start += CHUNK) {
    const size_t count = std::min(CHUNK, samples.size() - start);
    source_.fill(std::span<double>(steps, count));
    for (size_t i = 0; i < count; ++i) {
      const SinCos turn = exactSinCosTurns(turns_);
      samples[start + i] = product(samples[start + i], {turn.cos, turn.sin});
      turns_ += stepDeviation_ * steps[i];
      turns_ -= std::floor(turns_ + 0.5);
    }
  }
}

}  // namespace qfchannel
