#include "link/confidence_interval.h"

#include <boost/math/distributions/binomial.hpp>

namespace qflink {

Interval errorRateInterval(uint64_t errors, uint64_t trials, double confidence) {
  if (trials == 0 || errors > trials) return {};
  using boost::math::binomial_distribution;
  const double tail = (1.0 - confidence) / 2.0;
  const auto n = static_cast<double>(trials);
  const auto k = static_cast<double>(errors);
  return {binomial_distribution<>::find_lower_bound_on_p(n, k, tail),
          binomial_distribution<>::find_upper_bound_on_p(n, k, tail)};
}

}  // namespace qflink
