/*
 * Reads parameters through one bounds-checked lookup, and a missing array becomes NaN, 0 or a zero
 * count instead of an error.
 */
#include "params/param_read.h"

#include <cmath>

const zyArray* paramArray(const BlockRecord* record, int index) {
  if (record->dialogParams == nullptr || index < 0 || index >= record->numDialogParams) {
    return nullptr;
  }
  return record->dialogParams[index];
}

double paramScalar(const BlockRecord* record, int index) {
  const zyArray* array = paramArray(record, index);
  const double* data = array != nullptr ? zyGetPr(array) : nullptr;
  return data != nullptr ? data[0] : std::nan("");
}

int32_t truncateToInt32(double value) {
  // The comparisons are false for NaN; the range is that of values whose truncation fits.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

int32_t paramInt(const BlockRecord* record, int index) {
  return truncateToInt32(paramScalar(record, index));
}

int32_t paramCount(const BlockRecord* record, int index) {
  const zyArray* array = paramArray(record, index);
  if (array == nullptr) return 0;
  size_t count = zyGetNumberOfElements(array);
  // Compared as size_t before narrowing, so a huge count cannot turn negative.
  return count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
}
