// An additive white Gaussian noise channel for complex baseband samples, reproducible: a
// given seed gives the same noise on every machine, compiler and run. The uniform numbers
// come from xoshiro256++ seeded through splitmix64, the Gaussian ones from the polar
// Box-Muller method with a logarithm of our own, in plain IEEE double arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qfchannel {

// What a noise level in dB is the ratio of.
enum class NoiseReference {
  snr,   // the signal's average power over the noise power, per sample
  esn0,  // symbol energy (power times the samples of a symbol period) over N0
  ebn0,  // bit energy (symbol energy over k) over N0
};

struct NoiseLevel {
  NoiseReference reference = NoiseReference::snr;
  double db = 0.0;
};

// The complex noise variance E|w|^2 of one sample (N0 at one sample a unit of time) for a
// level, given the signal's average power a sample, the samples of a symbol period (N, or
// 2N for OQPSK) and the bits of a symbol.
double noiseVariance(NoiseLevel level, double signalPower, double samplesPerSymbol,
                     double bitsPerSymbol);

// Standard normal numbers, a reproducible stream from the seed.
class GaussianSource {
 public:
  explicit GaussianSource(uint64_t seed);
  // Fills `values` with independent N(0, 1) numbers; the stream does not depend on how it
  // is cut into calls.
  void fill(std::span<double> values);
  uint64_t nextWord();

 private:
  static constexpr size_t READY = 512;
  void refill();

  uint64_t state_[4];
  std::array<double, READY> ready_{};  // normals drawn and not yet handed out
  size_t readyNext_ = READY;
};

// Adds noise of complex variance `variance` (half of it on each part) to interleaved re, im.
class AwgnChannel {
 public:
  AwgnChannel(double variance, uint64_t seed);
  void apply(std::span<double> interleaved);

 private:
  double sigma_;  // of each part
  GaussianSource source_;
};

}  // namespace qfchannel
