/*
 * Chains the derivations: the scheme code leads to M, M to k, and k with the port width to S.
 */
#include "block/rules/derived.h"

int32_t constellationSize(const BlockRecord* record) {
  return constellationSize(record, modScheme(record));
}

int32_t bitsPerSymbol(const BlockRecord* record) {
  return bitsPerSymbol(constellationSize(record));
}

int32_t symbolsPerFrame(const BlockRecord* record) {
  const int32_t width = record->inputPorts != nullptr ? record->inputPorts[0].width : -1;
  // A missing port array takes this exit too, through the -1 above.
  if (width < 0) return 0;
  const int32_t type = inputType(record);
  return symbolsPerFrame(width, type, type == INPUT_INTEGER ? 0 : bitsPerSymbol(record));
}
