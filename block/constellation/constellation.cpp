/*
 * Rebuilds the constellation table from the block's current parameters: the scheme picks a writer,
 * which receives M, the bits per symbol, the wrapped phase offset and the storage to fill. The
 * start-up and parameter-change callbacks share this one build, so both give the same table for
 * the same parameters.
 */
#include "block/constellation/constellation.h"

#include <cmath>

#include "block/constellation/scheme_writers.h"
#include "block/rules/derived.h"
#include "block/rules/param_read.h"
#include "block/rules/work_widths.h"
#include "quarnelflux/angles.h"
#include "quarnelflux/dialog_params.h"

namespace {

constexpr const char* INVALID_SCHEME_MESSAGE = "Invalid operation mode.";

// The storage of `constellation` as declared at compilation; empty when undeclared.
ConstellationStorage constellationStorage(BlockRecord* record) {
  WorkVectorRecord* vector = declaredWorkVector(record, WORK_CONSTELLATION);
  const size_t doubles = workVectorDoubles(vector);
  // A zero width is tested before the data pointer is read, and the empty storage returned tells
  // the writer it has no room.
  if (doubles == 0) return {nullptr, 0};
  return {static_cast<double*>(vector->data), doubles};
}

}  // namespace

void buildConstellation(BlockRecord* record) {
  const int32_t m = constellationSize(record);
  const double theta = wrapPhase(paramScalar(record, PARAM_PHASE_OFFSET));

  const SchemeWriter writer = schemeWriter(modScheme(record));
  if (writer == nullptr) {
    record->errorStatus = INVALID_SCHEME_MESSAGE;
    return;
  }
  writer({record, m, bitsPerSymbol(m), theta}, constellationStorage(record));
}

void mdlInitializeConditions(BlockRecord* record) {
  WorkVectorRecord* phase = declaredWorkVector(record, WORK_DPSK_PHASE);
  // Only the first element is cleared, and only if the vector has room for it.
  if (workVectorDoubles(phase) > 0) static_cast<double*>(phase->data)[0] = 0.0;
  buildConstellation(record);
}

void mdlProcessParameters(BlockRecord* record) {
  buildConstellation(record);
}
