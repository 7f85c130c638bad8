// An interpolating FIR filter in polyphase form: each complex input sample becomes `factor`
// output samples of the convolution of the zero-stuffed input with the taps,
//   out[n * factor + p] = sum over k of taps[k * factor + p] * in[n - k],
// with the inputs before the first taken as zeros. The filter's memory carries over from
// call to call, so a stream cut into calls of any size gives the same samples.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace qfshaping {

class PolyphaseInterpolator {
 public:
  // Throws std::invalid_argument for no taps or a factor below 1.
  PolyphaseInterpolator(std::span<const double> taps, int factor);

  int factor() const { return factor_; }
  size_t tapCount() const { return tapCount_; }

  // Filters the interleaved (re, im) input and writes factor() interleaved samples for each
  // of its elements to `out`, as double or float (each sum rounded once, at the end). Every
  // processor runs the same additions in the same order, so the samples are the same
  // everywhere.
  void interpolate(std::span<const double> interleaved, double* out);
  void interpolate(std::span<const double> interleaved, float* out);

  // Forgets the inputs seen so far.
  void reset();

 private:
  template <typename Sample>
  void run(std::span<const double> interleaved, Sample* out);

  int factor_;
  size_t tapCount_;
  size_t branches_;             // taps a phase: the filter's length in input samples
  size_t stride_;               // factor_ rounded up to the kernel's block of phases
  std::vector<double> phases_;  // phases_[k * stride_ + p] = taps[k * factor_ + p], or 0
  // The last branches_ - 1 inputs, then the current call's, real and imaginary parts apart.
  std::vector<double> re_;
  std::vector<double> im_;
};

}  // namespace qfshaping
