// The twelve dialog parameters, by their index in the record's dialogParams list, the values
// of the four code parameters, and how a parameter's value is read as a code or count. The
// block and the engine both read them from here.
#pragma once

#include <cstddef>
#include <cstdint>

enum ParamIndex : int {
  PARAM_M_ARY = 0,
  PARAM_INPUT_TYPE = 1,
  PARAM_ORDERING = 2,
  PARAM_POWER_TYPE = 3,
  PARAM_MIN_DISTANCE = 4,
  PARAM_AVG_POWER = 5,
  PARAM_PEAK_POWER = 6,
  PARAM_PHASE_OFFSET = 7,
  PARAM_SAMPLES_PER_SYMBOL = 8,
  PARAM_CONST_REAL = 9,
  PARAM_CONST_IMAG = 10,
  PARAM_MOD_SCHEME = 11,
};

inline constexpr int NUM_DIALOG_PARAMS = 12;

enum ModScheme : int32_t {
  SCHEME_PSK = 1,
  SCHEME_DPSK = 2,
  SCHEME_PAM = 3,
  SCHEME_QAM = 4,
  SCHEME_GENERAL = 5,
  SCHEME_OQPSK = 6,
};

enum InputType : int32_t {
  INPUT_BIT = 1,
  INPUT_INTEGER = 2,
};

enum ConstellationOrdering : int32_t {
  ORDER_BINARY = 1,
  ORDER_GRAY = 2,
};

enum PowerType : int32_t {
  POWER_MIN_DISTANCE = 1,
  POWER_AVERAGE = 2,
  POWER_PEAK = 3,
};

// A code or count is the parameter's first real element truncated toward zero to int32. A
// value that does not fit (NaN, beyond the int32 range) has no integer meaning and reads as
// 0, which no code, count or size accepts.
constexpr int32_t truncateToInt32(double value) {
  // The comparisons are false for NaN; the range is that of values whose truncation fits.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return 0;
  return static_cast<int32_t>(value);
}

// An element count as an int32, saturated at INT32_MAX.
constexpr int32_t countToInt32(size_t count) {
  return count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
}
