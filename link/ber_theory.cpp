#include "link/ber_theory.h"

#include <bit>
#include <cmath>
#include <numbers>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/special_functions/owens_t.hpp>

#include "link/label_distances.h"

namespace qflink {
namespace {

using std::numbers::pi;

// Up to this many points the sums over every pair of points and the adaptive integration of
// each step's tail in the forms below take under a second a point; past it, the forms that
// scale take over: the coherent tail in closed form, the differential one as a smooth
// integral, and the pairs through labelDistances.
constexpr size_t MAX_DIRECT_POINTS = 64;

// Adaptive Gauss-Kronrod: the integrands below are smooth and bounded, so a relative
// tolerance near the double's precision is reached in a few levels.
template <typename F>
double integrate(F f, double low, double high, double tolerance = 1e-13, unsigned depth = 20) {
  return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(f, low, high, depth,
                                                                       tolerance);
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

// The same tail in closed form: substituting t = cot(phi) makes it Owen's T function,
// T(h, cot psi) + Q(h) / 2 with h = sqrt(2 esN0) sin psi.
double coherentTailClosed(double psi, double esN0) {
  if (psi >= pi) return 0.0;
  const double h = std::sqrt(2.0 * esN0) * std::sin(psi);
  return boost::math::owens_t(h, std::cos(psi) / std::sin(psi)) + 0.5 * gaussianTail(h);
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

// The smooth integrand's tolerance and depth. Near psi = pi the tail hangs on pi - psi, which
// a double near pi holds to some 1e-11 of itself; the estimate of the error stalls there,
// and a bounded depth keeps those steps, whose chance is tiny, from splitting for ever.
constexpr double SMOOTH_TOLERANCE = 1e-12;
constexpr unsigned SMOOTH_DEPTH = 8;

// The same tail with its narrow parts made wide. theta = 2 atan(tan(t/2) / tan(psi/2)) turns
// it into (1/2pi) times the integral over u in (psi, pi) of
// exp(-esN0 sin^2 psi / (1 - cos psi cos u)), which climbs from exp(-esN0) within a few psi of
// its start; u = psi e^v spreads that climb over the range, the flat rest over a few units.
// 1 - cos psi cos u is written as sin^2((u - psi)/2) + sin^2((u + psi)/2), with no
// difference of numbers near 1.
double differentialTailSmooth(double psi, double esN0) {
  if (psi >= pi) return 0.0;
  const double scaled = esN0 * std::sin(psi) * std::sin(psi);
  const auto integrand = [psi, scaled](double v) {
    const double rise = psi * std::expm1(v);  // u - psi, without the difference
    const double below = std::sin(rise / 2);
    const double above = std::sin(psi + rise / 2);
    return std::exp(-scaled / (below * below + above * above)) * (psi + rise);
  };
  return integrate(integrand, 0.0, std::log(pi / psi), SMOOTH_TOLERANCE, SMOOTH_DEPTH) / (2 * pi);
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

namespace {

// axisBitErrors summed by the distance d between two levels: the pairs d apart differ in
// labelDistances' bits, and each is decided d steps off with the chance of a strip of the
// noise, Q((d - 1/2) s) - Q((d + 1/2) s), but for an end level, which takes the whole tail
// Q((d - 1/2) s).
double axisBitErrorsByDistance(std::span<const uint64_t> labels, double spacingOverSigma,
                               const FadingLaw& law) {
  const size_t levels = labels.size();
  const std::vector<double> distances = labelDistances(labels, false);
  std::vector<double> beyond(levels + 1);  // beyond[d] = Q((d - 1/2) s)
  for (size_t d = 1; d <= levels; ++d) {
    beyond[d] = fadedGaussianTail((static_cast<double>(d) - 0.5) * spacingOverSigma, law);
  }
  double errors = 0;
  // Both orders of every pair, each with the strip.
  for (size_t d = 1; d < levels; ++d) errors += 2.0 * distances[d] * (beyond[d] - beyond[d + 1]);
  // The outer tail of a decision for an end level, from every other level.
  const uint64_t first = labels.front();
  const uint64_t last = labels.back();
  for (size_t i = 1; i < levels; ++i) {
    errors += bitsApart(labels[i], first) * beyond[i + 1];
    errors += bitsApart(labels[levels - 1 - i], last) * beyond[i + 1];
  }
  return errors / static_cast<double>(levels);
}

}  // namespace

double axisBitErrors(std::span<const uint64_t> labels, double spacingOverSigma,
                     const FadingLaw& law) {
  const size_t levels = labels.size();
  if (levels > MAX_DIRECT_POINTS) return axisBitErrorsByDistance(labels, spacingOverSigma, law);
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

// Past MAX_DIRECT_POINTS, the forms that scale serve the unfaded tails; a fading law averages
// the integrals themselves.
std::vector<double> coherentPhaseSteps(int32_t m, double esN0, const FadingLaw& law) {
  if (static_cast<size_t>(m) <= MAX_DIRECT_POINTS || law.fades()) {
    return phaseSteps(m, [esN0, &law](double psi) { return coherentTail(psi, esN0, law); });
  }
  return phaseSteps(m, [esN0](double psi) { return coherentTailClosed(psi, esN0); });
}

std::vector<double> differentialPhaseSteps(int32_t m, double esN0, const FadingLaw& law) {
  if (static_cast<size_t>(m) <= MAX_DIRECT_POINTS || law.fades()) {
    return phaseSteps(m, [esN0, &law](double psi) { return differentialTail(psi, esN0, law); });
  }
  return phaseSteps(m, [esN0](double psi) { return differentialTailSmooth(psi, esN0); });
}

double ringBitErrorRate(std::span<const uint64_t> labels, std::span<const double> stepProbability,
                        int32_t bits) {
  const size_t m = labels.size();
  if (m == 0 || bits < 1 || stepProbability.size() != m) return 0.0;
  double errors = 0;
  if (m > MAX_DIRECT_POINTS) {
    const std::vector<double> distances = labelDistances(labels, true);
    for (size_t j = 1; j < m; ++j) errors += distances[j] * stepProbability[j];
    return errors / (static_cast<double>(m) * bits);
  }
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
