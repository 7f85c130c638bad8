// The shaping stage of a run: takes the block's output at one sample a symbol (two for the
// offset quadrature, whose second sample is the half symbol where the quadrature part
// changes), filters it with a pulse and hands the shaped samples, samplesPerSymbol a symbol
// (twice that with the offset quadrature), to the next sink.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/sample_stream.h"
#include "shaping/polyphase_interpolator.h"
#include "shaping/pulse.h"

namespace qfshaping {

// How the block's samples carry the symbols.
enum class Branches {
  joint,            // one sample a symbol, both parts at once
  offsetQuadrature  // two a symbol: the in-phase part from the first, the quadrature part
                    // from the second, so that its pulse is half a symbol late
};

class ShapingSink : public qfengine::SampleSink {
 public:
  // Throws std::invalid_argument for a pulse that pulseProblem refuses, or the rectangular
  // pulse, which is the block's own hold and needs no stage.
  ShapingSink(const Pulse& pulse, int samplesPerSymbol, Branches branches,
              qfengine::SampleSink& next);

  void write(std::span<const double> interleaved) override;

  // Writes the tail: the samples of the convolution after the last input's own, so that
  // the last symbol's pulse ends in the output. Once, after the last write.
  void flush();

  // Output samples a block sample becomes.
  int factor() const { return interpolator_.factor(); }
  // Samples from a symbol's first output sample to its pulse's peak.
  int delay() const { return delay_; }

 private:
  qfengine::SampleSink& next_;
  Branches branches_;
  int delay_;
  PolyphaseInterpolator interpolator_;
  uint64_t parity_ = 0;         // block samples taken, for the offset quadrature's halves
  std::vector<double> masked_;  // the offset quadrature's input with the other part zeroed
  std::vector<double> out_;
};

// The output samples a symbol takes and the filter's delay for a pulse on a scheme whose
// samples carry `branches`: samplesPerSymbol and pulseDelay at that rate, both doubled for
// the offset quadrature.
int shapedSamplesPerSymbol(int samplesPerSymbol, Branches branches);

}  // namespace qfshaping
