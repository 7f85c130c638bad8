// The work vectors that the symbol mapper and the output callback share, each with the
// amount of storage its declared record holds, so that no index ever leaves a vector.
#pragma once

#include <cstdint>

#include "block/rules/work_widths.h"
#include "quarnelflux/block_record.h"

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

// True when the seven vectors are declared (records for all seven) and each one-entry
// vector has storage of its type: the condition on which viewSymbolWork fills its view.
inline bool symbolWorkDeclared(const BlockRecord* record) {
  if (record->workVectors == nullptr || record->numWorkVectors < NUM_WORK_VECTORS) return false;
  const WorkVectorRecord* v = record->workVectors;
  return holdsOneEntry(v[WORK_SYMBOL_READY], TYPE_BOOLEAN) &&
         holdsOneEntry(v[WORK_SAMPLE_COUNTER], TYPE_INT32) &&
         holdsOneEntry(v[WORK_SYMBOL_COUNTER], TYPE_INT32) &&
         workVectorDoubles(v[WORK_DPSK_PHASE]) >= 1;
}

// Fills `work` from the record's work-vector records. False, leaving `work` as it was, when
// the vectors are not declared as symbolWorkDeclared requires: the caller then does nothing
// at all. A vector of doubles without storage counts 0 entries. Inline, because the
// run-time callbacks view the vectors at every step and the compiler then keeps only the
// fields a call uses.
inline bool viewSymbolWork(BlockRecord* record, SymbolWork& work) {
  if (!symbolWorkDeclared(record)) return false;
  const WorkVectorRecord* v = record->workVectors;
  work.constellation = static_cast<const double*>(v[WORK_CONSTELLATION].data);
  work.constellationDoubles = workVectorDoubles(v[WORK_CONSTELLATION]);
  work.symbolReady = static_cast<unsigned char*>(v[WORK_SYMBOL_READY].data);
  work.symbols = static_cast<double*>(v[WORK_SYMBOLS].data);
  work.symbolEntries = workVectorDoubles(v[WORK_SYMBOLS]) / 2;
  work.delayedSymbols = static_cast<double*>(v[WORK_DELAYED_SYMBOLS].data);
  work.delayedEntries = workVectorDoubles(v[WORK_DELAYED_SYMBOLS]) / 2;
  work.dpskPhase = static_cast<double*>(v[WORK_DPSK_PHASE].data);
  work.sampleCounter = static_cast<int32_t*>(v[WORK_SAMPLE_COUNTER].data);
  work.symbolCounter = static_cast<int32_t*>(v[WORK_SYMBOL_COUNTER].data);
  return true;
}
