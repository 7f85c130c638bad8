#include "sync/fractional_matched_filter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "shaping/pulse_taps.h"

namespace qfsync {
namespace {

constexpr int PHASES = 32;
// The raised cosine's interpolator: its own symbols either side, its rolloff, and the least
// rolloff it takes where a sample is already as narrow as it may be.
constexpr double INTERPOLATOR_HALF_SPAN = 8.0;
constexpr double INTERPOLATOR_ROLLOFF = 0.25;
constexpr double MIN_INTERPOLATOR_ROLLOFF = 0.05;

}  // namespace

FractionalMatchedFilter::FractionalMatchedFilter(const qfshaping::Pulse& pulse,
                                                 int samplesPerSymbol)
    : samplesPerSymbol_(samplesPerSymbol) {
  // At one sample a symbol the shaped signal is not sampled finely enough to be taken
  // between its samples.
  if (samplesPerSymbol < 2) {
    throw std::invalid_argument("synchronisation needs at least 2 samples a symbol, not " +
                                std::to_string(samplesPerSymbol));
  }
  if (pulse.shape == qfshaping::PulseShape::rect) {
    throw std::invalid_argument("synchronisation needs a shaped pulse (rrc, rc or gaussian)");
  }
  sent_ = qfshaping::pulseTaps(pulse, samplesPerSymbol);
  sentCentre_ = qfshaping::pulseDelay(pulse, samplesPerSymbol);
  const bool interpolating = pulse.shape == qfshaping::PulseShape::rc;
  if (interpolating) {
    // The raised cosine is already the whole Nyquist response: its samples are interpolated
    // rather than filtered again, by a raised cosine of `width` samples a "symbol", flat
    // across the pulse's band, no wider than that needs (the noise it lets in), and no
    // narrower than a sample so that its stop band stays clear of the samples' images.
    const double band = (1.0 + pulse.rolloff) / samplesPerSymbol;  // cycles a sample, both sides
    const double width = std::max(1.0, (1.0 - INTERPOLATOR_ROLLOFF) / band);
    qfshaping::Pulse interpolator;
    interpolator.shape = qfshaping::PulseShape::rc;
    interpolator.rolloff =
        std::clamp(1.0 - width * band, MIN_INTERPOLATOR_ROLLOFF, INTERPOLATOR_ROLLOFF);
    fineCentre_ = std::lround(INTERPOLATOR_HALF_SPAN * width * PHASES);
    fine_.resize(2 * static_cast<size_t>(fineCentre_) + 1);
    for (size_t i = 0; i < fine_.size(); ++i) {
      const double offset = (static_cast<double>(i) - static_cast<double>(fineCentre_)) / PHASES;
      fine_[i] = qfshaping::pulseAt(interpolator, offset / width);
    }
  } else {
    fine_ = qfshaping::pulseTaps(pulse, samplesPerSymbol * PHASES);
    fineCentre_ = qfshaping::pulseDelay(pulse, samplesPerSymbol * PHASES);
    // The fine taps at the sent taps' scale: the same pulse, so their centres give the ratio.
    const double ratio =
        sent_[static_cast<size_t>(sentCentre_)] / fine_[static_cast<size_t>(fineCentre_)];
    for (double& value : fine_) value *= ratio;
  }
  fine_.push_back(0.0);  // the interpolation's right neighbour of the last tap
  // A lone symbol comes back at its own value at its instant: the pulse against itself gives
  // N there, the interpolator the pulse's peak.
  scale_ = 1.0;
  scale_ = interpolating ? 1.0 / response(0.0) : 1.0 / samplesPerSymbol;
  reach_ = static_cast<int>(fineCentre_ / PHASES) + 1;
  width_ = 2 * static_cast<size_t>(reach_) + 1;
  bank_.resize(static_cast<size_t>(PHASES + 1) * width_);
  for (size_t r = 0; r <= static_cast<size_t>(PHASES); ++r) {
    for (size_t j = 0; j < width_; ++j) {
      const double offset = static_cast<double>(r) / PHASES - (static_cast<double>(j) - reach_);
      bank_[r * width_ + j] = tap(offset) * scale_;
    }
  }
}

double FractionalMatchedFilter::tap(double offset) const {
  const double position = offset * PHASES + static_cast<double>(fineCentre_);
  if (position <= -1.0 || position >= static_cast<double>(fine_.size() - 1)) return 0.0;
  // Within a fine step outside the first tap the pulse falls to zero as it does past the
  // last one, so that the pulse stays even and matches the bank's rows interpolated there.
  if (position < 0.0) return (1.0 + position) * fine_[0];
  const double whole = std::floor(position);
  const size_t i = static_cast<size_t>(whole);
  const double fraction = position - whole;
  return fine_[i] + fraction * (fine_[i + 1] - fine_[i]);
}

std::complex<double> FractionalMatchedFilter::at(std::span<const std::complex<double>> samples,
                                                 double t) const {
  const double floor = std::floor(t);
  const long base = static_cast<long>(floor) - reach_;
  if (base >= 0 && base + static_cast<long>(width_) <= static_cast<long>(samples.size())) {
    // Inside the samples: the two rows of the bank either side of the instant, interpolated.
    const double position = (t - floor) * PHASES;
    const double row = std::floor(position);
    const double fraction = position - row;
    const double* low = bank_.data() + static_cast<size_t>(row) * width_;
    const double* high = low + width_;
    const std::complex<double>* x = samples.data() + base;
    // Two partial sums a row and part, so that the additions overlap.
    double lowRe[2] = {0.0, 0.0};
    double lowIm[2] = {0.0, 0.0};
    double highRe[2] = {0.0, 0.0};
    double highIm[2] = {0.0, 0.0};
    size_t j = 0;
    for (; j + 1 < width_; j += 2) {
      lowRe[0] += low[j] * x[j].real();
      lowIm[0] += low[j] * x[j].imag();
      highRe[0] += high[j] * x[j].real();
      highIm[0] += high[j] * x[j].imag();
      lowRe[1] += low[j + 1] * x[j + 1].real();
      lowIm[1] += low[j + 1] * x[j + 1].imag();
      highRe[1] += high[j + 1] * x[j + 1].real();
      highIm[1] += high[j + 1] * x[j + 1].imag();
    }
    if (j < width_) {
      lowRe[0] += low[j] * x[j].real();
      lowIm[0] += low[j] * x[j].imag();
      highRe[0] += high[j] * x[j].real();
      highIm[0] += high[j] * x[j].imag();
    }
    const double lowSumRe = lowRe[0] + lowRe[1];
    const double lowSumIm = lowIm[0] + lowIm[1];
    const double highSumRe = highRe[0] + highRe[1];
    const double highSumIm = highIm[0] + highIm[1];
    return {lowSumRe + fraction * (highSumRe - lowSumRe),
            lowSumIm + fraction * (highSumIm - lowSumIm)};
  }
  const long first = std::max(0L, static_cast<long>(std::ceil(t)) - reach_);
  const long last =
      std::min(static_cast<long>(samples.size()) - 1, static_cast<long>(std::floor(t)) + reach_);
  if (first > last) return {0.0, 0.0};
  double re = 0.0;
  double im = 0.0;
  for (long m = first; m <= last; ++m) {
    const double value = tap(t - static_cast<double>(m));
    const std::complex<double> sample = samples[static_cast<size_t>(m)];
    re += value * sample.real();
    im += value * sample.imag();
  }
  return {re * scale_, im * scale_};
}

std::complex<double> FractionalMatchedFilter::atSample(
    std::span<const std::complex<double>> samples, long n) const {
  const long first = n - reach_;
  if (first < 0 || first + static_cast<long>(width_) > static_cast<long>(samples.size())) {
    return at(samples, static_cast<double>(n));
  }
  // Row 0 of the bank: the taps at whole samples, as at() takes them there.
  const double* taps = bank_.data();
  // The pulse is even: the samples either side of the centre share a tap, and four partial
  // sums let the additions overlap rather than wait on each other.
  const std::complex<double>* x = samples.data() + first;
  const size_t last = width_ - 1;
  double re[4] = {0.0, 0.0, 0.0, 0.0};
  double im[4] = {0.0, 0.0, 0.0, 0.0};
  size_t i = 0;
  for (; i + 2 < last - i; i += 2) {  // both i and i + 1 short of their mirrors
    re[0] += taps[i] * (x[i].real() + x[last - i].real());
    im[0] += taps[i] * (x[i].imag() + x[last - i].imag());
    re[1] += taps[i + 1] * (x[i + 1].real() + x[last - i - 1].real());
    im[1] += taps[i + 1] * (x[i + 1].imag() + x[last - i - 1].imag());
  }
  for (; i < last - i; ++i) {
    re[2] += taps[i] * (x[i].real() + x[last - i].real());
    im[2] += taps[i] * (x[i].imag() + x[last - i].imag());
  }
  if (i == last - i) {
    re[3] += taps[i] * x[i].real();
    im[3] += taps[i] * x[i].imag();
  }
  return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

double FractionalMatchedFilter::response(double t) const {
  // The sent pulse against the filter moved by t symbols, summed over the samples.
  const double shift = t * samplesPerSymbol_;
  double sum = 0.0;
  for (size_t j = 0; j < sent_.size(); ++j) {
    sum += sent_[j] * tap(sentOffset(j) - shift);
  }
  return sum * scale_;
}

double FractionalMatchedFilter::tapSlope(double offset) const {
  const double end = static_cast<double>(fineCentre_) / PHASES;
  if (std::abs(offset) > end) return 0.0;
  const double step = 1.0 / PHASES;
  const double low = std::max(offset - step, -end);
  const double high = std::min(offset + step, end);
  return (tap(high) - tap(low)) / (high - low);
}

double FractionalMatchedFilter::responseSlopeAtHalf() const {
  // d/dt of response(t) by the filter's own slope. Where one of the moving filter's ends
  // passes a sample the response steps by that end's tap within a fine step; a difference
  // across such a step would be swamped by it (for short pulses even in sign), while a loop
  // works over a range of timing errors that the steps add no slope to.
  const double shift = 0.5 * samplesPerSymbol_;
  double sum = 0.0;
  for (size_t j = 0; j < sent_.size(); ++j) {
    sum += sent_[j] * tapSlope(sentOffset(j) - shift);
  }
  return -sum * scale_ * samplesPerSymbol_;
}

}  // namespace qfsync
