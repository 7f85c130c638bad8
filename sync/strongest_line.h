// The frequency of the strongest spectral line of a block of values: the peak of their
// periodogram (zero-padded to eight times the longest block, by FFTW), refined by a parabola
// through the peak and its neighbours. For a block of B values the estimate is good to a small part
// of 1 / B cycles a value, over the whole range of +-1/2.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <span>

namespace qfsync {

class SpectralLine {
 public:
  // For blocks of up to `length` values. Throws std::invalid_argument below 4.
  explicit SpectralLine(size_t length);
  ~SpectralLine();
  SpectralLine(const SpectralLine&) = delete;
  SpectralLine& operator=(const SpectralLine&) = delete;
  SpectralLine(SpectralLine&&) noexcept;
  SpectralLine& operator=(SpectralLine&&) noexcept;

  size_t length() const { return length_; }
  struct Line {
    double frequency = 0.0;   // cycles a value, -1/2 to 1/2
    double prominence = 0.0;  // the peak's power over the mean power of the bins
  };
  // The line of `values` (4 to length() of them). A block of noise alone has a prominence
  // of about ln(8 length()), the largest of that many exponential bins.
  Line strongest(std::span<const std::complex<double>> values);

 private:
  struct Plan;
  size_t length_;
  size_t padded_;
  std::unique_ptr<Plan> plan_;
};

}  // namespace qfsync
