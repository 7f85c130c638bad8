/*
 * Reduces the gain and phase settings to two real coefficients, which the constructor keeps for
 * apply's in-place loop and imageRatio puts into a closed form.
 */
#include "channel/iq_imbalance.h"

#include <cstddef>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

struct Branch {
  double quadrature;  // e cos p
  double cross;       // -e sin p
};

Branch branchOf(const IqSettings& settings) {
  constexpr double LN10 = 2.302585092994046;
  // 10^(dB / 20) through exactExp, for the same bits on every machine: 0 dB gives 1, 6 dB about
  // 1.995.
  const double e = exactExp(settings.gainDb / 20.0 * LN10);
  const SinCos p = exactSinCosTurns(settings.phaseDeg / 360.0);
  return {e * p.cos, -e * p.sin};
}

}  // namespace

double imageRatio(const IqSettings& settings) {
  const Branch b = branchOf(settings);
  // This is e^2, since cos^2 p + sin^2 p = 1.
  const double e2 = b.quadrature * b.quadrature + b.cross * b.cross;
  // For e = 1.1 and p = 0: 0.01 / 4.41, about 0.0023.
  return (1.0 - 2.0 * b.quadrature + e2) / (1.0 + 2.0 * b.quadrature + e2);
}

IqImbalance::IqImbalance(const IqSettings& settings) : dc_(settings.dc) {
  const Branch b = branchOf(settings);
  crossGain_ = b.cross;
  quadratureGain_ = b.quadrature;
}

void IqImbalance::apply(std::span<std::complex<double>> samples) const {
  // As doubles, re then im, and the settings in locals: a loop the compiler vectorises.
  double* __restrict x = reinterpret_cast<double*>(samples.data());
  const double quadrature = quadratureGain_;
  const double cross = crossGain_;
  const double dcRe = dc_.real();
  const double dcIm = dc_.imag();
  for (size_t i = 0; i < samples.size(); ++i) {
    const double re = x[2 * i];
    // Takes `re` before its DC offset is added, so that the offset does not leak across through
    // `cross`.
    const double im = quadrature * x[2 * i + 1] + cross * re;
    x[2 * i] = re + dcRe;
    x[2 * i + 1] = im + dcIm;
  }
}

}  // namespace qfchannel
