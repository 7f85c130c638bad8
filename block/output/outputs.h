// The output callback.
#pragma once

#include "quarnelflux/block_record.h"

// Run time, flag 104, every step; the task id is not consulted. Frame-based input (and an
// unresolved frame setting): maps the frame and writes every symbol N times (OQPSK: N from
// `symbols`, then N from `delayedSymbols`, toggled by `sampleCounter`). Sample-based input:
// maps a symbol at an input hit and sets `symbolReady`; writes the held value at an output
// hit (OQPSK: once a symbol is ready, counting `sampleCounter` through 2N). Reads N, S and
// the scheme afresh. Stores no message of its own; after a mapping error it still writes.
// Never writes past the output port's width; does nothing while the work vectors are not
// declared, and a call without a hit leaves everything as it was.
void mdlComputeOutputs(BlockRecord* record, int32_t task);
