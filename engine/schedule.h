// The rate rule of a run, in one place. Frame-based (and unresolved) signals: both ports
// hit on every step and each step takes one input frame. Sample-based signals: the base
// step is the output's sample time, the output hits on every step and the input on steps
// 0, R, 2R, ..., where R is the ratio of the two ports' sample times (N, or 2N for OQPSK).
#pragma once

#include <cstdint>

namespace qfengine {

class Model;

struct Schedule {
  int64_t inputPeriodSteps = 1;  // R; 1 for frame-based signals

  bool inputHit(uint64_t step) const { return step % static_cast<uint64_t>(inputPeriodSteps) == 0; }
};

// The schedule of a compiled model. Throws BlockError when the model cannot run: a period
// that is not positive and finite, an input period that is not a whole number of output
// periods, or an input port without elements (no step would ever consume input).
Schedule scheduleFor(const Model& model);

}  // namespace qfengine
