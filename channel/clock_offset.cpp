#include "channel/clock_offset.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

constexpr double KAISER_BETA = 7.5;

// Two doubles in one vector register (GCC's and Clang's vector extension).
using Pair = double __attribute__((vector_size(16)));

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

inline std::complex<double> ClockOffset::interpolate() const {
  const double place = fraction_ * PHASES;
  const auto phase = std::min(static_cast<size_t>(place), PHASES - 1);
  const double along = place - static_cast<double>(phase);
  const double* taps = bank_.data() + phase * TAPS;
  const double* slope = slope_.data() + phase * TAPS;
  // The inputs as pairs of doubles, re and im, each tap weighing a pair in one vector: the
  // same operations in the same order as two scalar sums, two at a time.
  const double* x = reinterpret_cast<const double*>(line_.data() + (base_ - HALF + 1 - first_));
  double h[TAPS];
  for (size_t k = 0; k < TAPS; ++k) h[k] = taps[k] + along * slope[k];
  // Two partial sums (even and odd taps), in a fixed order.
  Pair even = {0.0, 0.0};
  Pair odd = {0.0, 0.0};
  for (size_t k = 0; k < TAPS; k += 2) {
    Pair a;
    Pair b;
    std::memcpy(&a, x + 2 * k, sizeof a);
    std::memcpy(&b, x + 2 * k + 2, sizeof b);
    even += h[k] * a;
    odd += h[k + 1] * b;
  }
  const Pair sum = even + odd;
  return {sum[0], sum[1]};
}

inline void ClockOffset::advance() {
  // The fraction stays in [0, 1) and the step below 1.2: the whole part is 0, 1 or 2, and
  // truncation takes it without a call to floor.
  fraction_ += step_;
  const auto whole = static_cast<int64_t>(fraction_);
  fraction_ -= static_cast<double>(whole);
  base_ += whole;
}

void ClockOffset::dropConsumed() {
  const int64_t keep = base_ - HALF + 1;
  if (keep <= first_) return;
  const auto drop = std::min(static_cast<size_t>(keep - first_), line_.size());
  line_.erase(line_.begin(), line_.begin() + static_cast<std::ptrdiff_t>(drop));
  first_ += static_cast<int64_t>(drop);
}

void ClockOffset::process(std::span<const std::complex<double>> input,
                          std::vector<std::complex<double>>& output) {
  if (finished_) throw std::logic_error("clock offset: input after finish()");
  line_.insert(line_.end(), input.begin(), input.end());
  received_ += static_cast<int64_t>(input.size());
  const int64_t end = first_ + static_cast<int64_t>(line_.size());
  // Room for every output first, then written through a pointer: no reallocation or size
  // check a sample, and the instant's parts stay in registers.
  const int64_t available = end - HALF - base_;
  if (available <= 0) return;
  const size_t start = output.size();
  output.resize(start + static_cast<size_t>(static_cast<double>(available) / step_) + 2);
  std::complex<double>* out = output.data() + start;
  while (base_ + HALF < end) {
    *out++ = interpolate();
    advance();
  }
  output.resize(static_cast<size_t>(out - output.data()));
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
