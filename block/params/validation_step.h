// One row of a validation table: when it runs, which parameter it examines, what the
// parameter must satisfy, whether the sizes-only exemption applies, and the message of a
// failure. A table is run in order and reports only its first failure.
#pragma once

#include <span>

#include "quarnelflux/block_record.h"

struct ValidationStep {
  // Whether the row applies to the parameters as they stand (earlier rows have passed).
  bool (*runsWhen)(const BlockRecord* record);
  int parameter;
  // The parameter's array is null when the record does not hold that parameter.
  bool (*passes)(const BlockRecord* record, const zyArray* array);
  // When set, an empty parameter is skipped while the engine only collects sizes.
  bool exempt;
  const char* message;
};

inline constexpr bool EXEMPT = true;
inline constexpr bool NOT_EXEMPT = false;

// True when the engine is only collecting sizes (SIM_MODE_SIZES_ONLY).
bool collectingSizesOnly(const BlockRecord* record);

// The message of the first row that applies and fails, or null when every row passes.
const char* firstFailure(const BlockRecord* record, std::span<const ValidationStep> steps);
