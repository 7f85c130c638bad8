// The four checks that parameter validation applies again and again. Each array check takes
// the parameter's array, where null stands for a parameter the record does not hold and is
// judged like an empty one. A value is read only once the array is known to hold exactly
// one double, so no check ever reads past an array's data.
#pragma once

#include <optional>

#include "quarnelflux/zy_array.h"

// Exactly one element, not complex, not sparse, of class double, neither infinite nor NaN,
// a whole number, and within the optional bounds (compared as doubles).
bool isIntegerScalar(const zyArray* array, std::optional<double> low = std::nullopt,
                     std::optional<double> high = std::nullopt);

// Not empty, not complex, exactly one element, not infinite. NaN passes, and neither class
// nor sparse storage is tested: a value of another class cannot be read as a double and so
// is never found infinite here (validation rejects that class separately).
bool isRealScalar(const zyArray* array);

// isRealScalar and, in addition, not less than or equal to 0.0 (which NaN passes).
bool isPositiveRealScalar(const zyArray* array);

// frexp's mantissa is exactly 0.5: for whole numbers of 2 and more, the powers of two.
bool isPowerOfTwo(double value);

// A whole number with no remainder by 2.
bool isEven(double value);

// Null or without elements.
bool isMissingOrEmpty(const zyArray* array);

// The first element of a one-element double array; nothing for any other array.
std::optional<double> scalarValue(const zyArray* array);
