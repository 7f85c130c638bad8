#include "channel/clock_offset.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "channel/exact_math.h"

namespace qfchannel {
namespace {

constexpr double KAISER_BETA = 5.5;

constexpr size_t TAPS = ClockOffset::TAPS;
constexpr size_t PHASES = ClockOffset::PHASES;
constexpr int64_t HALF = TAPS / 2;

// Eight doubles in one vector (GCC's and Clang's vector extension): four inputs, re and im
// each. Narrower units take it in parts, lane by lane, with the same bits.
using Octo = double __attribute__((vector_size(64)));

// Where the interpolation stands: the next output's instant, base + fraction.
struct Instant {
  int64_t base;
  double fraction;  // in [0, 1)
};

// The outputs from `at` on while the instant's base is below `below` (or equal to it with no
// fraction, when `whole` is set), written to `out`; returns how many. `line` holds the inputs
// from index `first`; `bank` each tap twice, for re and im. Each output weighs inputs
// base - HALF + 1 to base + HALF by the taps of its fraction's phase; the sum runs in
// eight lanes, re and im of the taps k modulo 4, so that every processor and every clone adds
// the same numbers in the same order. Two outputs are summed side by side, each in its own
// order as alone: their chains of additions overlap instead of waiting on one another.
#define QF_CLONED __attribute__((target_clones("avx512f", "avx2", "default")))
QF_CLONED size_t interpolateRun(const double* bank, const std::complex<double>* line, int64_t first,
                                double step, Instant& at, int64_t below, bool whole,
                                std::complex<double>* out) {
  constexpr size_t TOGETHER = 2;
  size_t written = 0;
  // The instant in locals (the stores to `out` could otherwise alias it), stepped by the step's
  // departure from one sample: one addition an output on the chain from instant to instant, and
  // a rare carry either way.
  const double departure = step - 1.0;
  int64_t base = at.base;
  double fraction = at.fraction;
  for (;;) {
    const double* taps[TOGETHER];
    const double* x[TOGETHER];
    size_t ready = 0;
    while (ready < TOGETHER && (base < below || (whole && base == below && fraction == 0.0))) {
      // The phase whose span of the fraction holds it: its taps are those of the span's
      // middle, within half a phase of the fraction.
      const auto phase = static_cast<size_t>(fraction * PHASES);
      taps[ready] = bank + phase * 2 * TAPS;
      x[ready] = reinterpret_cast<const double*>(line + (base - HALF + 1 - first));
      ++ready;
      // The fraction stays in [0, 1) and the departure within +-0.1: the next instant is one
      // sample on, give or take a carry.
      fraction += departure;
      ++base;
      if (fraction < 0.0) [[unlikely]] {
        fraction += 1.0;
        --base;
      } else if (fraction >= 1.0) [[unlikely]] {
        fraction -= 1.0;
        ++base;
      }
    }
    if (ready == 0) break;
    // The lanes left over repeat the first output, and are dropped.
    for (size_t j = ready; j < TOGETHER; ++j) {
      taps[j] = taps[0];
      x[j] = x[0];
    }
    Octo sum[TOGETHER] = {};
    for (size_t k = 0; k < TAPS; k += 4) {
      for (size_t j = 0; j < TOGETHER; ++j) {
        Octo tap;
        Octo inputs;
        std::memcpy(&tap, taps[j] + 2 * k, sizeof tap);
        std::memcpy(&inputs, x[j] + 2 * k, sizeof inputs);
        sum[j] += tap * inputs;
      }
    }
    for (size_t j = 0; j < ready; ++j) {
      const Octo& s = sum[j];
      out[written++] = {(s[0] + s[2]) + (s[4] + s[6]), (s[1] + s[3]) + (s[5] + s[7])};
    }
    if (ready < TOGETHER) break;
  }
  at = {base, fraction};
  return written;
}
#undef QF_CLONED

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
    : step_(1.0 / (1.0 + settings.ppm * 1e-6)), bank_(2 * PHASES * TAPS) {
  std::vector<double> bank(PHASES * TAPS);
  for (size_t p = 0; p < PHASES; ++p) {
    const double mu = (static_cast<double>(p) + 0.5) / PHASES;
    double sum = 0.0;
    for (size_t k = 0; k < TAPS; ++k) {
      const double offset = static_cast<double>(static_cast<int64_t>(k) - HALF + 1);
      bank[p * TAPS + k] = windowedSinc(mu - offset, static_cast<double>(HALF));
      sum += bank[p * TAPS + k];
    }
    for (size_t k = 0; k < TAPS; ++k) bank[p * TAPS + k] /= sum;
  }
  // Each tap twice, so that one vector of four weighs the re and im of two inputs.
  for (size_t i = 0; i < PHASES * TAPS; ++i) bank_[2 * i] = bank_[2 * i + 1] = bank[i];
  const double start = -settings.delay;
  base_ = static_cast<int64_t>(std::floor(start));
  fraction_ = start - static_cast<double>(base_);
  first_ = std::min<int64_t>(base_ - HALF + 1, 0);
  line_.assign(static_cast<size_t>(-first_), 0.0);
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
  Instant at{base_, fraction_};
  const size_t written = interpolateRun(bank_.data(), line_.data(), first_, step_, at, end - HALF,
                                        false, output.data() + start);
  base_ = at.base;
  fraction_ = at.fraction;
  output.resize(start + written);
  dropConsumed();
}

void ClockOffset::finish(std::vector<std::complex<double>>& output) {
  if (finished_) return;
  finished_ = true;
  // Zeros past the end, enough for every instant up to the last input's.
  const int64_t end = first_ + static_cast<int64_t>(line_.size());
  if (received_ + HALF > end)
    line_.resize(line_.size() + static_cast<size_t>(received_ + HALF - end));
  // The instants up to the last input's, received_ - 1 with no fraction.
  const size_t start = output.size();
  const int64_t left = received_ - base_;
  if (left > 0) {
    output.resize(start + static_cast<size_t>(static_cast<double>(left) / step_) + 2);
    Instant at{base_, fraction_};
    const size_t written = interpolateRun(bank_.data(), line_.data(), first_, step_, at,
                                          received_ - 1, true, output.data() + start);
    base_ = at.base;
    fraction_ = at.fraction;
    output.resize(start + written);
  }
  line_.clear();
}

}  // namespace qfchannel
