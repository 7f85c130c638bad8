// Direct calls: a flag code to the callback in the record's method slots.
#pragma once

#include <cstdint>

#include "host/block_record.h"

// Runs the callback for the flag, or stores the message for an empty slot or an unknown
// flag in errorStatus.
void dispatchDirectCall(BlockRecord* record, int32_t flag);

// Fills the method slots that the sizes query installs in an engine record.
void fillMethodSlots(BlockRecord* record);
