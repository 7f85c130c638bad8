// A carrier frequency offset and phase: y[n] = x[n] e^{i (phase + 2 pi frequency n)}, n counted
// from the first sample the stage ever saw, whatever the cut into calls.
//
// The rotation is a phasor turned by e^{i 2 pi frequency} each sample and set again from the
// exact phase every 1024 samples (the phase kept in turns, wrapped, so that it is as precise
// after any number of samples as at the first): between settings it drifts by less than 1e-13.
#pragma once

#include <complex>
#include <cstddef>
#include <span>

#include "channel/channel_settings.h"

namespace qfchannel {

class CarrierOffset {
 public:
  static constexpr size_t SAMPLES_BETWEEN_SETTINGS = 1024;

  explicit CarrierOffset(const CarrierSettings& settings);
  void apply(std::span<std::complex<double>> samples);

 private:
  std::complex<double> step_;    // e^{i 2 pi frequency}
  double settingAdvance_;        // the phase's advance between settings, turns
  double turns_;                 // the phase at the next setting, in [-1/2, 1/2)
  std::complex<double> phasor_;  // the next sample's rotation
  size_t sinceSet_;
};

}  // namespace qfchannel
