#include "block/rules/derived.h"

int32_t constellationSize(const BlockRecord* record) {
  return constellationSize(record, modScheme(record));
}

int32_t bitsPerSymbol(const BlockRecord* record) {
  return bitsPerSymbol(constellationSize(record));
}

int32_t symbolsPerFrame(const BlockRecord* record) {
  return symbolsPerFrame(record, readMappingCodes(record, modScheme(record)));
}
