// Which input values the mapper accepts, the one rule for the plain mapper and every kernel
// of the fused path.
#pragma once

#include <cmath>
#include <cstdint>

#include "quarnelflux/dialog_params.h"

// A bit is exactly 0.0 or 1.0. Both compares without a branch between them: random bits
// would mispredict it every other time.
inline bool isBit(double value) {
  return static_cast<int>(value == 0.0) + static_cast<int>(value == 1.0) != 0;
}

// An index is whole and within 0..last; false for NaN, whose comparisons all fail.
inline bool isIndex(double value, double last) {
  return std::floor(value) == value && value <= last && value >= 0.0;
}

// The table index an accepted index value names.
inline uint32_t indexOf(double value) {
  return static_cast<uint32_t>(truncateToInt32(value));
}
