// A carrier frequency offset and phase: y[n] = x[n] e^{i (phase + 2 pi frequency n)}, n counted
// from the first sample the stage ever saw, whatever the cut into calls.
//
// The rotation is eight phasors, one for each sample index modulo 8, each turned by
// e^{i 2 pi 8 frequency} when it has been used: eight independent chains of products that a
// processor overlaps, where one chain waits a complex product a sample. All are set again
// from the exact phase every 1024 samples (the phase kept in turns, wrapped, so that it is as
// precise after any number of samples as at the first): between settings each drifts by less
// than 1e-13.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <span>

#include "channel/channel_settings.h"

namespace qfchannel {

class CarrierOffset {
 public:
  static constexpr size_t SAMPLES_BETWEEN_SETTINGS = 1024;
  static constexpr size_t CHAINS = 8;

  explicit CarrierOffset(const CarrierSettings& settings);
  void apply(std::span<std::complex<double>> samples);

 private:
  void set();

  double frequency_;           // turns a sample
  std::complex<double> step_;  // e^{i 2 pi CHAINS frequency}
  double settingAdvance_;      // the phase's advance between settings, turns
  double turns_;               // the phase at the next setting, in [-1/2, 1/2)
  // The next rotation of the samples whose index since the setting is j modulo CHAINS.
  std::array<std::complex<double>, CHAINS> phasors_{};
  size_t sinceSet_;
};

}  // namespace qfchannel
