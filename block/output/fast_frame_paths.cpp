/*
 * Offers the frame to the fused path, and only when that returns false to the OQPSK path.
 */
#include "block/output/fast_frame_paths.h"

#include "block/mapping/fused_frame_path.h"
#include "block/output/oqpsk_frame_path.h"

bool computeFastFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out,
                             const FrameKernels& kernels) {
  return computeFusedFrameOutputs(record, work, out, kernels) ||
         computeOqpskFrameOutputs(record, work, out, kernels);
}
