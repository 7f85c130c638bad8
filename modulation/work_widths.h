// The seven work vectors that hold all of the block's run-time state.
#pragma once

#include "host/block_record.h"

enum WorkVectorIndex : int {
  WORK_CONSTELLATION = 0,
  WORK_SYMBOL_READY = 1,
  WORK_SYMBOLS = 2,
  WORK_DELAYED_SYMBOLS = 3,
  WORK_DPSK_PHASE = 4,
  WORK_SAMPLE_COUNTER = 5,
  WORK_SYMBOL_COUNTER = 6,
};

inline constexpr int NUM_WORK_VECTORS = 7;

// Compile time, flag 111, after port widths and sample times are settled. Reads the
// scheme, M, the input type and the input width; declares the seven vectors.
void mdlSetWorkWidths(BlockRecord* record);
