// The matched filter of a pulse, taken at any instant rather than only at whole samples:
// the pulse oversampled 32 times finer than the samples, linearly interpolated between its
// fine taps, then
//   y(t) = 1 / N * sum over m of r[m] p(t - m),
// p the pulse at the transmitter's scale (its taps' squares summing to N, the samples a
// symbol), so that a lone symbol comes back at its own value at its instant. The timing
// loops read the filter's output exactly where they want it, with no second interpolator.
//
// The rc pulse is already the whole Nyquist response, so a second rc would leave
// interference among the symbols: its samples are interpolated instead, p a raised cosine
// flat across the pulse's band and little wider, and 1 / N what p gives for the pulse at
// its peak. It lets in some 1.2 dB more noise than a filter flat over the band alone.
#pragma once

#include <complex>
#include <span>
#include <vector>

#include "shaping/pulse.h"

namespace qfsync {

class FractionalMatchedFilter {
 public:
  // Throws std::invalid_argument for fewer than 2 samples a symbol, the rectangular pulse
  // (no filter) or a pulse that pulseProblem refuses.
  FractionalMatchedFilter(const qfshaping::Pulse& pulse, int samplesPerSymbol);

  int samplesPerSymbol() const { return samplesPerSymbol_; }
  // Samples either side of an instant that its output reads.
  int reach() const { return reach_; }

  // The output at time `t` in samples of `samples` (samples[0] at 0); samples outside the
  // span count as zeros.
  std::complex<double> at(std::span<const std::complex<double>> samples, double t) const;

  // at() at a whole sample n, by the bank's taps at whole samples alone (no interpolation):
  // the cheaper path for a filter run at every sample.
  std::complex<double> atSample(std::span<const std::complex<double>> samples, long n) const;

  // The weight of a sample `offset` samples before the instant (p(offset) / N): what at()
  // multiplies it by.
  double weight(double offset) const { return tap(offset) * scale_; }

  // The whole response (pulse and filter), 1 at 0, at `t` symbols: what the filter gives
  // for a lone symbol of 1 sent at 0.
  double response(double t) const;
  // The slope of the response at half a symbol, per symbol, by the pulse's own slope: what
  // a timing detector's gain follows from.
  double responseSlopeAtHalf() const;

 private:
  double tap(double offset) const;  // the filter at `offset` samples from its centre
  // Its slope there, per sample, within its taps (0 beyond them).
  double tapSlope(double offset) const;
  // Sent tap j's offset in samples from the sent pulse's peak.
  double sentOffset(size_t j) const { return static_cast<double>(j) - sentCentre_; }

  int samplesPerSymbol_;
  int reach_;
  double scale_;              // 1 / N, or 1 / what the rc interpolator gives at the peak
  std::vector<double> fine_;  // the filter at 1 / PHASES of a sample, centred at fineCentre_
  std::vector<double> sent_;  // the pulse's taps as the transmitter sends them
  int sentCentre_;
  // Row r (0 to PHASES) holds p(r / PHASES - j) * scale_ for j = -reach .. reach: the taps for
  // an instant r / PHASES of a sample after a whole sample, laid out for the inner loop.
  std::vector<double> bank_;
  size_t width_;
  long fineCentre_;
};

}  // namespace qfsync
