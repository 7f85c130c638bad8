// An oscillator's phase noise as a Wiener process: y[n] = x[n] e^{i phi[n]}, phi[0] = 0 and
// phi[n] = phi[n - 1] + d[n], the steps d independent N(0, 2 pi linewidth) (linewidth in cycles
// a sample). The phase's variance grows as 2 pi linewidth t, and the oscillator's spectrum is
// the Lorentzian of that 3-dB (full) width.
#pragma once

#include <complex>
#include <cstdint>
#include <span>

#include "channel/awgn.h"
#include "channel/channel_settings.h"

namespace qfchannel {

class PhaseNoise {
 public:
  PhaseNoise(const PhaseNoiseSettings& settings, uint64_t seed);
  void apply(std::span<std::complex<double>> samples);

 private:
  double stepDeviation_;  // of each step, in turns
  double turns_ = 0.0;    // phi of the next sample over 2 pi, in [-1/2, 1/2)
  GaussianSource source_;
};

}  // namespace qfchannel
