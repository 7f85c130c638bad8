#include "block/constellation/power_spacing.h"

#include <cmath>

#include "block/rules/param_read.h"
#include "quarnelflux/dialog_params.h"

namespace {

constexpr double ONE_SIXTH = 0.16666666666666666;

// The grid's mean squared magnitude for a spacing of 1 is (X - 1) / 6; a cross grid lacks
// its corners, hence the smaller X for odd k.
double qamEnergyTerm(double points, int32_t k) {
  if (k % 2 == 0) return points;
  if (k <= 4) return points * 0.25 * 5.0;
  return points * 0.03125 * 31.0;
}

// The grid's largest squared magnitude for a spacing of 1.
double qamPeakTerm(double points, int32_t k) {
  if (k % 2 == 0) return points * 0.5 - std::sqrt(points) + 0.5;
  const double q = points * 0.03125;
  if (k <= 4) return q * 20.0 - std::sqrt(q) * 6.0 + 0.5;
  return q * 13.0 - std::sqrt(q) * 5.0 + 0.5;
}

}  // namespace

std::optional<PowerSetting> readPowerSetting(const BlockRecord* record) {
  const int32_t type = paramInt(record, PARAM_POWER_TYPE);
  switch (type) {
    case POWER_MIN_DISTANCE:
      return PowerSetting{type, paramScalar(record, PARAM_MIN_DISTANCE)};
    case POWER_AVERAGE:
      return PowerSetting{type, paramScalar(record, PARAM_AVG_POWER)};
    case POWER_PEAK:
      return PowerSetting{type, paramScalar(record, PARAM_PEAK_POWER)};
    default:
      return std::nullopt;
  }
}

double pamSpacing(PowerSetting power, int32_t m) {
  const double points = static_cast<double>(m);
  switch (power.type) {
    case POWER_AVERAGE: {
      // M * M in doubles: the int32 product overflows from M = 46341 on.
      const double t = (6.0 / (points * points - 1.0)) * power.value;
      return std::sqrt(t + t);
    }
    case POWER_PEAK:
      return (2.0 / (points - 1.0)) * std::sqrt(power.value);
    default:
      return power.value;
  }
}

double qamSpacing(PowerSetting power, int32_t m, int32_t k) {
  const double points = static_cast<double>(m);
  switch (power.type) {
    case POWER_AVERAGE:
      return std::sqrt(power.value / ((qamEnergyTerm(points, k) - 1.0) * ONE_SIXTH));
    case POWER_PEAK:
      return std::sqrt(power.value / qamPeakTerm(points, k));
    default:
      return power.value;
  }
}
