#include "shaping/matched_filter.h"

#include <algorithm>

#include "shaping/pulse_taps.h"

namespace qfshaping {
namespace {

// The receive filter's taps, in the order they meet the newest sample first (the taps are
// symmetric, so the order is the pulse's own).
std::vector<double> receiveTaps(const Pulse& pulse, int outputSamplesPerSymbol) {
  const std::vector<double> sent = pulseTaps(pulse, outputSamplesPerSymbol);
  if (pulse.shape == PulseShape::rc) {
    // The peak alone, in the middle of a filter as long as the pulse, so that the instants
    // and the tail fall where they fall for the other pulses.
    std::vector<double> peak(sent.size(), 0.0);
    peak[sent.size() / 2] = 1.0 / sent[sent.size() / 2];
    return peak;
  }
  double energy = 0.0;
  for (const double tap : sent) energy += tap * tap;
  std::vector<double> taps = sent;
  for (double& tap : taps) tap /= energy;
  return taps;
}

// The filter's output at shaped sample `at`, from the interleaved samples `held`, whose first
// is shaped sample `base`: the taps reach back to the first held sample and no further.
void filteredAt(std::span<const double> taps, std::span<const double> held, uint64_t base,
                uint64_t at, double& re, double& im) {
  re = 0.0;
  im = 0.0;
  const size_t reach = taps.size() - 1;
  for (size_t i = 0; i <= reach && i <= at; ++i) {
    const uint64_t from = at - i;
    if (from < base) break;
    const size_t k = static_cast<size_t>(from - base);
    re += taps[i] * held[2 * k];
    im += taps[i] * held[2 * k + 1];
  }
}

}  // namespace

MatchedFilter::MatchedFilter(const Pulse& pulse, int samplesPerSymbol, Branches branches)
    : branches_(branches),
      factor_(static_cast<size_t>(PulseShaper(pulse, samplesPerSymbol, branches).factor())),
      taps_(receiveTaps(pulse, shapedSamplesPerSymbol(samplesPerSymbol, branches))),
      tail_(PulseShaper(pulse, samplesPerSymbol, branches).tailSamples()) {
  const int sps = shapedSamplesPerSymbol(samplesPerSymbol, branches);
  firstInstant_ = static_cast<uint64_t>(pulseDelay(pulse, sps)) + (taps_.size() - 1) / 2;
  next_ = firstInstant_;
}

std::vector<double> MatchedFilter::filterEverySample(std::span<const double> shaped) const {
  std::vector<double> out(shaped.size() / 2 * 2);
  for (size_t n = 0; n < shaped.size() / 2; ++n)
    filteredAt(taps_, shaped, 0, n, out[2 * n], out[2 * n + 1]);
  return out;
}

double MatchedFilter::noiseGain() const {
  double gain = 0.0;
  for (const double tap : taps_) gain += tap * tap;
  return gain;
}

void MatchedFilter::emit(double re, double im, std::vector<double>& out) {
  if (branches_ == Branches::offsetQuadrature) {
    // Even block samples are in-phase instants, odd ones quadrature instants.
    if (given_ % 2 == 0) {
      heldIn_ = re;
    } else {
      heldQuad_ = im;
    }
    re = heldIn_;
    im = heldQuad_;
  }
  out.insert(out.end(), {re, im});
  ++given_;
}

void MatchedFilter::filter(std::span<const double> shaped, std::vector<double>& out) {
  received_.insert(received_.end(), shaped.begin(), shaped.end());
  const size_t reach = taps_.size() - 1;
  while (next_ < base_ + received_.size() / 2) {
    double re = 0.0;
    double im = 0.0;
    filteredAt(taps_, received_, base_, next_, re, im);
    emit(re, im, out);
    next_ += factor_;
  }
  // Keep what the next instant reaches back to.
  const uint64_t keepFrom = next_ > reach ? next_ - reach : 0;
  if (keepFrom > base_) {
    const size_t drop =
        std::min<size_t>(static_cast<size_t>(keepFrom - base_), received_.size() / 2);
    received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(2 * drop));
    base_ += drop;
  }
}

void MatchedFilter::finish(uint64_t total, std::vector<double>& out) {
  if (given_ >= total) return;
  // Zeros up to the last instant asked for.
  const uint64_t last = next_ + (total - given_ - 1) * factor_;
  const uint64_t end = base_ + received_.size() / 2;
  const std::vector<double> zeros(2 * static_cast<size_t>(last + 1 - std::min(last + 1, end)), 0.0);
  filter(zeros, out);
}

}  // namespace qfshaping
