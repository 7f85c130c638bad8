// The general constellation: the user's points, copied without scaling or rotation.
#include "block/constellation/constellation_writers.h"

namespace {

double partOrZero(std::span<const double> part, size_t i) {
  return i < part.size() ? part[i] : 0.0;
}

}  // namespace

void writeGeneralTable(ConstellationStorage table, int32_t m, std::span<const double> real,
                       std::span<const double> imag) {
  const size_t count = table.fit(m, 2);
  for (size_t i = 0; i < count; ++i) {
    table.data[2 * i] = partOrZero(real, i);
    table.data[2 * i + 1] = partOrZero(imag, i);
  }
}
