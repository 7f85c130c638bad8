/*
 * Checks computed bit error rates against formulas reached by another route: closed forms in the
 * Gaussian tail, an integrated phase density and Boost's distributions. gridBitErrorRate takes the
 * labels of two axes, while ringBitErrorRate takes the labels around a circle with the step
 * probabilities from coherentPhaseSteps or differentialPhaseSteps. The grid and union bound
 * functions take the energy of a bit, the phase step functions that of a symbol, so callers of the
 * latter multiply by the bits per symbol.
 */
#include "link/ber_theory.h"

#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>
#include <boost/math/distributions/non_central_chi_squared.hpp>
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
