// Follows one packet's symbols after the preamble's estimates: a timing loop (the
// zero-crossing detector with decisions, e = Re{conj(a_(k-1) - a_k) y(t_k - T/2)}, which
// is the Gardner detector with the decisions in place of the samples), a carrier loop on
// the angle between each symbol and its decision, both of the second order so that they
// learn a clock and a carrier offset, and a slow gain correction. The caller decides each
// symbol between sample() and update(): a known symbol (preamble, header, pilot) or the
// nearest point of the alphabet.
#pragma once

#include <complex>
#include <span>

#include "sync/fractional_matched_filter.h"
#include "sync/loop_filter.h"

namespace qfsync {

struct TrackingSettings {
  double timingBandwidth = 0.005;  // B_L T of the timing loop
  double carrierBandwidth = 0.01;  // of the carrier loop
  double damping = 1.0;
  double gainStep = 0.005;  // the gain's correction a symbol, of its relative error
};

class SymbolTracker {
 public:
  // `symbolPower` is the sent symbols' mean power. Throws std::invalid_argument as
  // loopGains does.
  SymbolTracker(const FractionalMatchedFilter& filter, const TrackingSettings& settings,
                double symbolPower);

  // Starts at the first symbol's instant (samples of the span that sample() is given), with
  // the carrier's phase there and the gain.
  void start(double firstSymbol, double phase, double gain);

  // Seeds the loops' learnt rates: the samples a symbol and the carrier's turn a symbol.
  void setPeriod(double period) { timing_.setRate(1.0 - period / nominal_); }
  void setCarrierStep(double step) { carrier_.setRate(step); }

  // The current symbol, its phase and gain taken off: at the sent scale.
  std::complex<double> sample(std::span<const std::complex<double>> samples);
  // Takes the decision on the symbol sample() gave and moves on to the next symbol.
  void update(std::complex<double> decision);

  double time() const { return time_; }
  double phase() const { return phase_; }
  double gain() const { return gain_; }
  // Samples a symbol as the timing loop has learnt them.
  double period() const { return nominal_ * (1.0 - timing_.rate()); }
  // The carrier's turn a symbol the loop has learnt, radians.
  double carrierStep() const { return carrier_.rate(); }

 private:
  const FractionalMatchedFilter& filter_;
  TrackingSettings settings_;
  double detectorScale_;  // 1 / the timing detector's slope, per symbol
  double nominal_;
  LoopFilter timing_;
  LoopFilter carrier_;
  double time_ = 0.0;
  double phase_ = 0.0;
  double gain_ = 1.0;
  bool first_ = true;
  std::complex<double> previous_{0.0, 0.0};  // the last decision
  std::complex<double> value_{0.0, 0.0};     // the current symbol, corrected
  std::complex<double> middle_{0.0, 0.0};    // half a symbol before it, corrected
};

}  // namespace qfsync
