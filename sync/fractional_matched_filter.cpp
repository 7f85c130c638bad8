#include "sync/fractional_matched_filter.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "shaping/pulse_taps.h"

namespace qfsync {
namespace {

constexpr int PHASES = 32;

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
  const std::vector<double> coarse = qfshaping::pulseTaps(pulse, samplesPerSymbol);
  fine_ = qfshaping::pulseTaps(pulse, samplesPerSymbol * PHASES);
  const int delay = qfshaping::pulseDelay(pulse, samplesPerSymbol);
  fineCentre_ = qfshaping::pulseDelay(pulse, samplesPerSymbol * PHASES);
  // The fine taps at the coarse taps' scale: the same pulse, so their centres give the ratio.
  const double ratio = coarse[static_cast<size_t>(delay)] / fine_[static_cast<size_t>(fineCentre_)];
  for (double& value : fine_) value *= ratio;
  fine_.push_back(0.0);  // the interpolation's right neighbour of the last tap
  reach_ = static_cast<int>(fineCentre_ / PHASES) + 1;
  scale_ = 1.0 / samplesPerSymbol;
  coarse_ = coarse;
  for (double& value : coarse_) value *= scale_;
  coarseCentre_ = delay;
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
  if (position < 0.0 || position >= static_cast<double>(fine_.size() - 1)) return 0.0;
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
    double lowRe = 0.0;
    double lowIm = 0.0;
    double highRe = 0.0;
    double highIm = 0.0;
    for (size_t j = 0; j < width_; ++j) {
      lowRe += low[j] * x[j].real();
      lowIm += low[j] * x[j].imag();
      highRe += high[j] * x[j].real();
      highIm += high[j] * x[j].imag();
    }
    return {lowRe + fraction * (highRe - lowRe), lowIm + fraction * (highIm - lowIm)};
  }
  const long first = std::max(0L, static_cast<long>(std::ceil(t)) - reach_);
  const long last =
      std::min(static_cast<long>(samples.size()) - 1, static_cast<long>(std::floor(t)) + reach_);
  if (first > last) return {0.0, 0.0};
  // Every sample's tap sits the same fraction between two fine taps.
  const double start = (t - static_cast<double>(first)) * PHASES + static_cast<double>(fineCentre_);
  const double whole = std::floor(start);
  const double fraction = start - whole;
  long index = static_cast<long>(whole);
  const long top = static_cast<long>(fine_.size()) - 1;
  double re = 0.0;
  double im = 0.0;
  for (long m = first; m <= last; ++m, index -= PHASES) {
    if (index < 0) break;
    if (index >= top) continue;
    const size_t i = static_cast<size_t>(index);
    const double value = fine_[i] + fraction * (fine_[i + 1] - fine_[i]);
    const std::complex<double> sample = samples[static_cast<size_t>(m)];
    re += value * sample.real();
    im += value * sample.imag();
  }
  return {re * scale_, im * scale_};
}

std::complex<double> FractionalMatchedFilter::atSample(
    std::span<const std::complex<double>> samples, long n) const {
  const long first = n - coarseCentre_;
  const long count = static_cast<long>(coarse_.size());
  if (first < 0 || first + count > static_cast<long>(samples.size())) {
    return at(samples, static_cast<double>(n));
  }
  // The pulse is even: tap i meets the sample as far after the first as it is from the start.
  const std::complex<double>* x = samples.data() + first;
  double re = 0.0;
  double im = 0.0;
  for (size_t i = 0; i < coarse_.size(); ++i) {
    re += coarse_[i] * x[i].real();
    im += coarse_[i] * x[i].imag();
  }
  return {re, im};
}

double FractionalMatchedFilter::response(double t) const {
  // The pulse against itself, moved by t symbols, summed over the samples of one period.
  const double shift = t * samplesPerSymbol_;
  double sum = 0.0;
  for (long m = -2 * reach_ - 2; m <= 2 * reach_ + 2; ++m) {
    sum += tap(static_cast<double>(m)) * tap(static_cast<double>(m) - shift);
  }
  return sum * scale_;
}

double FractionalMatchedFilter::responseSlopeAtHalf() const {
  const double step = 1e-3;
  return (response(0.5 + step) - response(0.5 - step)) / (2.0 * step);
}

}  // namespace qfsync
