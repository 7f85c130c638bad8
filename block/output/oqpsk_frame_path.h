// The OQPSK frame path with wide stores: the frame mapped by the plain mapper, then each
// half symbol period written N samples at a time by the kernel set's fill.
#pragma once

#include "block/mapping/kernels/frame_kernels.h"
#include "block/output/output_paths.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/block_record.h"

// Run time, from the frame-based output path, in place of mapSymbols and the plain OQPSK
// copy, with the same output, vectors, toggle and message. Returns false having changed
// nothing when the scheme is not OQPSK, N < 1, or the output buffer overlaps `symbols` or
// `delayedSymbols`.
bool computeOqpskFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out,
                              const FrameKernels& kernels);
