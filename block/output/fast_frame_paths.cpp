#include "block/output/fast_frame_paths.h"

#include "block/mapping/fused_frame_path.h"
#include "block/output/oqpsk_frame_path.h"

bool computeFastFrameOutputs(BlockRecord* record, const MappingCodes& codes, const SymbolWork& work,
                             const OutputSpan& out, const FrameKernels& kernels) {
  return computeFusedFrameOutputs(record, codes, work, out, kernels) ||
         computeOqpskFrameOutputs(record, codes, work, out, kernels);
}
