// The three power rules: the spacing d of a PAM or QAM grid that gives the chosen minimum
// distance, average power or peak power.
#pragma once

#include <cstdint>
#include <optional>

#include "quarnelflux/block_record.h"

struct PowerSetting {
  int32_t type;  // POWER_MIN_DISTANCE, POWER_AVERAGE or POWER_PEAK
  double value;  // the parameter that the type selects
};

// The power type and the value of the parameter it selects; empty for a type outside 1 to 3
// (the other two parameters are not read).
std::optional<PowerSetting> readPowerSetting(const BlockRecord* record);

// PAM: d = min distance; sqrt(t + t) with t = (6 / (M * M - 1)) * average power; or
// (2 / (M - 1)) * sqrt(peak power).
double pamSpacing(PowerSetting power, int32_t m);

// QAM: d = min distance; sqrt(average / ((X - 1) / 6)); or sqrt(peak / Pk), where (X - 1) / 6
// and Pk are the mean and the largest squared magnitude of the grid for a spacing of 1.
double qamSpacing(PowerSetting power, int32_t m, int32_t k);
