// The fused frame path: maps each symbol and writes its N output samples in one pass, with
// the same output bits, work-vector contents and message as mapping the whole frame first
// and then holding every entry of `symbols` N times.
#pragma once

#include "block/mapping/kernels/frame_kernels.h"
#include "block/mapping/output_span.h"
#include "block/rules/symbol_work.h"
#include "quarnelflux/block_record.h"

// Run time, from the frame-based output path, in place of mapSymbols and the plain frame
// copy. Reads the same parameters and input as they do; writes `symbols`, `dpskPhase` and
// the output port, and stores the mapper's message for the first bad value in input order,
// the entries from it on keeping their old contents and still being sent. Returns false
// having read nothing but the parameters and written nothing when the frame is not one it
// takes: OQPSK, a code outside the five schemes or two input types, N < 1, more than 8 bits
// per symbol, a lookup that would leave the declared table or not pay for itself, or an
// output buffer that overlaps the input or the vectors it is written from.
bool computeFusedFrameOutputs(BlockRecord* record, const SymbolWork& work, const OutputSpan& out,
                              const FrameKernels& kernels);
