// Declaring the seven work vectors and reading their storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "quarnelflux/block_record.h"
#include "quarnelflux/work_vectors.h"

// Compile time, flag 111, after port widths and sample times are settled. Reads the scheme,
// M (the general constellation's point count), the input type and the input width; declares
// seven vectors through setNumWorkVectors and fills their records in index order:
//   constellation  M  double, complex except for DPSK and PAM
//   symbolReady    1  boolean
//   symbols        S  double, complex
//   delayedSymbols S  double, complex
//   dpskPhase      1  double
//   sampleCounter  1  int32
//   symbolCounter  1  int32
// The block never clears symbolReady, the two counters or delayedSymbols: the engine
// allocates every work vector zero-filled, and that zero is the start state the OQPSK path
// relies on. A code that names no scheme stores "Invalid modulation scheme." and declares
// nothing; a missing or refusing setNumWorkVectors entry stops without a message.
void mdlSetWorkWidths(BlockRecord* record);

// The record of one work vector when all seven are declared, else null.
WorkVectorRecord* declaredWorkVector(BlockRecord* record, WorkVectorIndex index);

// How many doubles the vector's storage holds (its width, twice that when complex); 0 for one
// without storage or width, or whose elements are not doubles. Every access of doubles in a
// work vector, the view of symbol_work.h included, is bounded by this count. Inline: the
// run-time callbacks view the vectors at every step.
inline int64_t workVectorDoubles(const WorkVectorRecord& vector) {
  if (vector.data == nullptr || vector.width <= 0 || vector.dataTypeId != TYPE_DOUBLE) return 0;
  return vector.complex != 0 ? 2 * static_cast<int64_t>(vector.width) : vector.width;
}

// The same for a vector that may be missing (0 then).
inline size_t workVectorDoubles(const WorkVectorRecord* vector) {
  return vector != nullptr ? static_cast<size_t>(workVectorDoubles(*vector)) : 0;
}

// True when a one-entry vector of another element type (boolean, int32) has its storage.
inline bool holdsOneEntry(const WorkVectorRecord& vector, int32_t dataTypeId) {
  return vector.data != nullptr && vector.width >= 1 && vector.dataTypeId == dataTypeId;
}
