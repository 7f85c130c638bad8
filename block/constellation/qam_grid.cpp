/*
 * Turns a point's index into its two grid levels by splitting the bits into column and row, then
 * folds the outer columns of large odd-k grids.
 */
#include "block/constellation/qam_grid.h"

#include <cstdlib>

namespace {

QamLevels squareLevels(int32_t index, int32_t m, int32_t k) {
  const int32_t half = k / 2;
  const int32_t side = m >> half;
  const int32_t column = index >> half;
  const int32_t row = index & ((m - 1) >> half);
  // For M = 16, index 6 is column 1, row 2, giving levels (-1, -1).
  return {2 * column - side + 1, side - 1 - 2 * row};
}

int32_t signOf(int32_t level) {
  return level >= 0 ? 1 : -1;
}

QamLevels crossLevels(int32_t index, int32_t m, int32_t k) {
  const int32_t highBits = (k + 1) / 2;
  const int32_t lowBits = (k - 1) / 2;
  const int32_t columns = 1 << highBits;
  const int32_t rows = 1 << lowBits;
  const int32_t column = index >> lowBits;
  const int32_t row = index & ((m - 1) >> highBits);
  int32_t a = 2 * column - columns + 1;
  int32_t b = rows - 1 - 2 * row;
  if (m > 8 && std::abs(a) > 3 * (columns / 4)) {
    // An outer column group: its points move to the top or bottom arm of the cross.
    const int32_t signA = signOf(a);
    // Both signs are taken before a and b are overwritten. For M = 32, index 0 starts at (-7, 3)
    // and moves to (-3, 5); index 1 goes from (-7, 1) to (-1, 5).
    const int32_t signB = signOf(b);
    if (std::abs(b) > rows / 2) {
      a = signA * (std::abs(a) - columns / 2);
      b = signB * (2 * rows - std::abs(b));
    } else {
      a = signA * (columns - std::abs(a));
      b = signB * (std::abs(b) + rows);
    }
  }
  return {a, b};
}

}  // namespace

QamLevels qamLevels(int32_t index, int32_t m, int32_t k) {
  if (k <= 0) return {0, 0};
  return k % 2 == 0 ? squareLevels(index, m, k) : crossLevels(index, m, k);
}
