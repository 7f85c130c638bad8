// The receiving side of a pulse: filters the shaped samples and takes one sample at each
// symbol instant, giving back samples as the block made them at one sample a symbol (two
// for the offset quadrature), at the constellation's scale, for a receiver to decide.
//
// The filter: for rrc and gaussian the pulse itself (the matched filter), scaled so that a
// lone symbol comes back at its own value; the whole response of rrc is then a raised cosine
// cut to twice the span, whose residual interference is about 2% of the peak (span 10),
// and that of gaussian a wider Gaussian, which is not Nyquist: its interference is about 57%
// of the peak for BT 0.3, 6% for BT 0.5 and nothing to speak of from BT 1. The rc pulse is
// already the whole Nyquist response: it is sampled at its peaks without a filter (so its
// noise is not band-limited by the receiver). Symbol j is taken at shaped sample
// j x samplesPerSymbol + the pulse's delay + the filter's.
//
// The offset quadrature's in-phase part is taken at each symbol instant and its quadrature
// part half a symbol later; each goes into the two block samples it fills, (I_j, Q_(j-1))
// then (I_j, Q_j), as the block writes them.
//
// The filter's output at every shaped sample (filterEverySample), as an eye diagram after the
// receiver's filter draws it, is the same sum: at each instant it is the value taken there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "shaping/pulse.h"
#include "shaping/shaping_sink.h"

namespace qfshaping {

class MatchedFilter {
 public:
  // Throws std::invalid_argument as PulseShaper does.
  MatchedFilter(const Pulse& pulse, int samplesPerSymbol, Branches branches);

  // Takes shaped interleaved samples, any number, and appends to `out` the block samples
  // whose instants they complete.
  void filter(std::span<const double> shaped, std::vector<double>& out);
  // After the last shaped sample: appends the block samples still to come, up to `total`
  // block samples given in all, their instants past the end taken as zeros (a stream cut
  // without the filter's tail loses some of its last symbols' energy).
  void finish(uint64_t total, std::vector<double>& out);

  // The filter's output at every one of `shaped`'s samples, a stream from its first sample
  // (those before it taken as zeros), at the scale of the instants' values: one interleaved
  // sample for each shaped one. Block sample g is taken at its sample instantOf(g): both
  // parts, or the offset quadrature's in-phase part at even g and its quadrature part at
  // odd g. Apart from the stream filter(): it keeps no state.
  std::vector<double> filterEverySample(std::span<const double> shaped) const;
  // The shaped sample block sample g is taken at: the pulse's delay and the filter's, then
  // one block sample every factor() shaped samples.
  uint64_t instantOf(uint64_t blockSample) const { return firstInstant_ + blockSample * factor_; }

  // Block samples given so far.
  uint64_t given() const { return given_; }
  // The filter's sum of squared taps: what it multiplies the variance of white noise by.
  double noiseGain() const;
  // Shaped samples that follow the last symbol's own when the stream ends with the tail.
  size_t tailSamples() const { return tail_; }

 private:
  void emit(double re, double im, std::vector<double>& out);

  Branches branches_;
  size_t factor_;  // shaped samples a block sample
  std::vector<double> taps_;
  size_t tail_;
  uint64_t firstInstant_;
  uint64_t next_;                 // the shaped sample of the next instant
  uint64_t base_ = 0;             // the shaped sample held at received_[0]
  std::vector<double> received_;  // interleaved, the samples the next instants reach back to
  uint64_t given_ = 0;
  double heldIn_ = 0.0;  // the offset quadrature's parts between their instants
  double heldQuad_ = 0.0;
};

}  // namespace qfshaping
