// An oscillator's phase noise as a Wiener process: y[n] = x[n] e^{i phi[n]}, phi[0] = 0 and
// phi[n] = phi[n - 1] + d[n], the steps d independent N(0, 2 pi linewidth) (linewidth in cycles
// a sample). The phase's variance grows as 2 pi linewidth t, and the oscillator's spectrum is
// the Lorentzian of that 3-dB (full) width.
//
// The samples go in blocks of eight (counted from the last setting): each sample's rotation is
// its block's phasor times e^{i theta}, theta the steps since the block began (its sine and
// cosine by their short series for small angles, exactly for the rare large ones), and the
// block's phasor is the last one turned by the whole block's steps. Only that turn a block is
// a chain; the rest is the same arithmetic for every sample, which vector units take several
// at a time. The phasor is set again from the phase, summed in turns, every 1024 samples. The
// steps come two from each generator word (GaussianSource::fillPairs).
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/awgn.h"
#include "channel/channel_settings.h"

namespace qfchannel {

class PhaseNoise {
 public:
  static constexpr size_t SAMPLES_BETWEEN_SETTINGS = 1024;
  static constexpr size_t BLOCK = 8;
  static constexpr size_t POOL = 512;

  PhaseNoise(const PhaseNoiseSettings& settings, uint64_t seed);
  void apply(std::span<std::complex<double>> samples);

 private:
  double stepDeviation_;  // of each step, radians
  // Standard normal numbers drawn a chunk at a time (two a word), the next at pool_[pooled_]:
  // the same stream whatever the cut into calls.
  std::array<double, POOL> pool_{};
  size_t pooled_ = POOL;
  double turns_ = 0.0;                // phi at the start of the next sample's block over 2 pi
  std::complex<double> block_ = 1.0;  // e^{i phi} at the start of the next sample's block
  double theta_ = 0.0;                // the steps of that block before the next sample, radians
  size_t sinceSet_ = SAMPLES_BETWEEN_SETTINGS;
  GaussianSource source_;
};

}  // namespace qfchannel
