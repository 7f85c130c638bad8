/*
 * Splits a shaped run between the block and the interpolating stage. shapeModel validates the
 * requested N, records it in a Shaping and sets the block's own parameter to 1; delay and peakGain
 * then derive their figures from the pulse's taps at the output rate.
 */
#include "shaping/shaped_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/call_scope.h"
#include "quarnelflux/scheme_traits.h"
#include "shaping/pulse_taps.h"

namespace qfshaping {

int Shaping::delay() const {
  return pulseDelay(pulse, outputSamplesPerSymbol());
}

double Shaping::peakGain() const {
  const std::vector<double> taps = pulseTaps(pulse, outputSamplesPerSymbol());
  // Block samples lie samplesPerSymbol output samples apart, so an output sample meets only taps
  // whose indices agree modulo that number: with N = 4, taps 0, 4, 8 and so on share one sum.
  std::vector<double> phases(static_cast<size_t>(samplesPerSymbol), 0.0);
  for (size_t i = 0; i < taps.size(); ++i) phases[i % phases.size()] += std::abs(taps[i]);
  return *std::max_element(phases.begin(), phases.end());
}

std::optional<Shaping> shapeModel(const Pulse& pulse, qfengine::DialogParams& params) {
  if (pulse.shape == PulseShape::rect) return std::nullopt;
  const double n = params.first(PARAM_SAMPLES_PER_SYMBOL);
  // The range test also refuses NaN and keeps n small enough for the cast to int below.
  if (params.count(PARAM_SAMPLES_PER_SYMBOL) != 1 || !(n >= 1.0 && n < MAX_TAPS) ||
      std::floor(n) != n) {
    throw std::invalid_argument("samples-per-symbol must be one whole number from " +
                                std::to_string(MIN_SHAPED_SAMPLES_PER_SYMBOL) + " to " +
                                std::to_string(MAX_TAPS - 1) + " with a shaped pulse");
  }
  // At one sample a symbol the filter sees each symbol once: nothing is shaped, and the
  // matched filter's instants fall between the samples it would need.
  if (n < MIN_SHAPED_SAMPLES_PER_SYMBOL) {
    throw std::invalid_argument(
        "samples-per-symbol must be at least " + std::to_string(MIN_SHAPED_SAMPLES_PER_SYMBOL) +
        " with a shaped pulse, which one sample a symbol cannot carry: give " +
        std::to_string(MIN_SHAPED_SAMPLES_PER_SYMBOL) + " or more, or the rect pulse");
  }
  Shaping shaping{pulse, static_cast<int>(n),
                  schemeTraits(params.code(PARAM_MOD_SCHEME)).periodsPerSymbol() == 2
                      ? Branches::offsetQuadrature
                      : Branches::joint};
  // Judged at the output rate, which is 2N for the offset quadrature, so its tap limit is reached
  // at half the N.
  if (auto problem = pulseProblem(pulse, shaping.outputSamplesPerSymbol())) {
    throw std::invalid_argument(*problem);
  }
  // Changed only after the checks above, so a refused pulse leaves N as it was.
  params.set(PARAM_SAMPLES_PER_SYMBOL, qfhost::makeScalar(1.0));
  return shaping;
}

}  // namespace qfshaping
