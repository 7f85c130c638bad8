/*
 * Computes sizes and codes from the record on every call and caches nothing, so a changed
 * parameter takes effect at the next call.
 */
#include "params/derived.h"

#include <cmath>

#include "params/param_read.h"

int32_t modScheme(const BlockRecord* record) {
  return paramInt(record, PARAM_MOD_SCHEME);
}

int32_t inputType(const BlockRecord* record) {
  return paramInt(record, PARAM_INPUT_TYPE);
}

int32_t constellationSize(const BlockRecord* record) {
  if (modScheme(record) == SCHEME_GENERAL) return paramCount(record, PARAM_CONST_REAL);
  return paramInt(record, PARAM_M_ARY);
}

int32_t bitsPerSymbol(int32_t m) {
  if (m < 1) return 0;
  int exponent = 0;
  // frexp reads the exponent exactly, with no rounding of a logarithm: 8 is 0.5 * 2^4 and gives 3,
  // while 6 is 0.75 * 2^3 and gives 2.
  std::frexp(static_cast<double>(m), &exponent);
  return exponent - 1;
}

int32_t bitsPerSymbol(const BlockRecord* record) {
  return bitsPerSymbol(constellationSize(record));
}

int32_t symbolsPerFrame(const BlockRecord* record) {
  int32_t width = record->inputPorts != nullptr ? record->inputPorts[0].width : -1;
  if (width < 0) return 0;
  if (inputType(record) == INPUT_INTEGER) return width;
  int32_t k = bitsPerSymbol(record);
  // Bits short of a whole symbol are dropped: width 7 with k = 3 gives 2.
  return k > 0 ? width / k : 0;
}

int32_t samplesPerSymbol(const BlockRecord* record) {
  return paramInt(record, PARAM_SAMPLES_PER_SYMBOL);
}
