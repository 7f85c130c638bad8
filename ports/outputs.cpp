/*
 * Runs one output step: it checks that ports and work vectors exist, bounds the output buffer,
 * then picks the sample or frame path from the input port's frame setting.
 */
#include "ports/outputs.h"

#include <algorithm>

#include "ports/output_paths.h"

int64_t OutputSpan::hold(int64_t next, const double* value, int64_t copies) const {
  const int64_t end = std::min(elements, next + copies);
  for (; next < end; ++next) {
    data[2 * next] = value[0];
    data[2 * next + 1] = value[1];
  }
  return next;
}

OutputSpan outputSpanOf(const PortRecord& output) {
  // A negative width counts as 0 elements, so loops bounded by it write nothing.
  return {static_cast<double*>(output.signal),
          output.signal != nullptr ? std::max<int32_t>(output.width, 0) : 0};
}

void mdlComputeOutputs(BlockRecord* record, int32_t /*task*/) {
  SymbolWork work{};
  // The port pointers are tested before anything below indexes them; on any refusal the output
  // keeps its previous contents.
  if (record->inputPorts == nullptr || record->outputPorts == nullptr ||
      !viewSymbolWork(record, work)) {
    return;
  }
  const OutputSpan out = outputSpanOf(record->outputPorts[0]);
  // The rate rule is the input's: only a sample-based input runs the output faster.
  if (record->inputPorts[0].frameData == FRAME_SAMPLE_BASED) {
    computeSampleOutputs(record, work, out);
  } else {
    computeFrameOutputs(record, work, out);
  }
}
