// The shaping stage of a run: takes the block's output at one sample a symbol (two for the
// offset quadrature, whose second sample is the half symbol where the quadrature part
// changes), filters it with a pulse and gives the shaped samples, samplesPerSymbol a symbol
// (twice that with the offset quadrature). PulseShaper writes them into the caller's
// memory; ShapingSink hands them to the next sink of a run.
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

// The output samples a symbol takes for `branches`: samplesPerSymbol, doubled for the
// offset quadrature.
int shapedSamplesPerSymbol(int samplesPerSymbol, Branches branches);

class PulseShaper {
 public:
  // Throws std::invalid_argument for a pulse that pulseProblem refuses, or the rectangular
  // pulse, which is the block's own hold and needs no stage.
  PulseShaper(const Pulse& pulse, int samplesPerSymbol, Branches branches);

  // Output samples a block sample becomes.
  int factor() const { return interpolator_.factor(); }
  // Samples from a symbol's first output sample to its pulse's peak.
  int delay() const { return delay_; }

  // Filters the block's interleaved samples and writes factor() interleaved samples for
  // each into `out`; the filter's memory carries over to the next call.
  void shape(std::span<const double> interleaved, double* out);

  // The tail: the samples of the convolution after the last input's own, so that the last
  // symbol's pulse ends in the output (tapCount - factor of them).
  size_t tailSamples() const;
  // Writes the tail's tailSamples() interleaved samples into `out`.
  void writeTail(double* out);

  // Forgets the samples seen so far.
  void reset();

 private:
  Branches branches_;
  int delay_;
  PolyphaseInterpolator interpolator_;
  uint64_t parity_ = 0;         // block samples taken, for the offset quadrature's halves
  std::vector<double> masked_;  // the offset quadrature's input with the other part zeroed
  std::vector<double> spill_;   // the tail's last input's samples, beyond the tail's end
};

class ShapingSink : public qfengine::SampleSink {
 public:
  // Throws as PulseShaper does.
  ShapingSink(const Pulse& pulse, int samplesPerSymbol, Branches branches,
              qfengine::SampleSink& next);

  void write(std::span<const double> interleaved) override;

  // Writes the tail, once, after the last write.
  void flush();

  int factor() const { return shaper_.factor(); }
  int delay() const { return shaper_.delay(); }

 private:
  qfengine::SampleSink& next_;
  PulseShaper shaper_;
  std::vector<double> out_;
};

}  // namespace qfshaping
