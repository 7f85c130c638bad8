// The cheap first look for a preamble: PreambleDetector's metric, computed in float a block
// of outputs at a time, the matched filter and the differential correlation each as an
// overlap-save filter through FFTW's single-precision transforms, with the window's energy as a
// running sum along each residue. It only tells where the metric comes near the threshold;
// the detector, run on the outputs around that place, decides, so that what is found and
// every estimate stay the detector's own.
#pragma once

#include <fftw3.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "sync/fractional_matched_filter.h"

namespace qfsync {

class PreambleSearch {
 public:
  // For the preamble `known` (at least 2 symbols, each with power) after `filter`, at
  // `threshold` on the metric: an output is named when its metric exceeds
  // CANDIDATE_SHARE of it, a margin far wider than the float arithmetic's rounding.
  PreambleSearch(std::span<const std::complex<double>> known, const FractionalMatchedFilter& filter,
                 double threshold);

  static constexpr double CANDIDATE_SHARE = 0.85;

  // The first matched-filter output n in [first, last) whose metric, over a window that
  // holds no output before `from` (the outputs from `from` on alone are correlated, as the
  // detector restarted at `from` takes them), is near the threshold. `samples` holds the
  // stream's samples from number `base` on; those outside it count as zeros. Outputs before
  // from + windowOutputs() have no full window and are passed over.
  std::optional<uint64_t> find(std::span<const std::complex<double>> samples, uint64_t base,
                               uint64_t from, uint64_t first, uint64_t last);

  // The outputs a window reaches back: a metric at n reads outputs n - windowOutputs() to n.
  uint64_t windowOutputs() const { return window_; }

 private:
  // The first output named in [origin + window_, end), no more than chunk_ of them.
  std::optional<uint64_t> findInChunk(std::span<const std::complex<double>> samples, uint64_t base,
                                      uint64_t origin, uint64_t end);
  // work_ to its filtered self: forward, times `spectrum`, back.
  void filter(const std::vector<std::complex<float>>& spectrum);

  size_t length_;    // of the transforms
  size_t reach_;     // the matched filter's, either side
  size_t spacing_;   // samples a symbol: the products' lag and the correlation's step
  size_t terms_;     // products a window holds
  uint64_t window_;  // outputs a window reaches back: terms_ * spacing_
  size_t chunk_;     // outputs a chunk yields
  double share_;     // (CANDIDATE_SHARE threshold)^2 terms_: |C|^2 > share_ E names n
  std::vector<std::complex<float>> pulseSpectrum_;        // scaled by 1 / length_
  std::vector<std::complex<float>> correlationSpectrum_;  // likewise
  struct Release {
    void operator()(std::complex<float>* buffer) const { fftwf_free(buffer); }
    void operator()(fftwf_plan plan) const;  // under the planner's lock
  };
  std::unique_ptr<std::complex<float>, Release> work_;  // FFTW's aligned buffer
  std::unique_ptr<fftwf_plan_s, Release> forward_;
  std::unique_ptr<fftwf_plan_s, Release> backward_;
  std::vector<std::complex<float>> outputs_;  // the matched filter's, of one chunk
  std::vector<float> norms_;                  // |d|^2 of the chunk's products
  std::vector<double> energies_;              // each residue's window energy
};

}  // namespace qfsync
