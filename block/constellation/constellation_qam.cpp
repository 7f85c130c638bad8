// Rectangular M-QAM: the grid of qam_grid.h scaled by d / 2 and turned by the offset.
#include <cmath>

#include "block/constellation/constellation_writers.h"
#include "block/constellation/qam_grid.h"

void writeQamTable(ConstellationStorage table, int32_t m, int32_t k, double spacing, double theta) {
  const size_t count = table.fit(m, 2);
  const double cosTheta = std::cos(theta);
  const double sinTheta = std::sin(theta);
  for (size_t i = 0; i < count; ++i) {
    // i < M, so it fits int32.
    const QamLevels levels = qamLevels(static_cast<int32_t>(i), m, k);
    const double x = static_cast<double>(levels.inPhase) * spacing * 0.5;
    const double y = static_cast<double>(levels.quadrature) * spacing * 0.5;
    const double xCos = x * cosTheta;
    const double ySin = y * sinTheta;
    const double xSin = x * sinTheta;
    const double yCos = y * cosTheta;
    table.data[2 * i] = xCos - ySin;
    table.data[2 * i + 1] = xSin + yCos;
  }
}
