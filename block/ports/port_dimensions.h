// Port dimension propagation: a proposal on one port is recorded, checked, and then sets the
// other port when that one is still unset, or is checked against it.
//
// Both callbacks take the mode from the input port's frameData but read FRAME_UNRESOLVED
// differently on purpose: a proposal on the input counts as frame-based, a proposal on the
// output as sample-based. b is the number of input values per symbol (k for bit input, else
// 1); N is read only when the callback treats the signals as frame-based.
#pragma once

#include "quarnelflux/block_record.h"

// Compile time, flag 126 in dimension mode. Records the proposal through the engine's
// setInputPortDimensionInfo (an absent entry counts as success; a refusal ends the call
// silently) and stops there when input port 0 has propagateDims 0 or the proposal is null.
// Then checks the recorded input, in order: 1-D or 2-D; sample-based, a scalar (integer) or
// a b-wide vector, column or single row (bit); frame-based, a column whose rows are a multiple
// of b. The output length is 1 (sample-based) or (rows / b) x N, doubled for OQPSK
// (frame-based). An unset output (width -1) is set to it, or to [1 x 1] for a sample-based
// row; a known output must match or "Port width propagation failed." is stored. Each failure
// stores its message and derives nothing; b = 0, N < 1 and an output beyond INT32_MAX are
// failures too. A port index other than 0 is ignored.
void mdlSetInputPortDimensionInfo(BlockRecord* record, int32_t port, const DimsInfo* dims);

// Compile time, flag 127 in dimension mode. Records the proposal through the engine's
// setOutputPortDimensionInfo as the input callback does, and stops on propagateDims 0 or a
// null proposal. Then checks the recorded output, in order: 1-D or 2-D; frame-based, a
// column whose rows are a multiple of N (not 2N, even for OQPSK); sample-based, a scalar.
// The input length is (rows / N) x b, halved and truncated for OQPSK (frame-based), or k
// (bit) or 1 (integer) (sample-based). An unset input is set to it (one-dimensional of k for
// a 2-D sample-based bit output); a known input must match or "Port width propagation
// failed." is stored, except that a 2-D sample-based bit output leaves it untested. Each
// failure stores its message and derives nothing; N < 1 and an input beyond INT32_MAX are
// failures too. A port index other than 0 is ignored.
void mdlSetOutputPortDimensionInfo(BlockRecord* record, int32_t port, const DimsInfo* dims);
