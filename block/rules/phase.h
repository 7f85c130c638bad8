// Angles are radians; phases wrap at 2 pi with fmod, which keeps the sign of the dividend.
#pragma once

#include <cmath>

#include "quarnelflux/angles.h"

// The DPSK step, the one rule for the plain mapper and the fused path: the running phase
// turned by the table's increment and wrapped (a negative phase stays negative), the unit
// point at the new phase written to point[0] (re) and point[1] (im), and the phase stored.
inline void dpskStep(double increment, double& phase, double* point) {
  const double turned = wrapPhase(increment + phase);
  point[0] = std::cos(turned);
  point[1] = std::sin(turned);
  phase = turned;
}
