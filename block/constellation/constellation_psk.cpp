// M-PSK: M points evenly spaced on the unit circle, turned by the phase offset.
#include <cmath>

#include "block/constellation/constellation_writers.h"

void writePskTable(ConstellationStorage table, int32_t m, double theta) {
  const size_t count = table.fit(m, 2);
  const double points = static_cast<double>(m);
  for (size_t i = 0; i < count; ++i) {
    // Product, then quotient, then sum: the order the table's values are defined by.
    const double turn = static_cast<double>(i) * TWO_PI;
    const double phi = turn / points + theta;
    table.data[2 * i] = std::cos(phi);
    table.data[2 * i + 1] = std::sin(phi);
  }
}
