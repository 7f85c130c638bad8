// Quantities derived from the dialog parameters, computed afresh wherever they are needed,
// by the same rules everywhere. Each rule has one form that takes the codes a caller has
// already read (for the run-time callbacks, which read each parameter once a call) and one
// that reads them from the record.
#pragma once

#include <bit>
#include <cstdint>

#include "block/rules/param_read.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/param_index.h"

// The truncated scheme and input type codes.
inline int32_t modScheme(const BlockRecord* record) {
  return paramInt(record, PARAM_MOD_SCHEME);
}
inline int32_t inputType(const BlockRecord* record) {
  return paramInt(record, PARAM_INPUT_TYPE);
}

// M: for the general constellation the element count of its real parts, otherwise the
// M-ary number truncated; `scheme` is the scheme code already read.
inline int32_t constellationSize(const BlockRecord* record, int32_t scheme) {
  return scheme == SCHEME_GENERAL ? paramCount(record, PARAM_CONST_REAL)
                                  : paramInt(record, PARAM_M_ARY);
}
int32_t constellationSize(const BlockRecord* record);

// k = e - 1 where M = f * 2^e, 0.5 <= f < 1 (floor(log2 M) for M >= 1); 0 for M < 1.
constexpr int32_t bitsPerSymbol(int32_t m) {
  return m < 1 ? 0 : static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(m))) - 1;
}
int32_t bitsPerSymbol(const BlockRecord* record);

// S: the input width for integer input, else the width divided by k (0 when k is 0 or the
// width is not yet known, that is negative); from the input type code and k already known.
constexpr int32_t symbolsPerFrame(int32_t width, int32_t inputTypeCode, int32_t k) {
  if (width < 0) return 0;
  if (inputTypeCode == INPUT_INTEGER) return width;
  return k > 0 ? width / k : 0;
}
int32_t symbolsPerFrame(const BlockRecord* record);

// N: the samples per symbol truncated.
inline int32_t samplesPerSymbol(const BlockRecord* record) {
  return paramInt(record, PARAM_SAMPLES_PER_SYMBOL);
}
