/*
 * Pairs up a flat run of doubles into complex samples, keeping their order; an empty input gives
 * an empty result.
 */
#include "sync/interleaved_samples.h"

#include <stdexcept>
#include <string>

namespace qfsync {

std::vector<std::complex<double>> complexSamples(std::span<const double> interleaved) {
  // Checked first, since halving the size would silently drop an unpaired last value.
  if (interleaved.size() % 2 != 0) {
    throw std::invalid_argument("interleaved samples come in re, im pairs: " +
                                std::to_string(interleaved.size()) + " values");
  }
  std::vector<std::complex<double>> samples(interleaved.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  }
  return samples;
}

}  // namespace qfsync
