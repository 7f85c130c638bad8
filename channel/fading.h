// A fading gain: a complex process of unit mean power whose spectrum is Clarke's (isotropic
// scattering round a receiver moving at a maximum Doppler frequency fD), by a sum of
// sinusoids with random angles and phases:
//   h(n) = sqrt(1 / (K + 1)) / sqrt(M) sum_m e^{i 2 pi (fD cos a_m n + u_m)}
//        + sqrt(K / (K + 1)) e^{i 2 pi (fD n + u_0)},
// M = 256 sinusoids, the angles a_m = 2 pi (m + v_m) / M spread round the circle with a random
// place v_m in each of the M arcs, u_m and v_m uniform from the seed; K = 0 for Rayleigh, the
// Rician line of sight arriving head-on (at fD). Over the seeds the scattered part's
// autocorrelation is J0(2 pi fD tau) exactly, and over time that of one seed approaches it.
// Its power keeps a mean of 1 over time in every seed (each sinusoid has unit amplitude), and
// is distributed nearly as Rayleigh's |h|^2: a sum of M unit phasors has E|h|^4 = 2 - 1/M
// against 2, which moves a bit-error rate averaged over it by about 0.1 %. One seed's run
// reaches its law slowly (its M frequencies are fixed): a long measurement draws a seed for
// each block of its work.
//
// The sum is taken at points D samples apart, D = floor(1 / (16 fD)) (1 to 1024), and joined
// by the cubic through the four points around each sample (stepped along by its forward
// differences): with 16 points a period or more, the cubic departs from a sinusoid by less
// than 5.5e-4 of its amplitude (-65 dB). Each sinusoid is a phasor turned by its step from
// point to point, set again from its exact phase every 128 points.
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
  static constexpr size_t SINUSOIDS = 256;
  static constexpr size_t POINTS_A_PERIOD = 16;
  static constexpr size_t MAX_INTERVAL = 1024;

  // kind rayleigh or rician (none: a gain of 1 throughout); doppler in cycles a sample (or a
  // symbol, for one gain a symbol). Every gain comes out times `scale` (a tap's mean gain).
  FadingProcess(const FadingSettings& settings, uint64_t seed, std::complex<double> scale = 1.0);

  // The next gains.size() gains; the stream does not depend on how it is cut into calls.
  void fill(std::span<std::complex<double>> gains);
  // The same gains h, taking `in.size()` of them: out[i] += h[i] in[i] (one tap's part of a
  // multipath sum).
  void addFaded(std::span<const std::complex<double>> in, std::span<std::complex<double>> out);

  size_t interval() const { return interval_; }

  // Each process's gains on its own input, summed into `out` tap by tap in their order:
  // out[i] += h_0[i] in_0[i] + ..., the same as addFaded of each in turn, the processes
  // stepping side by side (their cubics' chains of additions overlap). `inputs[l]` holds
  // `count` inputs of process l.
  static void addFadedTogether(std::span<FadingProcess> processes,
                               std::span<const std::complex<double>* const> inputs,
                               std::complex<double>* out, size_t count);

 private:
  std::complex<double> sumAndAdvance();
  void startInterval();
  // Hands each next gain to `use(i, h)`.
  template <typename Use>
  void forEachGain(size_t count, Use use);
  // Past the last sample of an interval: the next point, and the cubic to it.
  void nextInterval();
  template <size_t L>
  static void addTogether(FadingProcess* processes, const std::complex<double>* const* inputs,
                          std::complex<double>* out, size_t count);

  size_t interval_ = 1;  // D
  std::complex<double> scale_ = 1.0;
  double scattered_ = 0.0;
  double lineOfSight_ = 0.0;
  // Each sinusoid's phasor at the next point, its turn over one interval, its phase in turns
  // at the next setting, and its advance from one setting to the next.
  std::array<double, SINUSOIDS> re_{};
  std::array<double, SINUSOIDS> im_{};
  std::array<double, SINUSOIDS> stepRe_{};
  std::array<double, SINUSOIDS> stepIm_{};
  std::array<double, SINUSOIDS> turns_{};
  std::array<double, SINUSOIDS> settingAdvance_{};
  double losStep_ = 0.0;  // turns an interval
  double losTurns_ = 0.0;
  size_t pointsSinceSet_ = 0;
  std::array<std::complex<double>, 4> around_{};  // the points before and after, two each
  // The cubic between around_[1] and around_[2] at the next sample, and its forward
  // differences of the first, second and third order.
  std::array<std::complex<double>, 4> differences_{};
  size_t position_ = 0;  // the next sample's place after around_[1], 0 to D - 1
  bool fixed_ = false;   // no fading: a gain of 1
};

}  // namespace qfchannel
