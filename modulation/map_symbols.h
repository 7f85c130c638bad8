// The symbol mapper: one input frame to complex symbols in work vector `symbols`.
#pragma once

#include "host/block_record.h"

// Run time, from mdlComputeOutputs. Reads the input signal and the parameters; writes
// `symbols` (and `dpskPhase`, `delayedSymbols`, `symbolCounter`). On a bad value stores
// the message and returns, keeping what was mapped before it.
void mapSymbols(BlockRecord* record);
