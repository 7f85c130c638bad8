// Validation of the twelve dialog parameters.
#pragma once

#include "host/block_record.h"

// Compile time (from mdlConfigureSizes) and run time (flag 112). Reads the parameters and
// simMode; on the first failing parameter stores its message in errorStatus and returns.
// Changes nothing else.
void mdlCheckParameters(BlockRecord* record);
