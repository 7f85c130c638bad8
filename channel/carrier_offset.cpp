#include "channel/carrier_offset.h"

#include <algorithm>
#include <cmath>

#include "channel/exact_math.h"

namespace qfchannel {

static_assert(CarrierOffset::SAMPLES_BETWEEN_SETTINGS % CarrierOffset::CHAINS == 0,
              "a setting starts every chain afresh at chain 0");

CarrierOffset::CarrierOffset(const CarrierSettings& settings)
    : frequency_(settings.frequency),
      settingAdvance_(wrappedTurns(settings.frequency * SAMPLES_BETWEEN_SETTINGS)),
      turns_(wrappedTurns(settings.phase / 6.28318530717958647693)),
      sinceSet_(SAMPLES_BETWEEN_SETTINGS) {
  const SinCos step = exactSinCosTurns(wrappedTurns(settings.frequency * CHAINS));
  step_ = {step.cos, step.sin};
}

void CarrierOffset::set() {
  for (size_t j = 0; j < CHAINS; ++j) {
    const SinCos exact =
        exactSinCosTurns(wrappedTurns(turns_ + frequency_ * static_cast<double>(j)));
    phasors_[j] = {exact.cos, exact.sin};
  }
  turns_ = wrappedTurns(turns_ + settingAdvance_);
  sinceSet_ = 0;
}

void CarrierOffset::apply(std::span<std::complex<double>> samples) {
  std::complex<double>* x = samples.data();
  size_t left = samples.size();
  const std::complex<double> step = step_;
  while (left > 0) {
    if (sinceSet_ == SAMPLES_BETWEEN_SETTINGS) set();
    const size_t run = std::min(left, SAMPLES_BETWEEN_SETTINGS - sinceSet_);
    // The phasors in locals: the stores to `samples` could otherwise alias them.
    std::array<std::complex<double>, CHAINS> p = phasors_;
    size_t i = 0;
    // One at a time up to a whole group of four, four side by side, then the rest.
    for (; i < run && (sinceSet_ + i) % CHAINS != 0; ++i) {
      const size_t j = (sinceSet_ + i) % CHAINS;
      x[i] = product(x[i], p[j]);
      p[j] = product(p[j], step);
    }
    for (; i + CHAINS <= run; i += CHAINS) {
      for (size_t j = 0; j < CHAINS; ++j) {
        x[i + j] = product(x[i + j], p[j]);
        p[j] = product(p[j], step);
      }
    }
    for (; i < run; ++i) {
      const size_t j = (sinceSet_ + i) % CHAINS;
      x[i] = product(x[i], p[j]);
      p[j] = product(p[j], step);
    }
    phasors_ = p;
    sinceSet_ += run;
    x += run;
    left -= run;
  }
}

}  // namespace qfchannel
