// Reading a dialog parameter afresh from the record: a scalar is the first element of the
// array's real data; a code or count is that double truncated toward zero to int32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/block_record.h"
#include "params/param_index.h"

// The parameter's array; null when the record holds fewer parameters than the index.
const zyArray* paramArray(const BlockRecord* record, int index);

// First real element, or NaN when the array is missing, empty or not of class double (its
// data is then not doubles and is never read).
double paramScalar(const BlockRecord* record, int index);

// paramScalar truncated toward zero. A value that does not fit (NaN, beyond the int32 range)
// has no integer meaning; it reads as 0, which no code, count or size accepts.
int32_t paramInt(const BlockRecord* record, int index);

// Element count of the parameter's array (0 when missing), saturated to INT32_MAX.
int32_t paramCount(const BlockRecord* record, int index);

// The double truncated toward zero to int32 by the same rule as paramInt, for any double.
int32_t truncateToInt32(double value);
