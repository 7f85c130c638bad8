/*
 * Turns error counts into a binomial confidence interval, both counts first divided by a bunching
 * factor that can be estimated from squared group errors.
 */
#include "link/confidence_interval.h"

#include <algorithm>

#include <boost/math/distributions/binomial.hpp>

namespace qflink {

Interval errorRateInterval(uint64_t errors, uint64_t trials, double confidence, double clustering) {
  if (trials == 0 || errors > trials) return {};
  using boost::math::binomial_distribution;
  const double tail = (1.0 - confidence) / 2.0;
  // A NaN clustering fails this comparison too and counts as 1.
  const double scale = clustering > 1.0 ? clustering : 1.0;
  const double n = static_cast<double>(trials) / scale;
  const double k = static_cast<double>(errors) / scale;
  return {binomial_distribution<>::find_lower_bound_on_p(n, k, tail),
          binomial_distribution<>::find_upper_bound_on_p(n, k, tail)};
}

double errorClustering(uint64_t errors, uint64_t trials, uint64_t groupSquares,
                       uint64_t groupTrials) {
  // No errors, or nothing but errors, would make the binomial variance below zero and the ratio
  // undefined.
  if (errors == 0 || trials == 0 || groupTrials == 0 || errors >= trials) return 1.0;
  const double groups = static_cast<double>(trials) / static_cast<double>(groupTrials);
  const double mean = static_cast<double>(errors) / groups;
  // Ten errors in 100 trials, all in one group of 10: variance 100 / 10 - 1 = 9 against 0.9, so
  // the factor is 10.
  const double variance = static_cast<double>(groupSquares) / groups - mean * mean;
  const double rate = static_cast<double>(errors) / static_cast<double>(trials);
  const double independent = static_cast<double>(groupTrials) * rate * (1.0 - rate);
  return std::max(1.0, variance / independent);
}

}  // namespace qflink
