// Quantities derived from the dialog parameters, computed afresh wherever they are needed,
// by the same rules everywhere.
#pragma once

#include <cstdint>

#include "host/block_record.h"

// M: for the general constellation the element count of its real parts, otherwise the
// M-ary number truncated.
int32_t constellationSize(const BlockRecord* record);

// k = e - 1 where M = f * 2^e, 0.5 <= f < 1 (floor(log2 M) for M >= 1); 0 for M < 1.
int32_t bitsPerSymbol(int32_t m);
int32_t bitsPerSymbol(const BlockRecord* record);

// S: the input width for integer input, else the width divided by k (0 when k is 0 or the
// width is not yet known).
int32_t symbolsPerFrame(const BlockRecord* record);

// N: the samples per symbol truncated.
int32_t samplesPerSymbol(const BlockRecord* record);

// The truncated scheme and input type codes.
int32_t modScheme(const BlockRecord* record);
int32_t inputType(const BlockRecord* record);
