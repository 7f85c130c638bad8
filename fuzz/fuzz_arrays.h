// Arbitrary host arrays for the fuzz targets: any class, shape, complexity and sparse flag,
// with values that favour the edges (NaN, infinities, limits of int32, fractions).
#pragma once

#include <cstdint>

#include "fuzz/byte_reader.h"
#include "host/call_scope.h"

namespace qffuzz {

// Most elements an array may hold. Shapes beyond it keep one empty dimension, so that
// huge row or column counts are still offered without huge allocations.
inline constexpr size_t MAX_ARRAY_ELEMENTS = 4096;

// A shape byte, a class byte, flags and then one value per element (and per imaginary
// element) from readValue. Values are converted to the array's class with saturation.
qfhost::ArrayPtr readArray(ByteReader& in);

// A real double array of `count` values from readValue, as one column.
qfhost::ArrayPtr readColumn(ByteReader& in, size_t count);

}  // namespace qffuzz
