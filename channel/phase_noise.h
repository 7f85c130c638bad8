// An oscillator's phase noise as a Wiener process: y[n] = x[n] e^{i phi[n]}, phi[0] = 0 and
// phi[n] = phi[n - 1] + d[n], the steps d independent N(0, 2 pi linewidth) (linewidth in cycles
// a sample). The phase's variance grows as 2 pi linewidth t, and the oscillator's spectrum is
// the Lorentzian of that 3-dB (full) width.
//
// The rotation is a phasor turned by each step (its sine and cosine by their short series for
// the small steps, exactly for the rare large ones) and set again from the phase, summed in
// turns, every 1024 samples.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/awgn.h"
#include "channel/channel_settings.h"

namespace qfchannel {

class PhaseNoise {
 public:
  static constexpr size_t SAMPLES_BETWEEN_SETTINGS = 1024;

  PhaseNoise(const PhaseNoiseSettings& settings, uint64_t seed);
  void apply(std::span<std::complex<double>> samples);

 private:
  double stepDeviation_;               // of each step, radians
  double turns_ = 0.0;                 // phi of the next sample over 2 pi
  std::complex<double> phasor_ = 1.0;  // e^{i phi} of the next sample
  size_t sinceSet_ = 0;
  GaussianSource source_;
};

}  // namespace qfchannel
