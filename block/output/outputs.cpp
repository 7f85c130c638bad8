#include "block/output/outputs.h"

#include <algorithm>

#include "block/output/output_paths.h"
#include "block/rules/symbol_work.h"

OutputSpan outputSpanOf(const PortRecord& output) {
  return {static_cast<double*>(output.signal),
          output.signal != nullptr ? std::max<int32_t>(output.width, 0) : 0};
}

void mdlComputeOutputs(BlockRecord* record, int32_t /*task*/) {
  if (record->inputPorts == nullptr || record->outputPorts == nullptr) return;
  const OutputSpan out = outputSpanOf(record->outputPorts[0]);
  // The rate rule is the input's: only a sample-based input runs the output faster.
  if (record->inputPorts[0].frameData == FRAME_SAMPLE_BASED) {
    computeSampleOutputs(record, out);
    return;
  }
  SymbolWork work{};
  if (viewSymbolWork(record, work)) computeFrameOutputs(record, work, out);
}
