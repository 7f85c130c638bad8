// Where a run takes its input and puts its output, one frame at a time, so that memory
// stays flat whatever the length of the signal.
#pragma once

#include <span>

namespace qfengine {

class SampleSource {
 public:
  virtual ~SampleSource() = default;
  // Fills the whole frame with the next values. Returns false when the input has ended
  // before the frame's first value; throws UsageError when it ends part-way through the
  // frame (saying how many values were left over) or holds something that is not a value.
  virtual bool readFrame(std::span<double> frame) = 0;
};

class SampleSink {
 public:
  virtual ~SampleSink() = default;
  // Takes one step's output: interleaved re, im pairs.
  virtual void write(std::span<const double> interleaved) = 0;
};

}  // namespace qfengine
