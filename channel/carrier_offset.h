// A carrier frequency offset and phase: y[n] = x[n] e^{i (phase + 2 pi frequency n)}, n counted
// from the first sample the stage ever saw, whatever the cut into calls.
#pragma once

#include <complex>
#include <span>

#include "channel/channel_settings.h"

namespace qfchannel {

class CarrierOffset {
 public:
  explicit CarrierOffset(const CarrierSettings& settings);
  void apply(std::span<std::complex<double>> samples);

 private:
  double frequency_;  // turns a sample
  double turns_;      // the phase of the next sample, in [-1/2, 1/2)
};

}  // namespace qfchannel
