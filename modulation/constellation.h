// The constellation table in work vector `constellation`.
#pragma once

#include "host/block_record.h"

// Writes the table from the current parameters; on failure stores the message and leaves
// the table as it was.
void buildConstellation(BlockRecord* record);

// Run time, flag 102, at simulation start: clears the DPSK phase, then builds the table.
void mdlInitializeConditions(BlockRecord* record);

// Run time, flag 118, after a parameter change: rebuilds the table and nothing else.
void mdlProcessParameters(BlockRecord* record);
