// M-PAM: amplitudes on the real line, d apart and centred on 0. The offset plays no part.
#include "block/constellation/constellation_writers.h"

void writePamTable(ConstellationStorage table, int32_t m, double spacing) {
  const size_t count = table.fit(m, 1);
  // In doubles: 1 - M + 2i overflows int32 for M near its limit, and is exact as a double.
  const double first = 1.0 - static_cast<double>(m);
  for (size_t i = 0; i < count; ++i) {
    const double level = first + 2.0 * static_cast<double>(i);
    const double scaled = level * spacing;
    table.data[i] = scaled * 0.5;
  }
}
