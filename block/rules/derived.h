// The derived quantities read afresh from the record, by the rules of
// quarnelflux/symbol_sizes.h. Each has one form that takes the codes a caller has already read
// (for the run-time callbacks, which read each parameter once a call) and one that reads them
// from the record.
#pragma once

#include <cstdint>

#include "block/rules/param_read.h"
#include "quarnelflux/block_record.h"
#include "quarnelflux/dialog_params.h"
#include "quarnelflux/symbol_sizes.h"

// The truncated scheme and input type codes.
inline int32_t modScheme(const BlockRecord* record) {
  return paramInt(record, PARAM_MOD_SCHEME);
}
inline int32_t inputType(const BlockRecord* record) {
  return paramInt(record, PARAM_INPUT_TYPE);
}

// M; `scheme` is the scheme code already read.
inline int32_t constellationSize(const BlockRecord* record, int32_t scheme) {
  return constellationSize(
      scheme, [record] { return paramInt(record, PARAM_M_ARY); },
      [record] { return paramCount(record, PARAM_CONST_REAL); });
}
int32_t constellationSize(const BlockRecord* record);

// k.
int32_t bitsPerSymbol(const BlockRecord* record);

// S, from the input port's width.
int32_t symbolsPerFrame(const BlockRecord* record);

// The codes and M that mapping a frame reads, each read once a call and handed to every
// path that needs them (k is bitsPerSymbol(m), a bit count, derived where it is used).
struct MappingCodes {
  int32_t scheme;
  int32_t inputType;
  int32_t ordering;
  int32_t m;
};

// `scheme` is the scheme code already read.
inline MappingCodes readMappingCodes(const BlockRecord* record, int32_t scheme) {
  const int32_t m = constellationSize(record, scheme);
  return {scheme, inputType(record), paramInt(record, PARAM_ORDERING), m};
}

// S of the input port's width by the codes read (0 without a port).
inline int32_t symbolsPerFrame(const BlockRecord* record, const MappingCodes& codes) {
  const int32_t width = record->inputPorts != nullptr ? record->inputPorts[0].width : -1;
  if (width < 0) return 0;
  return symbolsPerFrame(width, codes.inputType,
                         codes.inputType == INPUT_INTEGER ? 0 : bitsPerSymbol(codes.m));
}

// N: the samples per symbol truncated.
inline int32_t samplesPerSymbol(const BlockRecord* record) {
  return paramInt(record, PARAM_SAMPLES_PER_SYMBOL);
}
