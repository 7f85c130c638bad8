// The constellation table in work vector `constellation`.
#pragma once

#include "quarnelflux/block_record.h"

// Run time, from the two callbacks below. Reads the scheme, M, the phase offset, the power
// type and the selected power value (or, for the general constellation, its two parts) and
// writes the table in place: M entries (four for OQPSK), never more than the vector's
// declared width holds, nothing at all when the work vectors are not declared. A scheme
// code that names no scheme stores "Invalid operation mode.", a power type outside 1 to 3 with
// PAM or QAM stores "Invalid Power type."; either leaves the table as it was.
void buildConstellation(BlockRecord* record);

// Run time, flag 102, at simulation start. Sets `dpskPhase` to 0.0 first (so it is cleared
// even when the build fails), then runs buildConstellation; its failure message stays.
void mdlInitializeConditions(BlockRecord* record);

// Run time, flag 118, after a parameter change. Runs buildConstellation and nothing else:
// `dpskPhase` and every other work vector keep their contents.
void mdlProcessParameters(BlockRecord* record);
