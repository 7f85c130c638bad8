// Direct calls: a flag code to the callback in the record's method slots.
#pragma once

#include <cstdint>

#include "quarnelflux/block_record.h"

// The flag of a direct call: the first real element of right-hand argument 3 truncated
// toward zero. A missing or non-double argument and a value that fits no int32 (NaN
// included) give a flag that names no callback.
int32_t directCallFlag(int nrhs, const zyArray* prhs[]);

// Runs the callback for the flag, or stores the message for an empty slot or an unknown
// flag in errorStatus.
void dispatchDirectCall(BlockRecord* record, int32_t flag);

// The task that flag 104 passes to the outputs callback: -2 when the call port is -2,
// else 0.
int32_t outputTask(int32_t callPort);

// Fills the method slots that the sizes query installs in an engine record.
void fillMethodSlots(BlockRecord* record);
