// Port dimension propagation.
#pragma once

#include "host/block_record.h"

// Compile time, flags 126 and 127 in dimension mode. Record the proposal, check it, and set
// or check the opposite port.
void mdlSetInputPortDimensionInfo(BlockRecord* record, int32_t port, const DimsInfo* dims);
void mdlSetOutputPortDimensionInfo(BlockRecord* record, int32_t port, const DimsInfo* dims);
