// Declaring the seven work vectors and reading their storage.
#pragma once

#include <cstddef>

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
// relies on. A scheme code outside 1 to 6 stores "Invalid modulation scheme." and declares
// nothing; a missing or refusing setNumWorkVectors entry stops without a message.
void mdlSetWorkWidths(BlockRecord* record);

// The record of one work vector when all seven are declared, else null.
WorkVectorRecord* declaredWorkVector(BlockRecord* record, WorkVectorIndex index);

// How many doubles the vector's storage holds (its width, twice that when complex); 0 for a
// missing vector, one without storage or one whose elements are not doubles. Every write of
// doubles into a work vector is bounded by this count.
size_t workVectorDoubles(const WorkVectorRecord* vector);
