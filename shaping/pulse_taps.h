// The taps of a pulse sampled at the output's rate, and the delay they put on each symbol.
#pragma once

#include <vector>

#include "shaping/pulse.h"

namespace qfshaping {

// The pulse at `samplesPerSymbol` samples a symbol, centred: an odd number of taps,
// span x samplesPerSymbol + 1 (one more when that is even), tap i at time
// (i - delay) / samplesPerSymbol symbols. The taps are scaled so that their squares sum to
// samplesPerSymbol: a stream of independent symbols of average power P then comes out
// with average power P a sample, as the rectangular hold of the same length gives (its
// samplesPerSymbol taps of 1). The rectangular pulse is that hold. Throws
// std::invalid_argument with pulseProblem's sentence.
std::vector<double> pulseTaps(const Pulse& pulse, int samplesPerSymbol);

// The pulse's shape at t symbols from its peak, unscaled: rrc the root-raised-cosine pulse
// of unit energy (its peak 1 - beta + 4 beta / pi), rc the raised cosine and gaussian the
// Gaussian, both of peak 1; the rectangular pulse 1 everywhere.
double pulseAt(const Pulse& pulse, double t);

// The centre tap's index: a symbol's pulse peaks this many samples after the symbol's first
// sample. 0 for the rectangular pulse, whose samples start with the symbol.
int pulseDelay(const Pulse& pulse, int samplesPerSymbol);

}  // namespace qfshaping
