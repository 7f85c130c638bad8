// How the model around the block drives its ports: the frame setting of the input, the
// dimensions proposed to either port, and the one sample time proposed (as a period, or as
// the output's rate).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "quarnelflux/block_record.h"

namespace qfengine {

// A proposed port shape: one entry (1-D, width W) or two (R x C). Entries may be 0.
struct PortShape {
  std::vector<int32_t> dims;
};

enum class SampleTimePort { input, output };

struct SignalOptions {
  int32_t frameData = FRAME_BASED;  // given to the input port after the sizes query
  // Proposed in this order, input first; with neither, the input is proposed 1-D with one
  // symbol: k bits, or one integer.
  std::optional<PortShape> inputDims;
  std::optional<PortShape> outputDims;
  double sampleTime = 1.0;
  double offset = 0.0;
  SampleTimePort sampleTimePort = SampleTimePort::input;
  // Output samples a second, in place of sampleTime and its port: once the output's width is
  // known, the output is proposed the period of one of its steps at this rate (its width
  // over the rate, a sample-based output being one element wide).
  std::optional<double> outputSampleRate;
  // The run's output samples that each element of the block's output becomes, when a stage
  // after the block interpolates: a rate counts those, so the period is proposed for them.
  int32_t samplesPerOutputElement = 1;
};

}  // namespace qfengine
