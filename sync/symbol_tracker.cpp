/*
 * Reads each symbol and the point half a period before it, then corrects time, phase and gain from
 * the decision on it. sample() leaves both values for update(), so the two alternate, one pair a
 * symbol. start() clears the learnt rates, so seeds for them must come after it.
 */
#include "sync/symbol_tracker.h"
#include "quarnelflux/angles.h"

#include <algorithm>
#include <cmath>

namespace qfsync {

SymbolTracker::SymbolTracker(const FractionalMatchedFilter& filter,
                             const TrackingSettings& settings, double symbolPower)
    : filter_(filter),
      settings_(settings),
      nominal_(filter.samplesPerSymbol()),
      timing_(loopGains(settings.timingBandwidth, settings.damping)),
      carrier_(loopGains(settings.carrierBandwidth, settings.damping)) {
  // The detector's mean is 2 P g'(1/2) times the timing error in symbols.
  detectorScale_ = 1.0 / (2.0 * symbolPower * filter.responseSlopeAtHalf());
}

void SymbolTracker::start(double firstSymbol, double phase, double gain) {
  time_ = firstSymbol;
  phase_ = phase;
  gain_ = gain;
  first_ = true;
  timing_.setRate(0.0);
  carrier_.setRate(0.0);
}

std::complex<double> SymbolTracker::sample(std::span<const std::complex<double>> samples) {
  const std::complex<double> correction = std::polar(1.0 / gain_, -phase_);
  value_ = filter_.at(samples, time_) * correction;
  middle_ = filter_.at(samples, time_ - period() / 2.0) * correction;
  return value_;
}

void SymbolTracker::update(std::complex<double> decision) {
  double timingStep = 0.0;
  // The first symbol has no decision before it, hence no transition to time.
  if (!first_) {
    const double error = std::real(std::conj(previous_ - decision) * middle_) * detectorScale_;
    timingStep = timing_.step(std::clamp(error, -0.5, 0.5));
  }
  first_ = false;
  previous_ = decision;

  const double power = std::norm(decision);
  if (power > 0.0) {
    // The symbol over its decision: a ratio of 1.1 raises the gain by 0.05 % at the default step.
    const std::complex<double> ratio = value_ * std::conj(decision) / power;
    phase_ += carrier_.step(std::arg(ratio));
    gain_ *= 1.0 + settings_.gainStep * (ratio.real() - 1.0);
  } else {
    phase_ += carrier_.rate();
  }
  phase_ = std::remainder(phase_, TWO_PI);
  time_ += nominal_ * (1.0 - timingStep);
}

}  // namespace qfsync
