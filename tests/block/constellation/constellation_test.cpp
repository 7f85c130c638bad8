// The table of each scheme, the phase offset and the power rules' spacings.
#include <gtest/gtest.h>

#include <cmath>

#include "constellation_fixture.h"

namespace qftest {
namespace {

constexpr double QUARTER_PI = 0.7853981633974483;
constexpr double HALF_PI = 1.5707963267948966;
// cos and sin of multiples of pi/2 leave residues of about 1e-16 where the value is 0.
constexpr double RESIDUE = 1e-15;
// Const rather than constexpr, because std::sqrt is not portably usable in constant expressions.
const double ROOT_HALF = std::sqrt(0.5);

void expectPointsNear(const std::vector<Point>& actual, const std::vector<Point>& expected,
                      double tolerance) {
  // A size mismatch ends this helper before the loop could index past the shorter vector. The
  // calling test itself goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].real(), expected[i].real(), tolerance) << "entry " << i;
    EXPECT_NEAR(actual[i].imag(), expected[i].imag(), tolerance) << "entry " << i;
  }
}

// For tables whose entries must match to within a few units in the last place. EXPECT_DOUBLE_EQ
// allows four, so no tolerance is passed.
void expectValuesEqual(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "entry " << i;
  }
}

TEST(PskTable, PlacesFourPointsOnTheCircleAndTurnsThemByTheOffset) {
  auto plain = builtBlock(SCHEME_PSK, 4);
  // Entry k lies at angle k * pi/2, counter-clockwise from (1, 0).
  expectPointsNear(complexTable(*plain), {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, RESIDUE);

  auto turned = builtBlock(SCHEME_PSK, 4, {{PARAM_PHASE_OFFSET, QUARTER_PI}});
  const double s = ROOT_HALF;
  // A quarter-pi turn moves entry 0 from (1, 0) to (s, s), and the order of the entries stays the
  // same.
  expectPointsNear(complexTable(*turned), {{s, s}, {-s, s}, {-s, -s}, {s, -s}}, RESIDUE);
}

// 7.0 less 2 pi is 0.7168, and -7.0 becomes -0.7168. Cosine is even, so both offsets give the real
// part 0.7539, and the sign shows in the imaginary part alone.
TEST(PskTable, WrapsALargeOffsetKeepingItsSign) {
  auto ahead = builtBlock(SCHEME_PSK, 4, {{PARAM_PHASE_OFFSET, 7.0}});
  EXPECT_NEAR(complexTable(*ahead)[0].real(), 0.753902, 1e-6);
  EXPECT_NEAR(complexTable(*ahead)[0].imag(), 0.656987, 1e-6);

  auto behind = builtBlock(SCHEME_PSK, 4, {{PARAM_PHASE_OFFSET, -7.0}});
  EXPECT_NEAR(complexTable(*behind)[0].real(), 0.753902, 1e-6);
  EXPECT_NEAR(complexTable(*behind)[0].imag(), -0.656987, 1e-6);
}

// DPSK entry 0 is theta itself, which shows the wrapping exactly.
TEST(PhaseOffset, IsTheRemainderOfATruncatingDivisionByTwoPi) {
  // Truncation keeps the sign of the offset: -1.0 stays -1.0 and does not become 5.28. A full turn
  // of exactly 2 pi leaves 0.
  const struct {
    double offset;
    double theta;
  } cases[] = {
      {7.0, 0.7168146928204138}, {-7.0, -0.7168146928204138}, {-1.0, -1.0}, {1.0, 1.0},
      {6.283185307179586, 0.0},
  };
  for (const auto& c : cases) {
    auto block = builtBlock(SCHEME_DPSK, 4, {{PARAM_PHASE_OFFSET, c.offset}});
    EXPECT_DOUBLE_EQ(realTable(*block)[0], c.theta) << "offset " << c.offset;
  }
}

TEST(DpskTable, HoldsPhaseIncrementsShiftedByTheOffset) {
  auto plain = builtBlock(SCHEME_DPSK, 4);
  // The DPSK table is real: entry k is the angle k * pi/2 itself, not a point on the circle.
  expectValuesEqual(realTable(*plain),
                    {0.0, 1.5707963267948966, 3.141592653589793, 4.71238898038469});

  auto turned = builtBlock(SCHEME_DPSK, 4, {{PARAM_PHASE_OFFSET, QUARTER_PI}});
  expectValuesEqual(realTable(*turned),
                    {0.7853981633974483, 2.356194490192345, 3.9269908169872414, 5.497787143782138});
}

TEST(PamTable, ScalesByEachPowerRuleAndIgnoresTheOffset) {
  // Four points have the levels -3, -1, 1, 3. Distance 2 keeps them as they are. Their mean square
  // is 5, so average power 1 scales them by 1/sqrt(5) = 0.4472. Peak power 9 equals 3 squared, so
  // the scale is 1 again.
  const struct {
    int powerType;
    std::vector<double> expected;
  } cases[] = {
      {POWER_MIN_DISTANCE, {-3, -1, 1, 3}},
      {POWER_AVERAGE,
       {-1.3416407864998738, -0.4472135954999579, 0.4472135954999579, 1.3416407864998738}},
      {POWER_PEAK, {-3, -1, 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.powerType);
    // All three power values are set in each case, and the offset of 1.0 must leave the amplitudes
    // unchanged.
    auto block = builtBlock(SCHEME_PAM, 4,
                            {{PARAM_POWER_TYPE, Param(c.powerType)},
                             {PARAM_MIN_DISTANCE, 2.0},
                             {PARAM_AVG_POWER, 1.0},
                             {PARAM_PEAK_POWER, 9.0},
                             {PARAM_PHASE_OFFSET, 1.0}});
    expectValuesEqual(realTable(*block), c.expected);
  }
}

// With distance 2 half the spacing is 1, so the levels appear unscaled in the table.
std::vector<Point> qamWithMinDistance2(int m, double offset = 0.0) {
  auto block = builtBlock(SCHEME_QAM, m,
                          {{PARAM_POWER_TYPE, Param(POWER_MIN_DISTANCE)},
                           {PARAM_MIN_DISTANCE, 2.0},
                           {PARAM_PHASE_OFFSET, offset}});
  return complexTable(*block);
}

TEST(QamTable, LaysOutSquareRectangularAndCrossGridsInIndexOrder) {
  // The index runs down a column from the top, then moves one column to the right: in 16-QAM,
  // index 6 is column 1, row 2, or (-1, -1). The 32-point cross keeps this order for entries 4 to
  // 27. The first and last four entries, which would form columns at -7 and 7, sit in the rows at
  // 5 and -5 instead.
  const struct {
    int m;
    std::vector<Point> expected;
  } cases[] = {
      {2, {{-1, 0}, {1, 0}}},
      {4, {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}}},
      {8, {{-3, 1}, {-3, -1}, {-1, 1}, {-1, -1}, {1, 1}, {1, -1}, {3, 1}, {3, -1}}},
      {16,
       {{-3, 3},
        {-3, 1},
        {-3, -1},
        {-3, -3},
        {-1, 3},
        {-1, 1},
        {-1, -1},
        {-1, -3},
        {1, 3},
        {1, 1},
        {1, -1},
        {1, -3},
        {3, 3},
        {3, 1},
        {3, -1},
        {3, -3}}},
      {32, {{-3, 5}, {-1, 5}, {-1, -5}, {-3, -5}, {-5, 3}, {-5, 1}, {-5, -1}, {-5, -3},
            {-3, 3}, {-3, 1}, {-3, -1}, {-3, -3}, {-1, 3}, {-1, 1}, {-1, -1}, {-1, -3},
            {1, 3},  {1, 1},  {1, -1},  {1, -3},  {3, 3},  {3, 1},  {3, -1},  {3, -3},
            {5, 3},  {5, 1},  {5, -1},  {5, -3},  {3, 5},  {1, 5},  {1, -5},  {3, -5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.m);
    // Spacing 2 makes every coordinate the odd integer level itself, exactly.
    expectPointsNear(qamWithMinDistance2(c.m), c.expected, 0.0);
  }
}

TEST(QamTable, TurnsThePointsByTheOffset) {
  // A quarter turn takes (-1, 0) to (0, -1) and (1, 0) to (0, 1).
  expectPointsNear(qamWithMinDistance2(2, HALF_PI), {{0, -1}, {0, 1}}, RESIDUE);
  // Entry 0 is (-3, 3), at 135 degrees and radius 3 * sqrt(2) = 4.2426. Another 45 degrees puts it
  // on the negative real axis.
  const Point first = qamWithMinDistance2(16, QUARTER_PI)[0];
  EXPECT_NEAR(first.real(), -4.242641, 1e-6);
  EXPECT_NEAR(first.imag(), 0.0, RESIDUE);
}

// Entry 0 of 8-, 16- and 32-QAM has the in-phase level -3, so its real part is -1.5 d.
TEST(QamTable, DerivesTheSpacingFromTheAverageOrPeakPower) {
  // Spacing is 2 / sqrt(P), where P is the mean or peak power of the odd integer levels. For 16
  // points the mean is 10, giving 0.632, and the peak is 9 + 9 = 18, giving 0.471. For 32 points
  // the values are 20 and 34.
  const struct {
    int m;
    int powerType;
    double spacing;
  } cases[] = {
      {8, POWER_AVERAGE, 0.816496580927726},   {8, POWER_PEAK, 0.6324555320336759},
      {16, POWER_AVERAGE, 0.6324555320336759}, {16, POWER_PEAK, 0.4714045207910317},
      {32, POWER_AVERAGE, 0.4472135954999579}, {32, POWER_PEAK, 0.3429971702850177},
  };
  for (const auto& c : cases) {
    // Both powers are 1, so the difference between the two results of a size comes from the power
    // type.
    auto block = builtBlock(
        SCHEME_QAM, c.m,
        {{PARAM_POWER_TYPE, Param(c.powerType)}, {PARAM_AVG_POWER, 1.0}, {PARAM_PEAK_POWER, 1.0}});
    EXPECT_DOUBLE_EQ(complexTable(*block)[0].real(), -3.0 * c.spacing * 0.5)
        << "M " << c.m << ", power type " << c.powerType;
  }
}

TEST(OqpskTable, HasFourPointsWhoseIndexBitsSetTheSignsAndTurnsThem) {
  const double s = ROOT_HALF;
  auto plain = builtBlock(SCHEME_OQPSK, 4);
  // The high index bit negates the real part and the low bit the imaginary part: index 1 is (s,
  // -s), index 2 is (-s, s).
  expectPointsNear(complexTable(*plain), {{s, s}, {s, -s}, {-s, s}, {-s, -s}}, RESIDUE);

  auto turned = builtBlock(SCHEME_OQPSK, 4, {{PARAM_PHASE_OFFSET, QUARTER_PI}});
  // Entry 0 moves from 45 to 90 degrees, which is (0, 1), and entry 1 from -45 degrees to (1, 0).
  expectPointsNear(complexTable(*turned), {{0, 1}, {1, 0}, {-1, 0}, {0, -1}}, RESIDUE);
}

TEST(GeneralTable, CopiesTheUserPointsWithoutScalingOrRotation) {
  // The table takes its length from the user's vectors: three points come out although the M-ary
  // number is 8. The offset and the peak power are set to show that they have no effect.
  auto block = builtBlock(SCHEME_GENERAL, 8,
                          {{PARAM_CONST_REAL, Param({1, 0, -1})},
                           {PARAM_CONST_IMAG, Param({0, 1, 0})},
                           {PARAM_PHASE_OFFSET, 1.0},
                           {PARAM_POWER_TYPE, Param(POWER_PEAK)},
                           {PARAM_PEAK_POWER, 5.0}});
  expectPointsNear(complexTable(*block), {{1, 0}, {0, 1}, {-1, 0}}, 0.0);
}

}  // namespace
}  // namespace qftest
