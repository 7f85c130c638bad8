#include "channel/iq_imbalance.h"

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

struct Branch {
  double quadrature;  // e cos p
  double cross;       // -e sin p
};

Branch branchOf(const IqSettings& settings) {
  constexpr double LN10 = 2.302585092994046;
  const double e = exactExp(settings.gainDb / 20.0 * LN10);
  const SinCos p = exactSinCosTurns(settings.phaseDeg / 360.0);
  return {e * p.cos, -e * p.sin};
}

}  // namespace

double imageRatio(const IqSettings& settings) {
  const Branch b = branchOf(settings);
  const double e2 = b.quadrature * b.quadrature + b.cross * b.cross;
  return (1.0 - 2.0 * b.quadrature + e2) / (1.0 + 2.0 * b.quadrature + e2);
}

IqImbalance::IqImbalance(const IqSettings& settings) : dc_(settings.dc) {
  const Branch b = branchOf(settings);
  crossGain_ = b.cross;
  quadratureGain_ = b.quadrature;
}

void IqImbalance::apply(std::span<std::complex<double>> samples) const {
  for (std::complex<double>& x : samples) {
    const double re = x.real();
    const double im = quadratureGain_ * x.imag() + crossGain_ * re;
    x = {re + dc_.real(), im + dc_.imag()};
  }
}

}  // namespace qfchannel
