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
    const double frequency = fd * exactSinCosTurns(angleTurns).cos;
    turns_[m] = wrapped(uniform(source));
    const SinCos step = exactSinCosTurns(wrapped(frequency * d));
    stepRe_[m] = step.cos;
    stepIm_[m] = step.sin;
    settingAdvance_[m] = wrapped(frequency * d * POINTS_BETWEEN_SETTINGS);
  }
  losStep_ = wrapped(fd * d);
  losTurns_ = wrapped(uniform(source));
  pointsSinceSet_ = POINTS_BETWEEN_SETTINGS;  // set the phasors at the first point
  for (std::complex<double>& point : around_) point = sumAndAdvance();
}

std::complex<double> FadingProcess::sumAndAdvance() {
  if (pointsSinceSet_ == POINTS_BETWEEN_SETTINGS) {
    for (size_t m = 0; m < SINUSOIDS; ++m) {
      const SinCos p = exactSinCosTurns(turns_[m]);
      re_[m] = p.cos;
      im_[m] = p.sin;
      turns_[m] = wrapped(turns_[m] + settingAdvance_[m]);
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
  ++pointsSinceSet_;
  std::complex<double> sum{scattered_ * ((sumRe[0] + sumRe[1]) + (sumRe[2] + sumRe[3])),
                           scattered_ * ((sumIm[0] + sumIm[1]) + (sumIm[2] + sumIm[3]))};
  if (lineOfSight_ != 0.0) {
    const SinCos los = exactSinCosTurns(losTurns_);
    sum += std::complex<double>(lineOfSight_ * los.cos, lineOfSight_ * los.sin);
    losTurns_ = wrapped(losTurns_ + losStep_);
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
    // Lagrange's cubic through the points at -1, 0, 1 and 2, at u in [0, 1).
    const double u = static_cast<double>(position_) * inverse;
    const double a = u + 1.0;
    const double b = u - 1.0;
    const double c = u - 2.0;
    const double w[4] = {-u * b * c / 6.0, a * b * c / 2.0, -a * u * c / 2.0, a * u * b / 6.0};
    double re = 0.0;
    double im = 0.0;
    for (size_t j = 0; j < 4; ++j) {
      re += w[j] * around_[j].real();
      im += w[j] * around_[j].imag();
    }
    gain = {re, im};
    if (++position_ == interval_) {
      position_ = 0;
      around_ = {around_[1], around_[2], around_[3], sumAndAdvance()};
    }
  }
}

}  // namespace qfchannel
