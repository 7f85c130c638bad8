// What the known preamble tells of a packet once it is found: the carrier offset finer than
// the detector's (the preamble's symbols, their modulation taken off, searched over a grid of
// frequencies and refined: the maximum-likelihood estimate), the instant of its first
// symbol to a fraction of a sample, the phase, the gain and the noise.
#pragma once

#include <complex>
#include <span>

#include "sync/fractional_matched_filter.h"

namespace qfsync {

struct PreambleEstimate {
  double carrier = 0.0;    // cycles a sample, beyond the offset already taken off
  double firstSymbol = 0;  // the instant of the first symbol, samples
  double phase = 0.0;      // radians, at the preamble's middle symbol
  double gain = 0.0;       // received over sent amplitude
  double noise = 0.0;      // complex noise variance at the filter's output, sent scale
};

// From `samples` (samples[0] at time 0) with the carrier offset the detector saw already
// taken off, and the first symbol's instant to within about a sample. `known` is the
// preamble at its sent scale.
PreambleEstimate estimatePreamble(std::span<const std::complex<double>> samples, double firstSymbol,
                                  std::span<const std::complex<double>> known,
                                  const FractionalMatchedFilter& filter);

}  // namespace qfsync
