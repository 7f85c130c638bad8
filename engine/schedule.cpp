/*
 * Checks that a model can run and works out how many base steps pass between input hits. Both
 * sample times and the input width are checked for every model, the ratio only for sample-based
 * ones; the others keep the default of 1.
 */
#include "engine/schedule.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/errors.h"
#include "engine/model.h"

namespace qfengine {
namespace {

// Relative slack for a ratio of two periods that the block derived by one division.
constexpr double RATIO_TOLERANCE = 1e-9;

// 17 significant digits tell any two doubles apart, so a message shows even a tiny mismatch.
std::string formatPeriod(double period) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", period);
  return text;
}

}  // namespace

Schedule scheduleFor(const Model& model) {
  const double input = model.inputPort().sampleTime;
  const double output = model.outputPort().sampleTime;
  if (!(std::isfinite(input) && input > 0.0 && std::isfinite(output) && output > 0.0)) {
    throw BlockError("Cannot run: the sample times must be positive and finite (input " +
                     formatPeriod(input) + ", output " + formatPeriod(output) + ").");
  }
  if (model.inputWidth() == 0) {
    throw BlockError("Cannot run: the input port has no elements.");
  }
  Schedule schedule;
  if (!model.sampleBased()) return schedule;
  const double ratio = input / output;
  const double whole = std::round(ratio);
  // An input period of 1 over an output period of 0.4 gives 2.5, which rounds to 3 and is refused.
  // The upper bound also stops an infinite ratio before the cast.
  if (!(whole >= 1.0 && whole <= 2147483647.0 &&
        std::fabs(ratio - whole) <= RATIO_TOLERANCE * whole)) {
    throw BlockError("Cannot run: the input sample time " + formatPeriod(input) +
                     " is not a whole multiple of the output sample time " + formatPeriod(output) +
                     ".");
  }
  schedule.inputPeriodSteps = static_cast<int64_t>(whole);
  return schedule;
}

}  // namespace qfengine
