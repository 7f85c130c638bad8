// The angles every layer shares, in radians: pi, 2 pi and the wrap of a phase, so that the
// block that turns the points and the receiver that turns them back agree to the bit.
#pragma once

#include <cmath>
#include <numbers>

inline constexpr double PI = std::numbers::pi;
inline constexpr double HALF_PI = std::numbers::pi / 2;
inline constexpr double TWO_PI = 2 * std::numbers::pi;

// A phase wrapped into (-2 pi, 2 pi) by fmod, which keeps the sign of the dividend: the
// phase offset as the block turns the table by it, and the running DPSK phase.
inline double wrapPhase(double phase) {
  return std::fmod(phase, TWO_PI);
}
