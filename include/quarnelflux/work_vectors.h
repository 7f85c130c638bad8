// The seven work vectors that hold all of the block's run-time state, by their index in the
// record's work-vector list. The engine and the front ends find the constellation table the
// block built at WORK_CONSTELLATION.
#pragma once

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
