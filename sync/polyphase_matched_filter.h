// The matched filter as a bank of many phases in single precision, evaluated only at the
// instants a receiver asks for: the instant's nearest phase (1 / 128 of a sample) picks one
// row of taps, and one dot product of the samples with it gives the output. The same
// filter as FractionalMatchedFilter's (its weights), at a quarter of its cost: no
// interpolation between rows, and four lanes of single precision a step. A stream's
// receiver, which needs two outputs a symbol, spends nearly all its time here.
#pragma once

#include <complex>
#include <cstddef>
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

 private:
  long before_;
  size_t width_;  // taps a row, a multiple of the lanes
  // Row r (0 to PHASES) holds the weights for an instant r / PHASES of a sample after a
  // whole sample, each twice (for the sample's real and imaginary parts).
  std::vector<float> bank_;
};

}  // namespace qfsync
