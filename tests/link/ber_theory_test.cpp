#include "link/ber_theory.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <boost/math/special_functions/bessel.hpp>

namespace qflink {
namespace {

using std::numbers::pi;

double fromDb(double db) {
  return std::pow(10.0, db / 10.0);
}

// Neighbouring numbers get labels that differ in one bit: 0, 1, 2, 3 become 0, 1, 3, 2.
uint64_t gray(uint64_t b) {
  return b ^ (b >> 1);
}

std::vector<uint64_t> grayLabels(size_t count) {
  std::vector<uint64_t> labels(count);
  for (size_t i = 0; i < count; ++i) labels[i] = gray(i);
  return labels;
}

std::vector<uint64_t> binaryLabels(size_t count) {
  std::vector<uint64_t> labels(count);
  for (size_t i = 0; i < count; ++i) labels[i] = i;
  return labels;
}

// The relative closeness the exact forms are held to.
constexpr double CLOSE = 1e-9;

// The tolerance scales with the expected value, which must be positive, so a rate near 1e-5 is
// held to as many digits as one near 0.1.
void expectRelative(double actual, double expected, double tolerance) {
  EXPECT_NEAR(actual, expected, tolerance * expected) << "expected " << expected;
}

TEST(GridTheory, BinaryAndQuadratureLinksMatchTheGaussianTail) {
  for (double db : {0.0, 4.0, 9.6}) {
    const double ebN0 = fromDb(db);
    const double bpsk = gaussianTail(std::sqrt(2 * ebN0));
    // A single label on the second axis carries no bits, which leaves a binary link. Two labels on
    // both axes make two such links side by side, with the same rate for each bit.
    expectRelative(gridBitErrorRate(binaryLabels(2), binaryLabels(1), ebN0), bpsk, CLOSE);
    expectRelative(gridBitErrorRate(binaryLabels(2), binaryLabels(2), ebN0), bpsk, CLOSE);
  }
}

TEST(GridTheory, GrayQam16MatchesItsClosedForm) {
  for (double db : {2.0, 8.0, 12.0}) {
    // With levels at d and 3d on both sides of zero, a symbol has energy 10 d^2 = 4 Eb. The noise
    // variance is N0 / 2, so d is sqrt(0.8 Eb/N0) deviations.
    const double x = std::sqrt(0.8 * fromDb(db));
    const double closed =
        0.75 * gaussianTail(x) + 0.5 * gaussianTail(3 * x) - 0.25 * gaussianTail(5 * x);
    expectRelative(gridBitErrorRate(grayLabels(4), grayLabels(4), fromDb(db)), closed, CLOSE);
  }
}

TEST(GridTheory, GrayPam4MatchesItsClosedForm) {
  // One axis of four levels: Es = 5 d^2 / 4 and two bits, so the half spacing is
  // sqrt(4/5 Eb/N0) deviations, as on each axis of 16-QAM.
  const double ebN0 = fromDb(10);
  const double x = std::sqrt(0.8 * ebN0);
  const double closed =
      0.75 * gaussianTail(x) + 0.5 * gaussianTail(3 * x) - 0.25 * gaussianTail(5 * x);
  expectRelative(gridBitErrorRate(grayLabels(4), binaryLabels(1), ebN0), closed, CLOSE);
}

// Binary neighbours can differ in several bits, as 3 (011) and 4 (100) do in all three, so one
// wrong decision costs more.
TEST(GridTheory, BinaryLabelsCostMoreThanGray) {
  const double ebN0 = fromDb(10);
  EXPECT_GT(gridBitErrorRate(binaryLabels(8), binaryLabels(8), ebN0),
            1.1 * gridBitErrorRate(grayLabels(8), grayLabels(8), ebN0));
}

TEST(PhaseTheory, StepsAddUpAndMatchBinaryAndQuadratureLinks) {
  for (int32_t m : {2, 3, 4, 8, 16}) {
    // Entry j is the probability of a decision j steps away from the point sent, so the entries of
    // a whole circle add up to 1, for an odd m as well.
    double total = 0;
    for (double p : coherentPhaseSteps(m, 3.0)) total += p;
    EXPECT_NEAR(total, 1.0, 1e-12) << m;
  }
  for (double db : {0.0, 6.0, 10.0}) {
    const double ebN0 = fromDb(db);
    const double bpsk = gaussianTail(std::sqrt(2 * ebN0));
    expectRelative(ringBitErrorRate(grayLabels(2), coherentPhaseSteps(2, ebN0), 1), bpsk, CLOSE);
    // QPSK's symbols carry twice the energy of a bit; Gray labels make it two binary links.
    expectRelative(ringBitErrorRate(grayLabels(4), coherentPhaseSteps(4, 2 * ebN0), 2), bpsk,
                   CLOSE);
  }
}

// The phase density of a point at angle 0 received through noise, integrated by the
// trapezoidal rule over each decision sector: an independent route to the same steps.
double sectorByDensity(int32_t m, int32_t step, double esN0) {
  const double a = std::sqrt(2 * esN0);
  auto density = [a](double theta) {
    const double c = a * std::cos(theta);
    return std::exp(-a * a / 2) / (2 * pi) +
           c / std::sqrt(2 * pi) * std::exp(-a * a * std::sin(theta) * std::sin(theta) / 2) *
               (1 - gaussianTail(c));
  };
  // The sector of step j is centred on 2 pi j / m and is 2 pi / m wide: for m = 8 and j = 1 it
  // runs from pi / 8 to 3 pi / 8.
  const double low = (2 * step - 1) * pi / m;
  const int slices = 20000;
  const double width = 2 * pi / m / slices;
  double sum = 0;
  for (int i = 0; i <= slices; ++i)
    sum += (i == 0 || i == slices ? 0.5 : 1.0) * density(low + i * width);
  return sum * width;
}

TEST(PhaseTheory, Psk8StepsMatchThePhaseDensity) {
  // Three bits a symbol, so the symbol has three times the energy of a bit.
  const double esN0 = 3 * fromDb(5);
  const std::vector<double> steps = coherentPhaseSteps(8, esN0);
  for (int32_t j : {1, 2, 3}) expectRelative(steps[j], sectorByDensity(8, j, esN0), 1e-6);
}

TEST(PhaseTheory, DifferentialBinaryAndGrayQuadratureMatchTheirClosedForms) {
  for (double db : {0.0, 5.0, 9.0}) {
    const double ebN0 = fromDb(db);
    expectRelative(ringBitErrorRate(grayLabels(2), differentialPhaseSteps(2, ebN0), 1),
                   0.5 * std::exp(-ebN0), CLOSE);
    // Gray DQPSK: Q1(a, b) - I0(ab) exp(-(a^2 + b^2) / 2) / 2, with Marcum's Q1 from the
    // non-central chi-squared distribution of two degrees of freedom.
    const double a = std::sqrt(2 * ebN0 * (1 - 1 / std::numbers::sqrt2));
    const double b = std::sqrt(2 * ebN0 * (1 + 1 / std::numbers::sqrt2));
    // The complement gives the probability of a value above b * b, which is Q1(a, b) itself,
    // without the digits lost in computing 1 - cdf.
    const double marcum = boost::math::cdf(boost::math::complement(
        boost::math::non_central_chi_squared_distribution<double>(2, a * a), b * b));
    const double closed =
        marcum - 0.5 * boost::math::cyl_bessel_i(0, a * b) * std::exp(-(a * a + b * b) / 2);
    expectRelative(ringBitErrorRate(grayLabels(4), differentialPhaseSteps(4, 2 * ebN0), 2), closed,
                   1e-7);
  }
}

// Slow references for the large constellations, each by its own route.

// Adaptive Gauss-Kronrod to `depth` levels, within `tolerance` of the value.
template <typename F>
double kronrod(F f, double low, double high, unsigned depth, double tolerance) {
  return boost::math::quadrature::gauss_kronrod<double, 31>::integrate(f, low, high, depth,
                                                                       tolerance);
}

// Every step's chance of coherent M-PSK, the phase density integrated over its sector.
std::vector<double> coherentStepsByDensity(int32_t m, double esN0) {
  const double a = std::sqrt(2 * esN0);
  auto density = [a](double theta) {
    const double c = a * std::cos(theta);
    return std::exp(-a * a / 2) / (2 * pi) +
           c / std::sqrt(2 * pi) * std::exp(-a * a * std::sin(theta) * std::sin(theta) / 2) *
               gaussianTail(-c);
  };
  std::vector<double> steps(m);
  for (int32_t j = 0; j <= m / 2; ++j) {
    steps[j] = steps[(m - j) % m] =
        kronrod(density, (2 * j - 1) * pi / m, (2 * j + 1) * pi / m, 10, 1e-11);
  }
  return steps;
}

// Every step's chance of M-DPSK from Pawula's tail of the phase difference, as printed.
std::vector<double> differentialStepsByTail(int32_t m, double esN0) {
  auto tail = [esN0](double psi) {
    const double cp = std::cos(psi);
    auto integrand = [cp, esN0](double t) {
      return std::exp(-esN0 * (1 - cp * std::cos(t))) / (1 - cp * std::cos(t));
    };
    return psi >= pi ? 0.0
                     : std::sin(psi) / (4 * pi) * kronrod(integrand, -pi / 2, pi / 2, 20, 1e-13);
  };
  std::vector<double> steps(m);
  for (int32_t j = 0; j <= m / 2; ++j) {
    const double inner = j == 0 ? 0.5 : tail((2 * j - 1) * pi / m);
    steps[j] = steps[(m - j) % m] = inner - tail(std::min((2 * j + 1) * pi / m, pi));
  }
  // Steps 0 and M/2 are whole sectors about 0 and pi, the tails each half of one.
  steps[0] *= 2;
  steps[m / 2] *= 2;
  return steps;
}

// The bit errors of a ring, summed over every pair of points.
double ringByPairs(const std::vector<uint64_t>& labels, const std::vector<double>& steps,
                   int32_t bits) {
  const size_t m = labels.size();
  double errors = 0;
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 0; j < m; ++j) {
      errors += std::popcount(labels[i] ^ labels[(i + j) % m]) * steps[j];
    }
  }
  return errors / static_cast<double>(m * bits);
}

// M-PAM's rate from the chance of each sent level being decided as each other one.
double lineByPairs(const std::vector<uint64_t>& labels, double ebN0, int32_t bits) {
  const auto m = static_cast<double>(labels.size());
  // Es = d^2 (M^2 - 1) / 12 and N0 / 2 of noise: half the spacing in its deviations.
  const double halfSpacing = std::sqrt(6.0 * bits * ebN0 / (m * m - 1));
  auto decided = [&](size_t sent, size_t as) {
    const double offset = (static_cast<double>(as) - static_cast<double>(sent)) * 2 * halfSpacing;
    const double low = as == 0 ? -INFINITY : offset - halfSpacing;
    const double high = as + 1 == labels.size() ? INFINITY : offset + halfSpacing;
    // The chance of (low, high) from the tails on its own side of 0, without a difference
    // of numbers near 1.
    if (low >= 0) return gaussianTail(low) - gaussianTail(high);
    if (high <= 0) return gaussianTail(-high) - gaussianTail(-low);
    return 1 - gaussianTail(-low) - gaussianTail(high);
  };
  double errors = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    for (size_t j = 0; j < labels.size(); ++j) {
      if (j != i) errors += std::popcount(labels[i] ^ labels[j]) * decided(i, j);
    }
  }
  return errors / (m * bits);
}

TEST(LargeConstellationTheory, MatchesSlowReferencesToTheStatedAccuracy) {
  // Past 64 points the theory takes forms that scale; 1e-9 of the rate is their promise.
  enum class Form { psk, dpsk, pam };
  struct Case {
    Form form;
    int32_t m;
    double db;
    bool gray;
  };
  const Case cases[] = {
      {Form::psk, 128, 20, true},   {Form::pam, 128, 10, false},  {Form::psk, 512, 0, true},
      {Form::psk, 512, 30, false},  {Form::psk, 4096, 50, true},  {Form::psk, 4096, 75, true},
      {Form::dpsk, 512, 0, true},   {Form::dpsk, 512, 40, false}, {Form::pam, 1024, 10, true},
      {Form::pam, 1024, 40, false}, {Form::pam, 1024, 60, true},
  };
  for (const Case& c : cases) {
    const auto bits = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(c.m)) - 1);
    const std::vector<uint64_t> labels = c.gray ? grayLabels(c.m) : binaryLabels(c.m);
    const double ebN0 = fromDb(c.db);
    double fast = 0;
    double slow = 0;
    switch (c.form) {
      case Form::psk:
        fast = ringBitErrorRate(labels, coherentPhaseSteps(c.m, bits * ebN0), bits);
        slow = ringByPairs(labels, coherentStepsByDensity(c.m, bits * ebN0), bits);
        break;
      case Form::dpsk:
        fast = ringBitErrorRate(labels, differentialPhaseSteps(c.m, bits * ebN0), bits);
        slow = ringByPairs(labels, differentialStepsByTail(c.m, bits * ebN0), bits);
        break;
      case Form::pam:
        fast = gridBitErrorRate(labels, binaryLabels(1), ebN0);
        slow = lineByPairs(labels, ebN0, bits);
        break;
    }
    EXPECT_GT(slow, 1e-300);
    EXPECT_NEAR(fast, slow, 1e-9 * slow)
        << static_cast<int>(c.form) << " M " << c.m << " at " << c.db << " dB";
  }
}

TEST(UnionBound, BoundsTheExactRateAndMeetsItWhenErrorsAreRare) {
  std::vector<std::complex<double>> points;
  std::vector<uint64_t> labels;
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      points.emplace_back(2.0 * c - 3, 3 - 2.0 * r);
      // The column's label fills the upper two bits and the row's the lower two: c = 2, r = 1 is
      // the point (1, 1) with label 3 * 4 + 1 = 13.
      labels.push_back(gray(c) << 2 | gray(r));
    }
  }
  for (double db : {4.0, 8.0, 14.0}) {
    const double exact = gridBitErrorRate(grayLabels(4), grayLabels(4), fromDb(db));
    const double bound = unionBoundBitErrorRate(points, labels, 4, fromDb(db));
    EXPECT_GE(bound, exact) << db;
    // The bound counts overlapping error regions more than once. At 14 dB those overlaps hardly
    // matter, so it must be within 1% of the exact rate.
    if (db >= 14) {
      EXPECT_LT(bound, 1.01 * exact);
    }
  }
}

}  // namespace
}  // namespace qflink
