/*
 * Declares the block's work vectors, working out each width and type before the engine is asked
 * for records, so an unknown scheme ends the call with nothing declared.
 */
#include "block/rules/work_widths.h"

#include "block/rules/derived.h"
#include "block/rules/mapping_messages.h"
#include "quarnelflux/dialog_params.h"
#include "quarnelflux/scheme_traits.h"

namespace {

struct WorkVectorShape {
  const char* name;
  int32_t width;
  int32_t dataTypeId;
  int32_t complex;
};

// Relies on schemeTraits answering for a code outside the known schemes too, with the symbol none.
bool schemeIsKnown(int32_t scheme) {
  return schemeTraits(scheme).symbol != SchemeSymbol::none;
}

int32_t constellationIsComplex(int32_t scheme) {
  return schemeTraits(scheme).realTable() ? 0 : 1;
}

}  // namespace

void mdlSetWorkWidths(BlockRecord* record) {
  const int32_t m = constellationSize(record);
  const int32_t symbols = symbolsPerFrame(record);
  const int32_t scheme = modScheme(record);
  if (!schemeIsKnown(scheme)) {
    record->errorStatus = INVALID_SCHEME;
    return;
  }

  // Row i is copied to record i below, so the rows must stay in WorkVectorIndex order.
  const WorkVectorShape shapes[NUM_WORK_VECTORS] = {
      {"constellation", m, TYPE_DOUBLE, constellationIsComplex(scheme)},
      {"symbolReady", 1, TYPE_BOOLEAN, 0},
      {"symbols", symbols, TYPE_DOUBLE, 1},
      {"delayedSymbols", symbols, TYPE_DOUBLE, 1},
      {"dpskPhase", 1, TYPE_DOUBLE, 0},
      {"sampleCounter", 1, TYPE_INT32, 0},
      {"symbolCounter", 1, TYPE_INT32, 0},
  };

  if (record->setNumWorkVectors == nullptr) return;
  // This call makes the records, so workVectors may be read only after it.
  if (record->setNumWorkVectors(record, NUM_WORK_VECTORS) == 0) return;
  // The engine made the records; fill only what it actually provides.
  if (record->workVectors == nullptr || record->numWorkVectors < NUM_WORK_VECTORS) return;

  for (int i = 0; i < NUM_WORK_VECTORS; ++i) {
    WorkVectorRecord& vector = record->workVectors[i];
    // The names are string literals, so the pointer stays valid after shapes goes out of scope.
    vector.name = shapes[i].name;
    vector.width = shapes[i].width;
    vector.dataTypeId = shapes[i].dataTypeId;
    vector.complex = shapes[i].complex;
  }
}

// A partial declaration counts as none: with three records, even index 0 gives null.
WorkVectorRecord* declaredWorkVector(BlockRecord* record, WorkVectorIndex index) {
  if (record->workVectors == nullptr || record->numWorkVectors < NUM_WORK_VECTORS) {
    return nullptr;
  }
  return &record->workVectors[index];
}
