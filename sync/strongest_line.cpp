/*
 * Copies a block into the plan's buffer with zeros behind it, transforms it there and takes the
 * bin of greatest power. The same pass sums the power for the mean. A parabola through three
 * magnitudes then places the line between bins. Each call overwrites the one buffer, so calls on
 * an object must not overlap.
 */
#include "sync/strongest_line.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "shaping/fft_plan.h"

namespace qfsync {

struct SpectralLine::Plan : qfshaping::FftPlan {
  using FftPlan::FftPlan;
};

SpectralLine::SpectralLine(size_t length) : length_(length), padded_(8 * length) {
  if (length < 4) throw std::invalid_argument("a spectral line needs blocks of 4 values or more");
  plan_ = std::make_unique<Plan>(padded_);
}

// Defaulted here because the unique_ptr needs Plan complete to delete it.
SpectralLine::~SpectralLine() = default;
SpectralLine::SpectralLine(SpectralLine&&) noexcept = default;
SpectralLine& SpectralLine::operator=(SpectralLine&&) noexcept = default;

SpectralLine::Line SpectralLine::strongest(std::span<const std::complex<double>> values) {
  if (values.size() < 4 || values.size() > length_) {
    throw std::invalid_argument("a spectral line's block is 4 to " + std::to_string(length_) +
                                " values, not " + std::to_string(values.size()));
  }
  fftw_complex* x = plan_->buffer;
  for (size_t i = 0; i < padded_; ++i) {
    x[i][0] = i < values.size() ? values[i].real() : 0.0;
    x[i][1] = i < values.size() ? values[i].imag() : 0.0;
  }
  plan_->run();
  const auto power = [x, this](size_t bin) {
    const size_t b = bin % padded_;
    return x[b][0] * x[b][0] + x[b][1] * x[b][1];
  };
  size_t peak = 0;
  double sum = power(0);
  for (size_t b = 1; b < padded_; ++b) {
    sum += power(b);
    if (power(b) > power(peak)) peak = b;
  }
  const double left = std::sqrt(power(peak + padded_ - 1));
  const double centre = std::sqrt(power(peak));
  const double right = std::sqrt(power(peak + 1));
  const double curvature = left - 2.0 * centre + right;
  // The peak is no lower than its neighbours, so the offset stays within half a bin: magnitudes 6,
  // 10, 8 give curvature -6 and offset 1/6.
  const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
  double bin = static_cast<double>(peak) + offset;
  // The upper half holds the negative frequencies: of 32 bins, 30 becomes -2, so -1/16.
  if (bin >= static_cast<double>(padded_) / 2.0) bin -= static_cast<double>(padded_);
  const double mean = sum / static_cast<double>(padded_);
  return {bin / static_cast<double>(padded_), mean > 0.0 ? power(peak) / mean : 0.0};
}

}  // namespace qfsync
