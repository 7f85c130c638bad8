/*
 * Converts column lengths between the ports, dividing before multiplying so that only whole
 * symbols are scaled.
 */
#include "block/rules/frame_lengths.h"

std::optional<int64_t> outputLengthForInput(const FrameLengthRule& rule, int64_t rows) {
  const int32_t b = rule.valuesPerSymbol;
  // The zero test must come first, since the remainder by b would otherwise divide by zero.
  if (b == 0 || rows % b != 0 || rule.samplesPerSymbol < 1) return std::nullopt;
  const int64_t length = rows / b * rule.samplesPerSymbol;
  return rule.doubled ? 2 * length : length;
}

std::optional<int64_t> inputLengthForOutput(const FrameLengthRule& rule, int64_t rows) {
  const int32_t n = rule.samplesPerSymbol;
  if (n < 1 || rows % n != 0) return std::nullopt;
  const int64_t length = rows / n * rule.valuesPerSymbol;
  // With N = 4 and b = 1, 12 rows give 3, which halves to 1.
  return rule.doubled ? length / 2 : length;
}
