#include "channel/carrier_offset.h"

#include <cmath>

#include "channel/exact_math.h"

namespace qfchannel {

CarrierOffset::CarrierOffset(const CarrierSettings& settings)
    : settingAdvance_(wrappedTurns(settings.frequency * SAMPLES_BETWEEN_SETTINGS)),
      turns_(wrappedTurns(settings.phase / 6.28318530717958647693)),
      sinceSet_(SAMPLES_BETWEEN_SETTINGS) {
  const SinCos step = exactSinCosTurns(settings.frequency);
  step_ = {step.cos, step.sin};
}

void CarrierOffset::apply(std::span<std::complex<double>> samples) {
  // The phasor in a local: the stores to `samples` could otherwise alias it.
  std::complex<double> phasor = phasor_;
  size_t sinceSet = sinceSet_;
  for (std::complex<double>& x : samples) {
    if (sinceSet == SAMPLES_BETWEEN_SETTINGS) {
      const SinCos exact = exactSinCosTurns(turns_);
      phasor = {exact.cos, exact.sin};
      turns_ = wrappedTurns(turns_ + settingAdvance_);
      sinceSet = 0;
    }
    x = product(x, phasor);
    phasor = product(phasor, step_);
    ++sinceSet;
  }
  phasor_ = phasor;
  sinceSet_ = sinceSet;
}

}  // namespace qfchannel
