// The block's static shape: parameters, ports left open to propagation, work vectors still
// to be settled, and the check that closes propagation.
#pragma once

#include "quarnelflux/block_record.h"

// Compile time, first callback on a record (run by the sizes query). Reads numDialogParams,
// the parameters and the engine entries. Writes sizes entry 7 (12) at once; then, unless it
// stops, entry 6 (-1), one input and one output port open to propagation (default
// dimensions, unresolved frames, sample times -1.0, input real with direct feedthrough,
// output complex), an unknown work-vector count (-1), options 2 and bit 0 of each
// parameter's attribute word. Stops silently on a parameter count other than 12, on an
// engine entry that refuses (or is absent where it is needed), and after invalid parameters,
// whose validation message it leaves in errorStatus.
void mdlConfigureSizes(BlockRecord* record);

// Compile time, flag 101, after propagation. Reads both ports' sample times and widths.
// Stores "Sample time propagation failed." when a sample time is exactly -1.0, else "Port
// width propagation failed." when a width is -1; otherwise sets bit 0x800 and clears bit
// 0x1000 of the flags entry and changes nothing else.
void mdlConfigureSampleTimes(BlockRecord* record);

// Run time: start (flag 117) and finish, one empty body for both. Reads and writes nothing.
void mdlStart(BlockRecord* record);
inline void mdlFinish(BlockRecord* record) {
  mdlStart(record);
}

// The zero-crossing and next-variable-hit slots, reached by the engine directly (and by
// flags 108 and 103). The block supports neither: each stores its refusal in errorStatus.
void zeroCrossingsUnsupported(BlockRecord* record);
void varHitUnsupported(BlockRecord* record);
