// Output of small steps gathered and handed on in larger writes, so that a run of steps of
// a few samples each (one symbol a frame, or sample-based) converts and writes a batch every
// few thousand steps rather than at every step. What it holds back reaches the next sink at
// flush(), which its owner calls however the run ends.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/sample_stream.h"

namespace qfengine {

class BatchedSink : public SampleSink {
 public:
  // 64 KiB of doubles: within the second-level cache, and less than one step of a large frame
  // (W16: 128 KiB), which passes straight on.
  static constexpr size_t DEFAULT_CAPACITY = 8192;

  // `next` takes the batches, in the order of the steps; at most `capacity` doubles are held
  // (0: none, every step passes straight on).
  explicit BatchedSink(SampleSink& next, size_t capacity = DEFAULT_CAPACITY);

  // Holds the step's output, handing on what was held first when it does not fit; a step of
  // `capacity` doubles or more passes straight on after what was held.
  void write(std::span<const double> interleaved) override;

  // Hands on what is held. Nothing is held afterwards, even when the next sink throws.
  void flush();

 private:
  SampleSink& next_;
  // The batch's room, allocated once; the first `held_` doubles are the steps held, a small
  // step copied inline (value_copy.h) rather than by the vector's insert and memmove.
  std::vector<double> room_;
  size_t held_ = 0;
};

}  // namespace qfengine
