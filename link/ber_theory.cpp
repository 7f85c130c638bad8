#include "link/ber_theory.h"

#include <bit>
#include <cmath>
#include <numbers>

#include <boost/math/quadrature/gauss_kronrod.hpp>

namespace qflink {
namespace {

using std::numbers::pi;

// Adaptive Gauss-Kronrod: the integrands below are smooth and bounded, so a relative
// tolerance near the double's precision is reached in a few levels.
template <typename F>
double integrate(F f, double low, double high) {
  return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(f, low, high, 20, 1e-13);
}

int bitsApart(uint64_t a, uint64_t b) {
  return std::popcount(a ^ b);
}

// P(psi < phase < pi) for the phase of a point received through the noise: Pawula's form,
// (1/2pi) times the integral over (0, pi - psi) of exp(-esN0 sin^2 psi / sin^2 phi), the
// exponential the fading's M under fading.
double coherentTail(double psi, double esN0, const FadingLaw& law) {
  if (psi >= pi) return 0.0;
  const double s = std::sin(psi);
  const double c = esN0 * s * s;
  return integrate(
             [c, &law](double phi) {
               const double sp = std::sin(phi);
               return sp == 0.0 ? 0.0 : law.mgf(c / (sp * sp));
             },
             0.0, pi - psi) /
         (2 * pi);
}

// P(psi < difference < pi) for the phase difference of two received symbols of the same
// energy with independent noise: (sin psi / 4pi) times the integral over (-pi/2, pi/2) of
// exp(-esN0 (1 - cos psi cos t)) / (1 - cos psi cos t), the integrand even in t.
double differentialTail(double psi, double esN0, const FadingLaw& law) {
  if (psi >= pi) return 0.0;
  const double cp = std::cos(psi);
  return std::sin(psi) / (2 * pi) *
         integrate(
             [cp, esN0, &law](double t) {
               const double u = 1.0 - cp * std::cos(t);
               return law.mgf(esN0 * u) / u;
             },
             0.0, pi / 2);
}

// Step probabilities from the tail P(psi < phase < pi) of a phase symmetric about 0: step j
// covers ((2j - 1) pi / M, (2j + 1) pi / M) and its mirror.
template <typename Tail>
std::vector<double> phaseSteps(int32_t m, Tail tail) {
  std::vector<double> steps(static_cast<size_t>(m), 0.0);
  if (m < 2) {
    if (m == 1) steps[0] = 1.0;
    return steps;
  }
  const double half = pi / m;
  std::vector<double> tails(static_cast<size_t>(m / 2 + 1));
  for (int32_t j = 0; j <= m / 2; ++j) tails[j] = tail(std::min((2 * j + 1) * half, pi));
  steps[0] = 1.0 - 2.0 * tails[0];
  for (int32_t j = 1; 2 * j < m; ++j) {
    steps[j] = steps[m - j] = tails[j - 1] - tails[j];
  }
  if (m % 2 == 0) steps[m / 2] = 2.0 * tails[m / 2 - 1];
  return steps;
}

}  // namespace

double gaussianTail(double x) {
  return 0.5 * std::erfc(x / std::numbers::sqrt2);
}

double fadedGaussianTail(double x, const FadingLaw& law) {
  if (!law.fades()) return gaussianTail(x);
  if (x <= 0.0) return x == 0.0 ? 0.5 : 1.0 - fadedGaussianTail(-x, law);
  const double half = x * x / 2.0;
  return integrate(
             [half, &law](double t) {
               const double st = std::sin(t);
               return st == 0.0 ? 0.0 : law.mgf(half / (st * st));
             },
             0.0, pi / 2) /
         pi;
}

double axisBitErrors(std::span<const uint64_t> labels, double spacingOverSigma,
                     const FadingLaw& law) {
  const size_t levels = labels.size();
  double errors = 0;
  for (size_t i = 0; i < levels; ++i) {
    for (size_t j = 0; j < levels; ++j) {
      if (j == i) continue;
      const double steps = std::fabs(static_cast<double>(j) - static_cast<double>(i));
      // Level j is decided between its two half-spacings; an end level reaches to infinity.
      double chance = fadedGaussianTail((steps - 0.5) * spacingOverSigma, law);
      if (j != 0 && j != levels - 1) {
        chance -= fadedGaussianTail((steps + 0.5) * spacingOverSigma, law);
      }
      errors += bitsApart(labels[i], labels[j]) * chance;
    }
  }
  return levels > 0 ? errors / static_cast<double>(levels) : 0.0;
}

double gridBitErrorRate(std::span<const uint64_t> columnLabels, std::span<const uint64_t> rowLabels,
                        double ebN0, const FadingLaw& law) {
  const double columns = static_cast<double>(columnLabels.size());
  const double rows = static_cast<double>(rowLabels.size());
  const auto bits = static_cast<int>(std::bit_width(columnLabels.size() - 1) +
                                     std::bit_width(rowLabels.size() - 1));
  // A spacing d gives Es = d^2 ((I^2 - 1) + (J^2 - 1)) / 12; the noise is N0 / 2 an axis.
  const double spread = columns * columns + rows * rows - 2.0;
  if (bits == 0 || spread <= 0) return 0.0;
  const double spacingOverSigma = std::sqrt(24.0 * bits * ebN0 / spread);
  return (axisBitErrors(columnLabels, spacingOverSigma, law) +
          axisBitErrors(rowLabels, spacingOverSigma, law)) /
         bits;
}

std::vector<double> coherentPhaseSteps(int32_t m, double esN0, const FadingLaw& law) {
  return phaseSteps(m, [esN0, &law](double psi) { return coherentTail(psi, esN0, law); });
}

std::vector<double> differentialPhaseSteps(int32_t m, double esN0, const FadingLaw& law) {
  return phaseSteps(m, [esN0, &law](double psi) { return differentialTail(psi, esN0, law); });
}

double ringBitErrorRate(std::span<const uint64_t> labels, std::span<const double> stepProbability,
                        int32_t bits) {
  const size_t m = labels.size();
  if (m == 0 || bits < 1 || stepProbability.size() != m) return 0.0;
  double errors = 0;
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 1; j < m; ++j) {
      errors += bitsApart(labels[i], labels[(i + j) % m]) * stepProbability[j];
    }
  }
  return errors / (static_cast<double>(m) * bits);
}

double unionBoundBitErrorRate(std::span<const std::complex<double>> points,
                              std::span<const uint64_t> labels, int32_t bits, double ebN0,
                              const FadingLaw& law) {
  const size_t n = points.size();
  if (n < 2 || bits < 1 || labels.size() != n) return 0.0;
  double energy = 0;
  for (const std::complex<double>& p : points) energy += std::norm(p);
  energy /= static_cast<double>(n);
  // N0 = Es / (k Eb/N0); the noise's deviation along the line between two points is
  // sqrt(N0 / 2), and the pair is confused past half their distance.
  const double sigma = std::sqrt(energy / (bits * ebN0) / 2.0);
  double errors = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const int apart = bitsApart(labels[i], labels[j]);
      if (apart == 0) continue;
      errors +=
          2.0 * apart * fadedGaussianTail(std::abs(points[i] - points[j]) / (2.0 * sigma), law);
    }
  }
  return errors / (static_cast<double>(n) * bits);
}

}  // namespace qflink
