#include "shaping/welch_density.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "shaping/fft_plan.h"

namespace qfshaping {

// FFTW's plan with its buffer, which the plan is made for.
struct PowerSpectrum::Plan : FftPlan {
  using FftPlan::FftPlan;
};

PowerSpectrum::PowerSpectrum(size_t length) : length_(length), window_(length), sum_(length, 0.0) {
  if (length < 2) throw std::invalid_argument("a spectrum needs segments of 2 samples or more");
  // The periodic Hann window, whose half-overlapped copies add up to a constant.
  for (size_t i = 0; i < length; ++i) {
    const double s =
        std::sin(std::numbers::pi * static_cast<double>(i) / static_cast<double>(length));
    window_[i] = s * s;
    windowEnergy_ += window_[i] * window_[i];
  }
  plan_ = std::make_unique<Plan>(length);
}

PowerSpectrum::~PowerSpectrum() = default;

void PowerSpectrum::add(std::span<const double> interleaved) {
  pending_.insert(pending_.end(), interleaved.begin(), interleaved.end());
  while (pending_.size() >= 2 * length_) {
    addSegment();
    // Half a segment on: the next one overlaps this one by half.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(length_));
  }
}

void PowerSpectrum::addSegment() {
  fftw_complex* x = plan_->buffer;
  for (size_t i = 0; i < length_; ++i) {
    x[i][0] = pending_[2 * i] * window_[i];
    x[i][1] = pending_[2 * i + 1] * window_[i];
  }
  plan_->run();
  for (size_t b = 0; b < length_; ++b) sum_[b] += x[b][0] * x[b][0] + x[b][1] * x[b][1];
  ++segments_;
}

std::vector<double> PowerSpectrum::density() const {
  std::vector<double> shifted(length_, 0.0);
  if (segments_ == 0) return shifted;
  // Parseval: the bins of one periodogram sum to length x the windowed energy, so this
  // scale makes the bins' mean the mean power a sample.
  const double scale = 1.0 / (static_cast<double>(segments_) * windowEnergy_);
  for (size_t b = 0; b < length_; ++b) shifted[(b + length_ / 2) % length_] = sum_[b] * scale;
  return shifted;
}

}  // namespace qfshaping
