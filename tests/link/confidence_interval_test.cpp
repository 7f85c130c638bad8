#include "link/confidence_interval.h"

#include <cmath>

#include <gtest/gtest.h>

namespace qflink {
namespace {

TEST(ErrorRateInterval, MatchesTheExactBinomialBounds) {
  // None of 10 and all of 10: one bound is 0 or 1, the other 0.025^(1/10) away from it.
  const double edge = std::pow(0.025, 0.1);
  const Interval none = errorRateInterval(0, 10, 0.95);
  EXPECT_EQ(none.low, 0.0);
  EXPECT_NEAR(none.high, 1 - edge, 1e-12);
  const Interval all = errorRateInterval(10, 10, 0.95);
  EXPECT_NEAR(all.low, edge, 1e-12);
  EXPECT_EQ(all.high, 1.0);
  // 5 of 10: the tabulated Clopper-Pearson interval.
  const Interval half = errorRateInterval(5, 10, 0.95);
  EXPECT_NEAR(half.low, 0.1871, 1e-4);
  EXPECT_NEAR(half.high, 0.8129, 1e-4);
}

TEST(ErrorRateInterval, NarrowsWithTheCountAndWidensWithTheConfidence) {
  const Interval few = errorRateInterval(100, 100000, 0.95);
  const Interval many = errorRateInterval(10000, 10000000, 0.95);
  EXPECT_LT(many.high - many.low, (few.high - few.low) / 5);
  const Interval wider = errorRateInterval(100, 100000, 0.99);
  EXPECT_LT(wider.low, few.low);
  EXPECT_GT(wider.high, few.high);
  const Interval nothing = errorRateInterval(0, 0, 0.95);
  EXPECT_EQ(nothing.low, 0.0);
  EXPECT_EQ(nothing.high, 1.0);
}

}  // namespace
}  // namespace qflink

namespace qflink {
namespace {

TEST(ErrorClustering, CountsBunchedErrorsAsFewerIndependentOnes) {
  // 2000 groups of 8 trials with 200 errors: one a group in 200 groups is as independent
  // errors give it; two a group in 100 groups spreads the count about twice as widely.
  EXPECT_EQ(errorClustering(200, 16000, 200, 8), 1.0);
  EXPECT_NEAR(errorClustering(200, 16000, 400, 8), 1.924, 1e-3);
  EXPECT_EQ(errorClustering(0, 16000, 0, 8), 1.0);
  // The interval of a bunched count is that of the effective counts, so it is wider.
  const Interval plain = errorRateInterval(200, 16000, 0.95);
  const Interval bunched = errorRateInterval(200, 16000, 0.95, 2.0);
  const Interval effective = errorRateInterval(100, 8000, 0.95);
  EXPECT_DOUBLE_EQ(bunched.low, effective.low);
  EXPECT_DOUBLE_EQ(bunched.high, effective.high);
  EXPECT_LT(bunched.low, plain.low);
}

}  // namespace
}  // namespace qflink
