// The work vectors that the symbol mapper and the output callback share, each with the
// amount of storage its declared record holds, so that no index ever leaves a vector.
#pragma once

#include <cstdint>

#include "host/block_record.h"

struct SymbolWork {
  const double* constellation;
  int64_t constellationDoubles;  // doubles of storage: entries, or twice that when complex
  unsigned char* symbolReady;    // one-byte boolean; read as "non-zero", written as 1
  double* symbols;               // interleaved re, im
  int64_t symbolEntries;         // complex entries of storage
  double* delayedSymbols;        // interleaved re, im
  int64_t delayedEntries;
  double* dpskPhase;
  int32_t* sampleCounter;
  int32_t* symbolCounter;
};

// Fills `work` from the record's work-vector records. False when the seven vectors are not
// declared (no records, fewer than seven) or a one-entry vector has no storage of its type:
// the caller then does nothing at all. A vector of doubles without storage counts 0 entries.
bool viewSymbolWork(BlockRecord* record, SymbolWork& work);
