// The fast frame paths, tried in turn before the plain one.
#pragma once

#include "block/mapping/kernels/frame_kernels.h"
#include "block/output/output_paths.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/block_record.h"

// The fused path, else the OQPSK path, with the kernel set given; false, having changed
// nothing, when neither takes the frame.
bool computeFastFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out,
                             const FrameKernels& kernels);
