// The circle's slicer against its first form, written out plainly: a polynomial angle with
// branches, the sector it points at and its two neighbours, the largest projection first
// found, a symbol at a time. Every decision must be the same, on the boundaries between
// points, at zero, the largest and smallest magnitudes, infinities and NaNs, in runs of
// every length modulo the lanes.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "receiver/demodulator.h"
#include "tests/receiver/model_fixture.h"

namespace {

class ReferenceCircle {
 public:
  explicit ReferenceCircle(const std::vector<std::complex<double>>& points) : points_(points) {
    const auto count = static_cast<int64_t>(points.size());
    firstAngle_ = std::atan2(points[0].imag(), points[0].real());
    pointsPerRadian_ = static_cast<double>(count) / 6.283185307179586;
    // Entry s + 1 holds the point of sector s, with each end's neighbour round the circle.
    sectors_.assign(points.size() + 2, 0);
    for (size_t i = 0; i < points.size(); ++i) {
      const double turns =
          (std::atan2(points[i].imag(), points[i].real()) - firstAngle_) * pointsPerRadian_;
      const auto step = static_cast<int64_t>(std::round(turns));
      sectors_[static_cast<size_t>((step % count + count) % count) + 1] = static_cast<uint32_t>(i);
    }
    sectors_.front() = sectors_[points.size()];
    sectors_.back() = sectors_[1];
  }

  uint32_t decide(double re, double im) const {
    const auto count = static_cast<int64_t>(points_.size());
    const double turns = (angle(im, re) - firstAngle_) * pointsPerRadian_;
    const double shifted = std::max(0.0, turns + 0.5 + static_cast<double>(count));
    int64_t sector = static_cast<int64_t>(shifted) - count;
    if (sector < 0) sector += count;
    if (sector >= count) sector -= count;
    uint32_t best = 0;
    double bestProjection = -std::numeric_limits<double>::infinity();
    for (int64_t step = 0; step < 3; ++step) {
      const uint32_t index = sectors_[static_cast<size_t>(sector + step)];
      const double projection = re * points_[index].real() + im * points_[index].imag();
      if (projection > bestProjection) {
        bestProjection = projection;
        best = index;
      }
    }
    return best;
  }

 private:
  static double angle(double y, double x) {
    const double ax = std::abs(x);
    const double ay = std::abs(y);
    const double larger = std::max(ax, ay);
    if (!(larger > 0.0)) return 0.0;
    const double a = std::min(ax, ay) / larger;
    const double s = a * a;
    const double octant = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
    const double quadrant = ay > ax ? 1.5707963267948966 - octant : octant;
    const double half = x < 0.0 ? 3.141592653589793 - quadrant : quadrant;
    return std::copysign(half, y);
  }

  std::vector<std::complex<double>> points_;
  double firstAngle_ = 0;
  double pointsPerRadian_ = 0;
  std::vector<uint32_t> sectors_;
};

// Samples where the slicers could part: on and beside each boundary between neighbours and
// each point's own direction, along the axes and diagonals, at every scale, and not finite.
std::vector<std::complex<double>> hardSamples(const std::vector<std::complex<double>>& points,
                                              std::mt19937_64& random) {
  constexpr double INF = std::numeric_limits<double>::infinity();
  const double NAN_ = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::complex<double>> directions;
  for (size_t i = 0; i < points.size(); ++i) {
    const std::complex<double> next = points[(i + 1) % points.size()];
    directions.push_back(points[i]);
    directions.push_back(points[i] + next);  // the bisector of two neighbours
    directions.push_back(points[i] * 0.5 + next * 0.5);
    const double between = (std::arg(points[i]) + std::arg(next)) / 2;
    directions.push_back(std::polar(1.0, between));
    directions.push_back(std::polar(1.0, between + 3.141592653589793));
  }
  for (double re : {-1.0, -0.5, 0.0, -0.0, 0.5, 1.0}) {
    for (double im : {-1.0, -0.5, 0.0, -0.0, 0.5, 1.0}) directions.emplace_back(re, im);
  }
  std::vector<std::complex<double>> samples;
  for (const std::complex<double>& d : directions) {
    for (double scale : {1.0, 0.3, 7.0, 1e-300, 4.9e-324, 1e300, 1.7e308}) {
      const std::complex<double> y = d * scale;
      samples.push_back(y);
      // The neighbouring doubles of each part.
      for (int dre = -2; dre <= 2; ++dre) {
        for (int dim = -2; dim <= 2; ++dim) {
          double re = y.real();
          double im = y.imag();
          for (int n = 0; n < std::abs(dre); ++n) re = std::nextafter(re, dre < 0 ? -INF : INF);
          for (int n = 0; n < std::abs(dim); ++n) im = std::nextafter(im, dim < 0 ? -INF : INF);
          samples.emplace_back(re, im);
        }
      }
    }
  }
  for (double a : {INF, -INF, NAN_, -NAN_, 0.0, -0.0, 1.0, -1.0, 1e-310, 1e308}) {
    for (double b : {INF, -INF, NAN_, -NAN_, 0.0, -0.0, 1.0, -1.0, 1e-310, 1e308}) {
      samples.emplace_back(a, b);
    }
  }
  std::normal_distribution<double> noise(0.0, 1.5);
  for (int i = 0; i < 200000; ++i) samples.emplace_back(noise(random), noise(random));
  return samples;
}

TEST(CircleSlicer, DecidesAsItsFirstFormEverywhere) {
  using Options = qftest::OptionTexts;
  const std::vector<Options> circles = {
      {{"scheme", "psk"}, {"m-ary", "8"}},
      {{"scheme", "psk"}, {"m-ary", "8"}, {"phase-offset", "-2.5"}},
      {{"scheme", "psk"}, {"m-ary", "8"}, {"phase-offset", "0.39269908169872414"}},
      {{"scheme", "psk"}, {"m-ary", "16"}, {"ordering", "binary"}},
      {{"scheme", "psk"}, {"m-ary", "32"}, {"phase-offset", "3.141592653589793"}},
      {{"scheme", "psk"}, {"m-ary", "64"}, {"phase-offset", "1"}},
      {{"scheme", "psk"}, {"m-ary", "256"}},
  };
  std::mt19937_64 random(35);
  for (const Options& options : circles) {
    const qftest::StartedModel started = qftest::startedModel(options);
    const ReferenceCircle reference(started.points);
    const std::vector<std::complex<double>> samples = hardSamples(started.points, random);
    std::vector<double> interleaved;
    for (const std::complex<double>& y : samples) {
      interleaved.push_back(y.real());
      interleaved.push_back(y.imag());
    }
    // Both forms: four lanes where the processor has AVX2, and two.
    for (bool twoLanes : {false, true}) {
      qfreceiver::Demodulator demodulator(*started.model);
      if (twoLanes) demodulator.useTwoLanes();
      std::vector<uint32_t> indices(samples.size());
      demodulator.decide(interleaved, indices);
      for (size_t j = 0; j < samples.size(); ++j) {
        ASSERT_EQ(indices[j], reference.decide(samples[j].real(), samples[j].imag()))
            << options[1].second << "-PSK at " << samples[j].real() << " " << samples[j].imag()
            << (twoLanes ? ", two lanes" : "");
      }
    }
  }
}

}  // namespace
