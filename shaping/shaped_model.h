// How a shaped run divides the samples a symbol between the block and the shaping stage:
// the block runs at one sample a symbol (two for a scheme whose quadrature part is half a
// symbol late) and the stage interpolates that to the N asked for.
#pragma once

#include <optional>

#include "engine/dialog_param_rows.h"
#include "shaping/pulse.h"
#include "shaping/shaping_sink.h"

namespace qfshaping {

struct Shaping {
  Pulse pulse;
  int samplesPerSymbol = 1;  // N as asked for
  Branches branches = Branches::joint;

  // Output samples a symbol: N, 2N for the offset quadrature.
  int outputSamplesPerSymbol() const { return shapedSamplesPerSymbol(samplesPerSymbol, branches); }
  // Samples from a symbol's first output sample to its pulse's peak: symbol j peaks at
  // output sample j x outputSamplesPerSymbol() + delay().
  int delay() const;
  // The most the stage can grow the largest |re| or |im| of the block's samples: the
  // largest sum of the taps' magnitudes that meets one output sample.
  double peakGain() const;
};

// The fewest samples a symbol a shaped pulse is sent with.
inline constexpr int MIN_SHAPED_SAMPLES_PER_SYMBOL = 2;

// For a pulse other than the rectangular one: reads N from the parameters (a whole number
// from MIN_SHAPED_SAMPLES_PER_SYMBOL up), leaves 1 there for the block and says how the stage
// shapes. For the rectangular pulse, the block's own hold, nothing, and the parameters stay as they
// are. Throws std::invalid_argument with a sentence beginning with the parameter's name.
std::optional<Shaping> shapeModel(const Pulse& pulse, qfengine::DialogParams& params);

}  // namespace qfshaping
