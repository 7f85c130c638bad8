// Measured properties of the PAM and QAM tables: distinct points whose minimum distance,
// mean power or peak power is the one the power rule asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "constellation_fixture.h"

namespace qftest {
namespace {

// Powers are squared magnitudes. minDistance stays infinite when the distance was not measured or
// there are fewer than two points.
struct Measured {
  double minDistance;
  double meanPower;
  double peakPower;
};

// Wide accumulation keeps the mean of a million squares accurate well below 1e-12.
Measured measure(const std::vector<Point>& points, bool withDistance = true) {
  long double sum = 0;
  double peak = 0;
  for (const Point& p : points) {
    // std::norm is the squared magnitude, not the magnitude: 3+4i adds 25.
    sum += std::norm(p);
    peak = std::max(peak, std::norm(p));
  }
  double nearest = INFINITY;
  // Compares each pair once, which is quadratic in the table size. Callers with huge tables pass
  // withDistance = false, since 2^20 points would mean about 5.5e11 pairs.
  for (size_t i = 0; withDistance && i < points.size(); ++i) {
    for (size_t j = i + 1; j < points.size(); ++j) {
      nearest = std::min(nearest, std::abs(points[i] - points[j]));
    }
  }
  return {nearest, static_cast<double>(sum / static_cast<long double>(points.size())), peak};
}

// Each amplitude becomes a point with imaginary part 0, so PAM tables go through the same
// measurements as QAM tables.
std::vector<Point> asPoints(const std::vector<double>& amplitudes) {
  return std::vector<Point>(amplitudes.begin(), amplitudes.end());
}

// The three targets differ, so a table scaled by the wrong rule's value misses its own.
constexpr double MIN_DISTANCE = 0.7;
constexpr double AVG_POWER = 2.5;
constexpr double PEAK_POWER = 3.0;

// Sets all three targets whatever the type, so that the type alone decides which of them shapes
// the table.
std::vector<Override> powerRule(int type) {
  return {{PARAM_POWER_TYPE, Param(type)},
          {PARAM_MIN_DISTANCE, MIN_DISTANCE},
          {PARAM_AVG_POWER, AVG_POWER},
          {PARAM_PEAK_POWER, PEAK_POWER}};
}

// The minimum distance is measured under every rule: a positive value also shows that no
// two points coincide.
void expectRulesHold(const std::vector<Point>& byDistance, const std::vector<Point>& byAverage,
                     const std::vector<Point>& byPeak) {
  const Measured distance = measure(byDistance);
  const Measured average = measure(byAverage);
  const Measured peak = measure(byPeak);
  // Tolerances are relative to the target: 1e-12 of 0.7, 2.5 or 3.0.
  EXPECT_NEAR(distance.minDistance, MIN_DISTANCE, 1e-12 * MIN_DISTANCE);
  EXPECT_GT(average.minDistance, 0.0);
  EXPECT_GT(peak.minDistance, 0.0);
  EXPECT_NEAR(average.meanPower, AVG_POWER, 1e-12 * AVG_POWER);
  EXPECT_NEAR(peak.peakPower, PEAK_POWER, 1e-12 * PEAK_POWER);
}

TEST(QamProperties, EveryPowerRuleHoldsFrom2To1024PointsCrossGridsIncluded) {
  // Doubling reaches both square grids (4, 16, 64) and the odd powers of two, such as 8, 32 and
  // 128.
  for (int m = 2; m <= 1024; m *= 2) {
    SCOPED_TRACE(m);
    auto byDistance = builtBlock(SCHEME_QAM, m, powerRule(POWER_MIN_DISTANCE));
    auto byAverage = builtBlock(SCHEME_QAM, m, powerRule(POWER_AVERAGE));
    auto byPeak = builtBlock(SCHEME_QAM, m, powerRule(POWER_PEAK));
    expectRulesHold(complexTable(*byDistance), complexTable(*byAverage), complexTable(*byPeak));
  }
}

TEST(PamProperties, EveryPowerRuleHoldsForEvenSizesUpTo1024) {
  // Includes even sizes that are not powers of two, which the fixture's integer input allows.
  for (int m : {2, 4, 6, 10, 16, 64, 100, 1024}) {
    SCOPED_TRACE(m);
    auto byDistance = builtBlock(SCHEME_PAM, m, powerRule(POWER_MIN_DISTANCE));
    auto byAverage = builtBlock(SCHEME_PAM, m, powerRule(POWER_AVERAGE));
    auto byPeak = builtBlock(SCHEME_PAM, m, powerRule(POWER_PEAK));
    const std::vector<double> amplitudes = realTable(*byDistance);
    EXPECT_TRUE(std::is_sorted(amplitudes.begin(), amplitudes.end()));
    expectRulesHold(asPoints(amplitudes), asPoints(realTable(*byAverage)),
                    asPoints(realTable(*byPeak)));
  }
}

TEST(QamProperties, The128CrossHasTwelvePointRowsInsideAndEightPointRowsOutside) {
  auto block = builtBlock(SCHEME_QAM, 128, powerRule(POWER_MIN_DISTANCE));
  // Replaces the distance 0.7 by 2 and rebuilds, so that each coordinate is an odd integer and the
  // casts to int below lose nothing.
  block->setParam(PARAM_MIN_DISTANCE, 2.0);
  buildConstellation(block->record());
  const std::vector<Point> points = complexTable(*block);

  std::map<int, std::set<int>> columnsByRow;
  for (const Point& p : points) {
    columnsByRow[static_cast<int>(p.imag())].insert(static_cast<int>(p.real()));
  }
  // A limit of 7 gives -7, -5 and so on up to 7, eight levels; a limit of 11 gives twelve.
  auto oddLevels = [](int limit) {
    std::set<int> levels;
    for (int level = 1; level <= limit; level += 2) levels.insert({level, -level});
    return levels;
  };
  // Eight inner rows of 12 and four outer rows of 8 make 96 + 32 = 128 points, so equal sets also
  // mean that none coincide.
  ASSERT_EQ(columnsByRow.size(), 12u);
  for (auto& [row, columns] : columnsByRow) {
    EXPECT_EQ(columns, oddLevels(std::abs(row) <= 7 ? 11 : 7)) << "row " << row;
  }
  const Measured measured = measure(points);
  // The real parts' squares sum to 8 * 572 + 4 * 168 = 5248, or 41 per point. The imaginary parts
  // give the same, hence 82. The farthest point, (11, 7), has 121 + 49 = 170.
  EXPECT_DOUBLE_EQ(measured.meanPower, 82.0);
  EXPECT_DOUBLE_EQ(measured.peakPower, 170.0);
}

// Sizes whose squares or level arithmetic leave int32: the rules still hold.
TEST(LargeConstellations, KeepTheirPowerWhereIntegerProductsWouldOverflow) {
  // 65536 squared is 2^32, which no int32 can hold.
  auto pam = builtBlock(SCHEME_PAM, 65536, powerRule(POWER_AVERAGE));
  EXPECT_NEAR(measure(asPoints(realTable(*pam)), false).meanPower, AVG_POWER, 1e-12 * AVG_POWER);

  // 2^20 is a square grid of 1024 by 1024; 2^21 has an odd exponent and so no square grid.
  for (int m : {1 << 20, 1 << 21}) {
    SCOPED_TRACE(m);
    auto byAverage = builtBlock(SCHEME_QAM, m, powerRule(POWER_AVERAGE));
    auto byPeak = builtBlock(SCHEME_QAM, m, powerRule(POWER_PEAK));
    EXPECT_NEAR(measure(complexTable(*byAverage), false).meanPower, AVG_POWER, 1e-12 * AVG_POWER);
    EXPECT_NEAR(measure(complexTable(*byPeak), false).peakPower, PEAK_POWER, 1e-12 * PEAK_POWER);
  }
}

}  // namespace
}  // namespace qftest
