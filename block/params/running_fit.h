// Whether new parameters still fit the sizes fixed at compilation. The block keeps no copy
// of its parameters, so a misfit is found by deriving what the new values would give and
// comparing it with what the record holds: the constellation vector's width and complex
// flag, the symbols vector's width, and the two ports' widths as a proposal on either port
// would derive them (frame-based) or the two ports' rate relation (sample-based).
// Unchanged parameters always fit.
#pragma once

#include "quarnelflux/block_record.h"

// A simulation is running, or about to: the seven work vectors are declared, and the two
// ports exist.
bool runInProgress(const BlockRecord* record);

// The message naming the parameter that cannot change during the run, or null when the
// new values fit. Needs validated parameter values and runInProgress.
const char* runningChangeMisfit(const BlockRecord* record);
