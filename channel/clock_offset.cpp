#include "channel/clock_offset.h"

#include <cmath>
#include <stdexcept>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

constexpr double KAISER_BETA = 9.0;

// The modified Bessel function I0 by its series, summed until the terms no longer count.
double besselI0(double x) {
  const double q = x * x / 4.0;
  double term = 1.0;
  double sum = 1.0;
  for (int j = 1; j < 200 && term > 1e-18 * sum; ++j) {
    term *= q / (static_cast<double>(j) * static_cast<double>(j));
    sum += term;
  }
  return sum;
}

double windowedSinc(double u, double half) {
  const double r = u / half;
  if (r <= -1.0 || r >= 1.0) return 0.0;
  const double window = besselI0(KAISER_BETA * std::sqrt(1.0 - r * r)) / besselI0(KAISER_BETA);
  if (u == 0.0) return window;
  constexpr double PI = 3.14159265358979323846;
  return exactSinCosTurns(u / 2.0).sin / (PI * u) * window;
}

}  // namespace

ClockOffset::ClockOffset(const ClockSettings& settings)
    : step_(1.0 / (1.0 + settings.ppm * 1e-6)), bank_((PHASES + 1) * TAPS), slope_(PHASES * TAPS) {
  for (size_t p = 0; p <= PHASES; ++p) {
    const double mu = static_cast<double>(p) / PHASES;
    double sum = 0.0;
    for (size_t k = 0; k < TAPS; ++k) {
      const double offset = static_cast<double>(static_cast<int64_t>(k) - HALF + 1);
      bank_[p * TAPS + k] = windowedSinc(mu - offset, static_cast<double>(HALF));
      sum += bank_[p * TAPS + k];
    }
    for (size_t k = 0; k < TAPS; ++k) bank_[p * TAPS + k] /= sum;
  }
  for (size_t i = 0; i < PHASES * TAPS; ++i) slope_[i] = bank_[i + TAPS] - bank_[i];
  const double start = -settings.delay;
  base_ = static_cast<int64_t>(std::floor(start));
  fraction_ = start - static_cast<double>(base_);
  first_ = std::min<int64_t>(base_ - HALF + 1, 0);
  line_.assign(static_cast<size_t>(-first_), 0.0);
}

std::complex<double> ClockOffset::interpolate() const {
  const double place = fraction_ * PHASES;
  const auto phase = std::min(static_cast<size_t>(place), PHASES - 1);
  const double along = place - static_cast<double>(phase);
  const double* taps = bank_.data() + phase * TAPS;
  const double* slope = slope_.data() + phase * TAPS;
  const std::complex<double>* x = line_.data() + (base_ - HALF + 1 - first_);
  // Two partial sums a part, in a fixed order.
  double re[2] = {0.0, 0.0};
  double im[2] = {0.0, 0.0};
  for (size_t k = 0; k < TAPS; k += 2) {
    for (size_t j = 0; j < 2; ++j) {
      const double h = taps[k + j] + along * slope[k + j];
      re[j] += h * x[k + j].real();
      im[j] += h * x[k + j].imag();
    }
  }
  return {re[0] + re[1], im[0] + im[1]};
}

void ClockOffset::advance() {
  fraction_ += step_;
  const double whole = std::floor(fraction_);
  fraction_ -= whole;
  base_ += static_cast<int64_t>(whole);
}

void ClockOffset::dropConsumed() {
  const int64_t keep = base_ - HALF + 1;
  if (keep <= first_) return;
  const auto drop = static_cast<size_t>(std::min<int64_t>(keep - first_, line_.size()));
  line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(drop));
  first_ += static_cast<int64_t>(drop);
}

void ClockOffset::process(std::span<const std::complex<double>> input,
                          std::vector<std::complex<double>>& output) {
  if (finished_) throw std::logic_error("clock offset: input after finish()");
  line_.insert(line_.end(), input.begin(), input.end());
  received_ += static_cast<int64_t>(input.size());
  const int64_t end = first_ + static_cast<int64_t>(line_.size());
  while (base_ + HALF < end) {
    output.push_back(interpolate());
    advance();
  }
  dropConsumed();
}

void ClockOffset::finish(std::vector<std::complex<double>>& output) {
  if (finished_) return;
  finished_ = true;
  // Zeros past the end, enough for every instant up to the last input's.
  const int64_t end = first_ + static_cast<int64_t>(line_.size());
  if (received_ + HALF > end)
    line_.resize(line_.size() + static_cast<size_t>(received_ + HALF - end));
  while (base_ <= received_ - 1) {
    if (base_ == received_ - 1 && fraction_ > 0.0) break;
    output.push_back(interpolate());
    advance();
  }
  line_.clear();
}

}  // namespace qfchannel
