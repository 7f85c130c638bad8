// A fading gain: a complex process of unit mean power whose spectrum is Clarke's (isotropic
// scattering round a receiver moving at a maximum Doppler frequency fD), by a sum of
// sinusoids with random angles and phases:
//   h(n) = sqrt(1 / (K + 1)) / sqrt(M) sum_m e^{i 2 pi (fD cos a_m n + u_m)}
//        + sqrt(K / (K + 1)) e^{i 2 pi (fD n + u_0)},
// M = 32 sinusoids, the angles a_m = 2 pi (m + v_m) / M spread round the circle with a random
// place v_m in each of the M arcs, u_m and v_m uniform from the seed; K = 0 for Rayleigh, the
// Rician line of sight arriving head-on (at fD). Over the seeds the scattered part's
// autocorrelation is J0(2 pi fD tau) exactly, and over time that of one seed approaches it;
// its power is distributed within 0.004 of Rayleigh's law (it is a sum of M unit phasors),
// and of Rician with the line of sight.
//
// The sum is taken at points D samples apart, D = floor(1 / (128 fD)) (1 to 256), and joined
// by straight lines: every sinusoid has 128 points a period or more, so the lines depart
// from it by less than 3e-4 of its amplitude (-70 dB). Each sinusoid is a phasor turned by
// its step from point to point, set again from its exact phase every 64 points.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/channel_settings.h"

namespace qfchannel {

class FadingProcess {
 public:
  static constexpr size_t SINUSOIDS = 32;
  static constexpr size_t POINTS_A_PERIOD = 128;
  static constexpr size_t MAX_INTERVAL = 256;

  // kind rayleigh or rician (none: a gain of 1 throughout); doppler in cycles a sample (or a
  // symbol, for one gain a symbol).
  FadingProcess(const FadingSettings& settings, uint64_t seed);

  // The next gains.size() gains; the stream does not depend on how it is cut into calls.
  void fill(std::span<std::complex<double>> gains);

  size_t interval() const { return interval_; }

 private:
  std::complex<double> sumAndAdvance();

  size_t interval_ = 1;  // D
  double scattered_ = 0.0;
  double lineOfSight_ = 0.0;
  std::array<double, SINUSOIDS> frequency_{};  // turns a sample
  std::array<double, SINUSOIDS> turns_{};      // the phase at the next point, in [-1/2, 1/2)
  std::array<double, SINUSOIDS> re_{};         // the phasor at the next point
  std::array<double, SINUSOIDS> im_{};
  std::array<double, SINUSOIDS> stepRe_{};  // its turn over one interval
  std::array<double, SINUSOIDS> stepIm_{};
  double losFrequency_ = 0.0;
  double losTurns_ = 0.0;
  size_t pointsSinceSet_ = 0;
  std::complex<double> left_ = 0.0;  // the gains at the points around the next sample
  std::complex<double> right_ = 0.0;
  size_t position_ = 0;  // the next sample's place after left_, 0 to D - 1
  bool fixed_ = false;   // no fading: a gain of 1
};

}  // namespace qfchannel
