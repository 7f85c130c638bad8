// Which table writer builds each scheme's constellation, indexed by scheme code beside the
// scheme's traits row, so that buildConstellation needs no case per scheme.
#pragma once

#include <cstdint>

#include "block/constellation/constellation_writers.h"
#include "quarnelflux/block_record.h"

// What buildConstellation has read before it hands the table to a scheme's writer.
struct ConstellationRequest {
  BlockRecord* record;  // for the parameters only some schemes read; takes a failure message
  int32_t m;
  int32_t k;
  double theta;  // the phase offset reduced modulo 2pi
};

// Writes the scheme's table into `storage`, or stores a failure message in the record.
using SchemeWriter = void (*)(const ConstellationRequest& request, ConstellationStorage storage);

// The writer of a scheme code; null for a code that names no scheme.
SchemeWriter schemeWriter(int32_t scheme);
