/*
 * Evaluates the moment-generating function of each fading law and two closed-form error rates, the
 * differential one through that function.
 */
#include "link/fading_theory.h"

#include <cmath>

namespace qflink {

double FadingLaw::mgf(double s) const {
  // At infinity the Rician branch would divide infinity by infinity and return NaN.
  if (std::isinf(s)) return 0.0;
  switch (kind) {
    case qfchannel::FadingKind::none:
      return std::exp(-s);
    case qfchannel::FadingKind::rayleigh:
      return 1.0 / (1.0 + s);
    case qfchannel::FadingKind::rician: {
      const double d = 1.0 + kFactor + s;
      return (1.0 + kFactor) / d * std::exp(-kFactor * s / d);
    }
  }
  return std::exp(-s);
}

double rayleighBpskBitErrorRate(double ebN0) {
  return 0.5 * (1.0 - std::sqrt(ebN0 / (1.0 + ebN0)));
}

double dbpskBitErrorRate(double ebN0, const FadingLaw& law) {
  return 0.5 * law.mgf(ebN0);
}

}  // namespace qflink
