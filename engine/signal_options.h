// How the model around the block drives its ports: the frame setting of the input, the
// dimensions proposed to either port, and the one sample time proposed.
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
};

}  // namespace qfengine
