// M-DPSK: the table holds phase increments; the mapper adds the selected one to the running
// phase, so the offset turns every symbol by theta on top of its 2 pi i / M.
#include "block/constellation/constellation_writers.h"

void writeDpskTable(ConstellationStorage table, int32_t m, double theta) {
  const size_t count = table.fit(m, 1);
  const double points = static_cast<double>(m);
  for (size_t i = 0; i < count; ++i) {
    const double turn = static_cast<double>(i) * TWO_PI;
    table.data[i] = turn / points + theta;
  }
}
