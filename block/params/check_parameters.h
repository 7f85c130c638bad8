// Validation of the twelve dialog parameters.
#pragma once

#include "quarnelflux/block_record.h"

// Compile time (from mdlConfigureSizes) and run time (flag 112). Reads the parameters,
// simMode and, once a run is in progress (seven work vectors declared), the sizes fixed at
// compilation. On the first failure stores its message in errorStatus and returns; on
// success leaves errorStatus as it was. Changes nothing else.
void mdlCheckParameters(BlockRecord* record);

// Compile time, from mdlConfigureSizes: the value checks of mdlCheckParameters alone. The
// sizes of an earlier compilation are about to be declared afresh, so the fit with them is
// not asked. Stores the first failure in errorStatus, as mdlCheckParameters does.
void checkParameterValues(BlockRecord* record);
