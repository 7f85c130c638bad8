// The receiver's mixer: its quadrature branch off in gain and phase from the in-phase one,
// then a DC offset. With e = 10^{gain dB / 20} and p the phase error,
//   y = Re x + i e (Im x cos p - Re x sin p) + dc = mu x + nu conj(x) + dc,
//   mu = (1 + e e^{-ip}) / 2,  nu = (1 - e e^{ip}) / 2,
// so a tone comes out with an image at the opposite frequency |nu|^2 / |mu|^2 below it:
// (1 - 2 e cos p + e^2) / (1 + 2 e cos p + e^2).
#pragma once

#include <complex>
#include <span>

#include "channel/channel_settings.h"

namespace qfchannel {

// The image's power over the tone's for an imbalance.
double imageRatio(const IqSettings& settings);

class IqImbalance {
 public:
  explicit IqImbalance(const IqSettings& settings);
  void apply(std::span<std::complex<double>> samples) const;

 private:
  double crossGain_;       // of Re x into the quadrature branch: -e sin p
  double quadratureGain_;  // e cos p
  std::complex<double> dc_;
};

}  // namespace qfchannel
