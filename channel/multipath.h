// Multipath: y[n] = sum_l g_l h_l(n) x[n - d_l] over the taps l, each a delay d_l in samples
// and a complex gain g_l, the gains scaled (when asked) so that sum |g_l|^2 = 1. With fading,
// each tap's h_l is its own fading process of unit power (the first tap's with the Rician line
// of sight); without, h_l = 1. Flat fading is one tap at delay 0. The samples before the
// first are zeros; the last taps' worth of samples is carried from call to call.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "channel/channel_settings.h"
#include "channel/fading.h"

namespace qfchannel {

// The taps the stage applies: the settings' taps (one of gain 1 at 0 when there are none),
// normalised when asked.
std::vector<Tap> effectiveTaps(const MultipathSettings& settings);

class Multipath {
 public:
  Multipath(const MultipathSettings& settings, uint64_t seed);
  void apply(std::span<std::complex<double>> samples);

 private:
  std::vector<Tap> taps_;
  std::vector<FadingProcess> fading_;                   // one a tap, or none
  std::vector<const std::complex<double>*> tapInputs_;  // each tap's inputs in the line
  size_t span_ = 0;                                     // the longest delay
  std::vector<std::complex<double>> line_;  // the last span_ inputs, then the current chunk
};

}  // namespace qfchannel
