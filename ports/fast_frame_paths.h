// The fast frame paths, tried in turn before the plain one.
#pragma once

#include "host/block_record.h"
#include "modulation/symbol_work.h"
#include "ports/frame_kernels.h"
#include "ports/output_paths.h"

// The fused path, else the OQPSK path, with the kernel set given; false, having changed
// nothing, when neither takes the frame.
bool computeFastFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out,
                             const FrameKernels& kernels);
