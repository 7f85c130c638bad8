// The power spectral density of a complex stream by Welch's method: Hann-windowed segments
// of `length` samples overlapping by half, each one's periodogram averaged. Samples arrive
// in pieces of any size; the estimate covers every whole segment seen so far.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace qfshaping {

class PowerSpectrum {
 public:
  // Throws std::invalid_argument for a length below 2.
  explicit PowerSpectrum(size_t length);
  ~PowerSpectrum();
  PowerSpectrum(const PowerSpectrum&) = delete;
  PowerSpectrum& operator=(const PowerSpectrum&) = delete;

  // Takes interleaved (re, im) samples.
  void add(std::span<const double> interleaved);

  size_t length() const { return length_; }
  size_t segments() const { return segments_; }

  // The density in each of length() bins, from frequency -1/2 up to just below 1/2 cycles a
  // sample (bin b at (b - length/2) / length), in power a sample per cycle a sample: its
  // mean over the bins is the stream's mean power. All zeros before the first whole segment.
  std::vector<double> density() const;

 private:
  void addSegment();

  struct Plan;
  size_t length_;
  std::vector<double> window_;
  double windowEnergy_ = 0.0;
  std::vector<double> pending_;  // interleaved samples not yet in a segment
  std::vector<double> sum_;      // periodograms summed, in the transform's bin order
  size_t segments_ = 0;
  std::unique_ptr<Plan> plan_;
};

}  // namespace qfshaping
