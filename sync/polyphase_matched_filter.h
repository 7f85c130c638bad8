// The matched filter as a bank of many phases in single precision, evaluated only at the
// instants a receiver asks for: the slice of 1 / 128 of a sample the instant falls in picks
// one row of taps, those for the slice's middle, and one dot product of the samples with it gives
// the output. The same filter as FractionalMatchedFilter's (its weights), at a quarter of its cost:
// no interpolation between rows, and four lanes of single precision a step. A stream's receiver,
// which needs two outputs a symbol, spends nearly all its time here.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "sync/fractional_matched_filter.h"

namespace qfsync {

class PolyphaseMatchedFilter {
 public:
  explicit PolyphaseMatchedFilter(const FractionalMatchedFilter& filter);

  // Samples that at() reads before an instant's whole sample, and after it.
  long before() const { return before_; }
  long after() const { return static_cast<long>(width_) - before_ - 1; }

  // The output at `t` in samples of `samples`, which must hold the samples from
  // floor(t) - before() to floor(t) + after().
  std::complex<float> at(std::span<const std::complex<float>> samples, double t) const;

  // The rows' phases a sample.
  static constexpr int PHASES = 128;

 private:
  // Four lanes of single precision, as every x86-64 and ARMv8 processor has them (g++ and
  // clang take the type as a vector register).
  using Lanes = float __attribute__((vector_size(16)));
  static constexpr size_t LANES = 4;
  // Complex samples a step of the dot product: sixteen floats, four vectors, each summed on
  // its own so that their additions overlap.
  static constexpr size_t STEP = 8;
  static Lanes lanesAt(const float* values) {
    Lanes lanes;
    std::memcpy(&lanes, values, sizeof lanes);
    return lanes;
  }

  long before_;
  size_t width_;  // taps a row, a multiple of the lanes
  // Row r (0 to PHASES - 1) holds the weights for an instant (r + 1/2) / PHASES of a sample
  // after a whole sample, the middle of the instants it serves, each twice (for the sample's
  // real and imaginary parts).
  std::vector<float> bank_;
};

// In the header, so that a receiver's two calls a symbol keep their values in registers.
inline std::complex<float> PolyphaseMatchedFilter::at(std::span<const std::complex<float>> samples,
                                                      double t) const {
  const double whole = std::floor(t);
  const auto row = static_cast<size_t>((t - whole) * PHASES);
  const float* weights = bank_.data() + row * 2 * width_;
  // The samples as floats, re and im in turn, as the row holds its weights.
  const float* x =
      reinterpret_cast<const float*>(samples.data() + (static_cast<long>(whole) - before_));
  // Each vector's lanes hold re, im, re, im: the even lanes sum the real parts.
  Lanes first{};
  Lanes second{};
  Lanes third{};
  Lanes fourth{};
  for (size_t j = 0; j < 2 * width_; j += 2 * STEP) {
    first += lanesAt(weights + j) * lanesAt(x + j);
    second += lanesAt(weights + j + LANES) * lanesAt(x + j + LANES);
    third += lanesAt(weights + j + 2 * LANES) * lanesAt(x + j + 2 * LANES);
    fourth += lanesAt(weights + j + 3 * LANES) * lanesAt(x + j + 3 * LANES);
  }
  const Lanes total = (first + second) + (third + fourth);
  return {total[0] + total[2], total[1] + total[3]};
}

}  // namespace qfsync
