/*
 * Turns the block's work-vector records into typed pointers and sizes for the mapper and output
 * code. All checks come before the first write to the view, so a refusal leaves it untouched. The
 * pointers alias the record's storage and own nothing.
 */
#include "modulation/symbol_work.h"

#include "modulation/work_widths.h"

namespace {

int64_t doublesOf(BlockRecord* record, WorkVectorIndex index) {
  return static_cast<int64_t>(workVectorDoubles(declaredWorkVector(record, index)));
}

// A one-entry vector of another element type (boolean, int32) with its storage.
bool holdsOne(BlockRecord* record, WorkVectorIndex index, int32_t dataTypeId) {
  const WorkVectorRecord* vector = declaredWorkVector(record, index);
  return vector != nullptr && vector->data != nullptr && vector->width >= 1 &&
         vector->dataTypeId == dataTypeId;
}

// Checks neither the index nor the element type, so callers must first establish that the vectors
// are declared.
template <typename T>
T* dataOf(BlockRecord* record, WorkVectorIndex index) {
  return static_cast<T*>(record->workVectors[index].data);
}

}  // namespace

bool viewSymbolWork(BlockRecord* record, SymbolWork& work) {
  // Has to come first, because dataOf indexes the records directly.
  if (declaredWorkVector(record, WORK_CONSTELLATION) == nullptr) return false;
  if (!holdsOne(record, WORK_SYMBOL_READY, TYPE_BOOLEAN) ||
      !holdsOne(record, WORK_SAMPLE_COUNTER, TYPE_INT32) ||
      !holdsOne(record, WORK_SYMBOL_COUNTER, TYPE_INT32) ||
      doublesOf(record, WORK_DPSK_PHASE) < 1) {
    return false;
  }
  work.constellation = dataOf<const double>(record, WORK_CONSTELLATION);
  work.constellationDoubles = doublesOf(record, WORK_CONSTELLATION);
  work.symbolReady = dataOf<unsigned char>(record, WORK_SYMBOL_READY);
  work.symbols = dataOf<double>(record, WORK_SYMBOLS);
  // A complex entry takes two doubles, so 8 doubles count as 4 entries. Missing storage gives 0
  // here instead of failing the view, so users must respect the count.
  work.symbolEntries = doublesOf(record, WORK_SYMBOLS) / 2;
  work.delayedSymbols = dataOf<double>(record, WORK_DELAYED_SYMBOLS);
  work.delayedEntries = doublesOf(record, WORK_DELAYED_SYMBOLS) / 2;
  work.dpskPhase = dataOf<double>(record, WORK_DPSK_PHASE);
  work.sampleCounter = dataOf<int32_t>(record, WORK_SAMPLE_COUNTER);
  work.symbolCounter = dataOf<int32_t>(record, WORK_SYMBOL_COUNTER);
  return true;
}
