// The output callback.
#pragma once

#include "host/block_record.h"

// Run time, flag 104, every step. Maps the newly arrived input and writes the held symbols
// to the output port; stores no message of its own.
void mdlComputeOutputs(BlockRecord* record, int32_t task);
