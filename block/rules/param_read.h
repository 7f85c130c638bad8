// Reading a dialog parameter afresh from the record: a scalar is the first element of the
// array's real data; a code or count is that double truncated toward zero to int32.
//
// Inline: the run-time callbacks read their parameters at every step, and the reads are a
// few loads around the one call into the host library.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "quarnelflux/block_record.h"
#include "quarnelflux/dialog_params.h"

// The parameter's array; null when the record holds fewer parameters than the index.
inline const zyArray* paramArray(const BlockRecord* record, int index) {
  if (record->dialogParams == nullptr || index < 0 || index >= record->numDialogParams) {
    return nullptr;
  }
  return record->dialogParams[index];
}

// First real element, or NaN when the array is missing, empty or not of class double (its
// data is then not doubles and is never read).
inline double paramScalar(const BlockRecord* record, int index) {
  const zyArray* array = paramArray(record, index);
  const double* data = array != nullptr ? zyGetPr(array) : nullptr;
  return data != nullptr ? data[0] : std::nan("");
}

// paramScalar truncated toward zero as a code or count.
inline int32_t paramInt(const BlockRecord* record, int index) {
  return truncateToInt32(paramScalar(record, index));
}

// Element count of the parameter's array (0 when missing), saturated to INT32_MAX.
inline int32_t paramCount(const BlockRecord* record, int index) {
  const zyArray* array = paramArray(record, index);
  if (array == nullptr) return 0;
  return countToInt32(zyGetNumberOfElements(array));
}
