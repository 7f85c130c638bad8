// The block's static shape: parameters, ports left open to propagation, work vectors still
// to be settled, and the check that closes propagation.
#pragma once

#include "host/block_record.h"

// Compile time, first callback on a record (run by the sizes query). Declares 12
// parameters, one input and one output port, port-based sample times and an unknown
// work-vector count. Stops silently on a wrong parameter count or a refused engine entry;
// on invalid parameters leaves the validation message in errorStatus.
void mdlConfigureSizes(BlockRecord* record);

// Compile time, flag 101, after propagation. Fails with a message when a port's sample time
// or width is still unset; otherwise marks the sample times confirmed in the flags entry.
void mdlConfigureSampleTimes(BlockRecord* record);

// Run time: start (flag 117) and finish. Nothing to do.
void mdlStart(BlockRecord* record);
inline void mdlFinish(BlockRecord* record) { mdlStart(record); }

// The zero-crossing and next-variable-hit slots: the block supports neither.
void zeroCrossingsUnsupported(BlockRecord* record);
void varHitUnsupported(BlockRecord* record);
