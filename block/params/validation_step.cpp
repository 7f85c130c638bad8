/*
 * Walks a validation table from top to bottom, so a row can rely on what the earlier rows have
 * established.
 */
#include "block/params/validation_step.h"

#include "block/params/scalar_checks.h"
#include "block/rules/param_read.h"

bool collectingSizesOnly(const BlockRecord* record) {
  return record->engineInfo != nullptr && record->engineInfo->simMode == SIM_MODE_SIZES_ONLY;
}

const char* firstFailure(const BlockRecord* record, std::span<const ValidationStep> steps) {
  for (const ValidationStep& step : steps) {
    if (!step.runsWhen(record)) continue;
    const zyArray* array = paramArray(record, step.parameter);
    // Only a missing or empty array is excused; a value already present is still tested during
    // sizing.
    if (step.exempt && collectingSizesOnly(record) && isMissingOrEmpty(array)) continue;
    if (!step.passes(record, array)) return step.message;
  }
  return nullptr;
}
