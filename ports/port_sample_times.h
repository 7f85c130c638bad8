// Sample-time propagation.
#pragma once

#include "host/block_record.h"

// Compile time, flags 122 and 123. Record the proposal on its port, accept only a discrete
// period with zero offset, and set the opposite port's rate.
void mdlSetInputPortSampleTime(BlockRecord* record, int32_t port, double sampleTime,
                               double offset);
void mdlSetOutputPortSampleTime(BlockRecord* record, int32_t port, double sampleTime,
                                double offset);
