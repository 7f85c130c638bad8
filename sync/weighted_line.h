// The weighted least-squares line through values given one a step (x = 0, 1, 2, ...), with
// the standard error of its slope from the values' scatter about it: how fast a noisy
// quantity drifts, and how well that is known so far.
#pragma once

#include <algorithm>
#include <cmath>

namespace qfsync {

class WeightedLine {
 public:
  // The next value, of weight `weight` (the inverse of its variance, up to a common scale).
  void add(double y, double weight) {
    const double x = count_;
    weights_ += weight;
    xs_ += weight * x;
    xxs_ += weight * x * x;
    ys_ += weight * y;
    xys_ += weight * x * y;
    yys_ += weight * y * y;
    count_ += 1.0;
  }

  double count() const { return count_; }

  // The slope a step; 0 before two values.
  double slope() const {
    const double spread = xSpread();
    return spread > 0.0 ? (xys_ - xs_ * ys_ / weights_) / spread : 0.0;
  }

  // The slope's standard error; huge before three values.
  double slopeError() const {
    const double spread = xSpread();
    if (count_ < 3.0 || !(spread > 0.0)) return 1e300;
    const double b = slope();
    const double scatter = yys_ - ys_ * ys_ / weights_ - b * b * spread;
    // The scatter per value at the mean weight, over the values' spread in x.
    const double perValue = std::max(scatter, 0.0) / (count_ - 2.0);
    return std::sqrt(perValue / spread);
  }

 private:
  // The weighted sum of (x - mean x)^2.
  double xSpread() const { return weights_ > 0.0 ? xxs_ - xs_ * xs_ / weights_ : 0.0; }

  double count_ = 0.0;
  double weights_ = 0.0;
  double xs_ = 0.0;
  double xxs_ = 0.0;
  double ys_ = 0.0;
  double xys_ = 0.0;
  double yys_ = 0.0;
};

}  // namespace qfsync
