/*
 * Tests one parameter array at a time; scalarValue yields a number only for a one-element double
 * array with data, and the scalar tests build on it.
 */
#include "block/params/scalar_checks.h"

#include <cmath>

bool isMissingOrEmpty(const zyArray* array) {
  return array == nullptr || zyIsEmpty(array);
}

std::optional<double> scalarValue(const zyArray* array) {
  if (array == nullptr || zyGetNumberOfElements(array) != 1 || !zyIsDouble(array)) {
    return std::nullopt;
  }
  const double* data = zyGetPr(array);
  if (data == nullptr) return std::nullopt;
  return data[0];
}

bool isIntegerScalar(const zyArray* array, std::optional<double> low, std::optional<double> high) {
  if (array == nullptr || zyGetNumberOfElements(array) != 1) return false;
  if (zyIsComplex(array) || zyIsSparse(array) || !zyIsDouble(array)) return false;
  const std::optional<double> value = scalarValue(array);
  // Infinity equals its own floor, so the whole-number test below would let it through.
  if (!value || zyIsInf(*value) || zyIsNaN(*value)) return false;
  if (std::floor(*value) != *value) return false;
  if (low && !(*value >= *low)) return false;
  if (high && !(*value <= *high)) return false;
  return true;
}

bool isRealScalar(const zyArray* array) {
  if (isMissingOrEmpty(array) || zyIsComplex(array)) return false;
  if (zyGetNumberOfElements(array) != 1) return false;
  const std::optional<double> value = scalarValue(array);
  // An array of another class yields no value and passes here; its class needs a separate check.
  return !(value && zyIsInf(*value));
}

bool isPositiveRealScalar(const zyArray* array) {
  if (!isRealScalar(array)) return false;
  const std::optional<double> value = scalarValue(array);
  return !(value && *value <= 0.0);
}

// frexp scales the mantissa into [0.5, 1): 8 = 0.5 x 2^4 passes, 6 = 0.75 x 2^3 fails. 0.25 passes
// too, so wholeness is tested elsewhere.
bool isPowerOfTwo(double value) {
  int exponent = 0;
  return std::frexp(value, &exponent) == 0.5;
}

bool isEven(double value) {
  return std::fmod(value, 2.0) == 0.0;
}
