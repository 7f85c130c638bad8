// OQPSK: four fixed points. The upper bit of the index sets the sign of the real part, the
// lower bit that of the imaginary part (for theta = 0).
#include <cmath>

#include "block/constellation/constellation_writers.h"

namespace {

constexpr double OQPSK_ANGLES[4] = {
    0.7853981633974483,  // pi/4
    5.497787143782138,   // 7pi/4
    2.356194490192345,   // 3pi/4
    3.9269908169872414,  // 5pi/4
};

}  // namespace

void writeOqpskTable(ConstellationStorage table, double theta) {
  const size_t count = table.fit(4, 2);
  for (size_t i = 0; i < count; ++i) {
    const double phi = theta + OQPSK_ANGLES[i];
    table.data[2 * i] = std::cos(phi);
    table.data[2 * i + 1] = std::sin(phi);
  }
}
