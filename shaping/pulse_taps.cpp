#include "shaping/pulse_taps.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "quarnelflux/angles.h"

namespace qfshaping {
namespace {

double sinc(double t) {
  return t == 0.0 ? 1.0 : std::sin(PI * t) / (PI * t);
}

// The root-raised-cosine pulse at t symbols, peak 1 - beta + 4 beta / pi; at
// t = +-1/(4 beta), where numerator and denominator vanish, its limit.
double rootRaisedCosine(double t, double beta) {
  if (t == 0.0) return 1.0 - beta + 4.0 * beta / PI;
  const double x = 4.0 * beta * t;
  if (std::abs(std::abs(x) - 1.0) < 1e-9) {
    const double a = PI / (4.0 * beta);
    return beta / std::numbers::sqrt2 *
           ((1.0 + 2.0 / PI) * std::sin(a) + (1.0 - 2.0 / PI) * std::cos(a));
  }
  return (std::sin(PI * t * (1.0 - beta)) + x * std::cos(PI * t * (1.0 + beta))) /
         (PI * t * (1.0 - x * x));
}

// The raised-cosine pulse at t symbols, zero at every other whole symbol; at
// t = +-1/(2 beta) its limit.
double raisedCosine(double t, double beta) {
  const double x = 2.0 * beta * t;
  if (std::abs(std::abs(x) - 1.0) < 1e-9) return PI / 4.0 * sinc(1.0 / (2.0 * beta));
  return sinc(t) * std::cos(PI * beta * t) / (1.0 - x * x);
}

// The Gaussian pulse of bandwidth-time product bt at t symbols.
double gaussian(double t, double bt) {
  return std::exp(-2.0 * PI * PI * bt * bt * t * t / std::numbers::ln2);
}

void check(const Pulse& pulse, int samplesPerSymbol) {
  if (samplesPerSymbol < 1) throw std::invalid_argument("samples a symbol must be at least 1");
  if (auto problem = pulseProblem(pulse, samplesPerSymbol)) throw std::invalid_argument(*problem);
}

}  // namespace

double pulseAt(const Pulse& pulse, double t) {
  switch (pulse.shape) {
    case PulseShape::rrc:
      return rootRaisedCosine(t, pulse.rolloff);
    case PulseShape::rc:
      return raisedCosine(t, pulse.rolloff);
    case PulseShape::gaussian:
      return gaussian(t, pulse.bt);
    case PulseShape::rect:
      break;
  }
  return 1.0;
}

int pulseDelay(const Pulse& pulse, int samplesPerSymbol) {
  check(pulse, samplesPerSymbol);
  if (pulse.shape == PulseShape::rect) return 0;
  // Half the span, rounded up to a whole sample so that the taps stay centred.
  return (spanOf(pulse) * samplesPerSymbol + 1) / 2;
}

std::vector<double> pulseTaps(const Pulse& pulse, int samplesPerSymbol) {
  const int delay = pulseDelay(pulse, samplesPerSymbol);
  std::vector<double> taps(pulse.shape == PulseShape::rect ? static_cast<size_t>(samplesPerSymbol)
                                                           : static_cast<size_t>(2 * delay + 1));
  double energy = 0.0;
  for (size_t i = 0; i < taps.size(); ++i) {
    const double t = (static_cast<double>(i) - delay) / samplesPerSymbol;
    taps[i] = pulseAt(pulse, t);
    energy += taps[i] * taps[i];
  }
  const double scale = std::sqrt(samplesPerSymbol / energy);
  for (double& tap : taps) tap *= scale;
  return taps;
}

}  // namespace qfshaping
