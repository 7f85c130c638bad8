#include "link/link_theory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "link/ber_theory.h"

namespace qflink {
namespace {

// The union bound sums over every pair of points; past this many, the hundred values a
// curve draws would take longer than the measurement.
constexpr size_t MAX_BOUND_POINTS = 1024;

// The distinct values, each within a millionth of the spread of another counted once.
size_t distinctLevels(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double tolerance = 1e-6 * std::max(1.0, values.back() - values.front());
  size_t levels = 1;
  for (size_t i = 1; i < values.size(); ++i) {
    if (values[i] - values[i - 1] > tolerance) ++levels;
  }
  return levels;
}

}  // namespace

LinkTheory::LinkTheory(const qfengine::DialogParams& params,
                       std::vector<std::complex<double>> points, std::vector<uint64_t> labels,
                       int32_t bits)
    : points_(std::move(points)), labels_(std::move(labels)), bits_(bits) {
  const SchemeTraits& scheme = schemeTraits(params.code(PARAM_MOD_SCHEME));
  form_ = scheme.errorRate;
  if (form_ == ErrorRateForm::grid &&
      !fitsGrid(params.first(PARAM_PHASE_OFFSET), scheme.turnedByPhaseOffset)) {
    form_ = ErrorRateForm::unionBound;
  }
}

// A grid of 2^c columns by 2^r rows, c the upper bits of an index and r the lower ones (a
// real table: one axis of all k bits); the labels split the same way. A table folded into
// another shape (a cross) has other counts of levels.
bool LinkTheory::fitsGrid(double phaseOffset, bool turned) {
  const bool line = std::all_of(points_.begin(), points_.end(),
                                [](const std::complex<double>& p) { return p.imag() == 0.0; });
  const int32_t rowBits = line ? 0 : bits_ / 2;
  const size_t columns = size_t{1} << (bits_ - rowBits);
  const size_t rows = size_t{1} << rowBits;
  if (bits_ < 1 || points_.size() != columns * rows || labels_.size() != points_.size()) {
    return false;
  }
  const std::complex<double> unturn = turned ? std::polar(1.0, -phaseOffset) : 1.0;
  std::vector<double> x;
  std::vector<double> y;
  for (const std::complex<double>& p : points_) {
    x.push_back((p * unturn).real());
    y.push_back((p * unturn).imag());
  }
  if (distinctLevels(x) != columns || distinctLevels(y) != rows) return false;
  const uint64_t rowMask = rows - 1;
  for (size_t c = 0; c < columns; ++c) columnLabels_.push_back(labels_[c << rowBits] >> rowBits);
  for (size_t r = 0; r < rows; ++r) rowLabels_.push_back(labels_[r] & rowMask);
  return true;
}

TheoryValue LinkTheory::at(double ebN0Db, const FadingLaw& law) const {
  const double ebN0 = std::pow(10.0, ebN0Db / 10.0);
  const double esN0 = ebN0 * bits_;
  const auto m = static_cast<int32_t>(labels_.size());
  switch (form_) {
    case ErrorRateForm::circle:
      return {ringBitErrorRate(labels_, coherentPhaseSteps(m, esN0, law), bits_), false};
    case ErrorRateForm::phaseSteps:
      return {ringBitErrorRate(labels_, differentialPhaseSteps(m, esN0, law), bits_), false};
    case ErrorRateForm::grid:
      return {gridBitErrorRate(columnLabels_, rowLabels_, ebN0, law), false};
    case ErrorRateForm::unionBound:
      break;
  }
  if (points_.size() > MAX_BOUND_POINTS) return {std::numeric_limits<double>::quiet_NaN(), true};
  return {unionBoundBitErrorRate(points_, labels_, bits_, ebN0, law), true};
}

}  // namespace qflink
