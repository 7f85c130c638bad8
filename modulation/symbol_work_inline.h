// The work-vector view of viewSymbolWork in one inline function, for the calls made at every
// step: the same checks in the same terms, without a function call per vector. It must
// agree with viewSymbolWork on every record, which a test holds it to.
#pragma once

#include <cstdint>

#include "modulation/symbol_work.h"
#include "modulation/work_widths.h"

namespace symbol_work_inline {

// Doubles of storage, by the rule of workVectorDoubles.
inline int64_t doublesOf(const WorkVectorRecord& vector) {
  if (vector.data == nullptr || vector.width <= 0 || vector.dataTypeId != TYPE_DOUBLE) return 0;
  return vector.complex != 0 ? 2 * static_cast<int64_t>(vector.width) : vector.width;
}

inline bool holdsOne(const WorkVectorRecord& vector, int32_t dataTypeId) {
  return vector.data != nullptr && vector.width >= 1 && vector.dataTypeId == dataTypeId;
}

}  // namespace symbol_work_inline

// Exactly viewSymbolWork: false, leaving `work` as it was, when the seven vectors are not
// declared or a one-entry vector lacks storage of its type.
inline bool viewSymbolWorkInline(BlockRecord* record, SymbolWork& work) {
  using namespace symbol_work_inline;
  if (record->workVectors == nullptr || record->numWorkVectors < NUM_WORK_VECTORS) return false;
  const WorkVectorRecord* v = record->workVectors;
  if (!holdsOne(v[WORK_SYMBOL_READY], TYPE_BOOLEAN) ||
      !holdsOne(v[WORK_SAMPLE_COUNTER], TYPE_INT32) ||
      !holdsOne(v[WORK_SYMBOL_COUNTER], TYPE_INT32) || doublesOf(v[WORK_DPSK_PHASE]) < 1) {
    return false;
  }
  work.constellation = static_cast<const double*>(v[WORK_CONSTELLATION].data);
  work.constellationDoubles = doublesOf(v[WORK_CONSTELLATION]);
  work.symbolReady = static_cast<unsigned char*>(v[WORK_SYMBOL_READY].data);
  work.symbols = static_cast<double*>(v[WORK_SYMBOLS].data);
  work.symbolEntries = doublesOf(v[WORK_SYMBOLS]) / 2;
  work.delayedSymbols = static_cast<double*>(v[WORK_DELAYED_SYMBOLS].data);
  work.delayedEntries = doublesOf(v[WORK_DELAYED_SYMBOLS]) / 2;
  work.dpskPhase = static_cast<double*>(v[WORK_DPSK_PHASE].data);
  work.sampleCounter = static_cast<int32_t*>(v[WORK_SAMPLE_COUNTER].data);
  work.symbolCounter = static_cast<int32_t*>(v[WORK_SYMBOL_COUNTER].data);
  return true;
}
