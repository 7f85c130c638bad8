#include "channel/carrier_offset.h"

#include <cmath>

#include "channel/exact_math.h"

namespace qfchannel {

CarrierOffset::CarrierOffset(const CarrierSettings& settings)
    : frequency_(settings.frequency), turns_(settings.phase / 6.28318530717958647693) {
  turns_ -= std::floor(turns_ + 0.5);
}

void CarrierOffset::apply(std::span<std::complex<double>> samples) {
  // The phase is kept in turns and wrapped each sample: after any number of samples it is as
  // precise as at the first, and its sine and cosine are exact to a few units in the last place.
  for (std::complex<double>& x : samples) {
    const SinCos turn = exactSinCosTurns(turns_);
    x = product(x, {turn.cos, turn.sin});
    turns_ += frequency_;
    turns_ -= std::floor(turns_ + 0.5);
  }
}

}  // namespace qfchannel
