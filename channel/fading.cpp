#include "channel/fading.h"

#include <algorithm>
#include <cmath>

#include "channel/awgn.h"
#include "channel/exact_math.h"

namespace qfchannel {
namespace {

constexpr size_t POINTS_BETWEEN_SETTINGS = 64;

double uniform(GaussianSource& source) {
  return static_cast<double>(source.nextWord() >> 11) * 0x1p-53;
}

double wrapped(double turns) {
  return turns - std::floor(turns + 0.5);
}

}  // namespace

FadingProcess::FadingProcess(const FadingSettings& settings, uint64_t seed) {
  fixed_ = settings.kind == FadingKind::none;
  if (fixed_) return;
  const double fd = settings.doppler;
  const double wanted = fd > 0.0 ? std::floor(1.0 / (POINTS_A_PERIOD * fd)) : MAX_INTERVAL;
  interval_ = static_cast<size_t>(std::clamp(wanted, 1.0, static_cast<double>(MAX_INTERVAL)));
  const double k = settings.kind == FadingKind::rician ? settings.kFactor : 0.0;
  scattered_ = std::sqrt(1.0 / (k + 1.0) / SINUSOIDS);
  lineOfSight_ = std::sqrt(k / (k + 1.0));
  GaussianSource source(seed);
  const double d = static_cast<double>(interval_);
  for (size_t m = 0; m < SINUSOIDS; ++m) {
    const double angleTurns = (static_cast<double>(m) + uniform(source)) / SINUSOIDS;
    frequency_[m] = fd * exactSinCosTurns(angleTurns).cos;
    turns_[m] = wrapped(uniform(source));
    const SinCos step = exactSinCosTurns(wrapped(frequency_[m] * d));
    stepRe_[m] = step.cos;
    stepIm_[m] = step.sin;
  }
  losFrequency_ = fd;
  losTurns_ = wrapped(uniform(source));
  pointsSinceSet_ = POINTS_BETWEEN_SETTINGS;  // set the phasors at the first point
  left_ = sumAndAdvance();
  right_ = sumAndAdvance();
}

std::complex<double> FadingProcess::sumAndAdvance() {
  const double d = static_cast<double>(interval_);
  if (pointsSinceSet_ == POINTS_BETWEEN_SETTINGS) {
    for (size_t m = 0; m < SINUSOIDS; ++m) {
      const SinCos p = exactSinCosTurns(turns_[m]);
      re_[m] = p.cos;
      im_[m] = p.sin;
    }
    pointsSinceSet_ = 0;
  }
  // Four partial sums in a fixed order, so the compiler may keep them in vector lanes.
  double sumRe[4] = {0.0, 0.0, 0.0, 0.0};
  double sumIm[4] = {0.0, 0.0, 0.0, 0.0};
  for (size_t m = 0; m < SINUSOIDS; m += 4) {
    for (size_t j = 0; j < 4; ++j) {
      const size_t i = m + j;
      sumRe[j] += re_[i];
      sumIm[j] += im_[i];
      const double re = re_[i] * stepRe_[i] - im_[i] * stepIm_[i];
      const double im = re_[i] * stepIm_[i] + im_[i] * stepRe_[i];
      re_[i] = re;
      im_[i] = im;
    }
  }
  for (size_t m = 0; m < SINUSOIDS; ++m) turns_[m] = wrapped(turns_[m] + frequency_[m] * d);
  ++pointsSinceSet_;
  std::complex<double> sum{scattered_ * ((sumRe[0] + sumRe[1]) + (sumRe[2] + sumRe[3])),
                           scattered_ * ((sumIm[0] + sumIm[1]) + (sumIm[2] + sumIm[3]))};
  if (lineOfSight_ != 0.0) {
    const SinCos los = exactSinCosTurns(losTurns_);
    sum += std::complex<double>(lineOfSight_ * los.cos, lineOfSight_ * los.sin);
    losTurns_ = wrapped(losTurns_ + losFrequency_ * d);
  }
  return sum;
}

void FadingProcess::fill(std::span<std::complex<double>> gains) {
  if (fixed_) {
    std::fill(gains.begin(), gains.end(), std::complex<double>(1.0));
    return;
  }
  const double inverse = 1.0 / static_cast<double>(interval_);
  for (std::complex<double>& gain : gains) {
    const double w = static_cast<double>(position_) * inverse;
    gain = {left_.real() + w * (right_.real() - left_.real()),
            left_.imag() + w * (right_.imag() - left_.imag())};
    if (++position_ == interval_) {
      position_ = 0;
      left_ = right_;
      right_ = sumAndAdvance();
    }
  }
}

}  // namespace qfchannel
