// An additive white Gaussian noise channel for complex baseband samples, reproducible: a
// given seed gives the same noise on every machine, compiler and run. The uniform numbers
// come from xoshiro256++ seeded through splitmix64, the Gaussian ones from a ziggurat of 128
// strips (Marsaglia and Tsang's), its table and its rare slow steps computed with a
// logarithm and an exponential of our own, in plain IEEE double arithmetic.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "channel/uniform_words.h"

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

// The strips of the ziggurat: strip i spans [0, edge[i]) between the heights height[i] and
// height[i + 1] of the density e^{-x^2/2}; edge[1] is where the tail starts.
struct ZigguratTable {
  static constexpr size_t LAYERS = 128;
  ZigguratTable();
  // The one table every source reads, built on first use.
  static const ZigguratTable& shared();
  std::array<double, LAYERS + 1> edge{};
  std::array<double, LAYERS + 1> height{};
};

// Standard normal numbers, a reproducible stream from the seed. Cheap to make: the
// ziggurat's table is shared, so a source costs its four words of state.
class GaussianSource {
 public:
  explicit GaussianSource(uint64_t seed);
  // Fills `values` with independent N(0, 1) numbers; the stream does not depend on how it
  // is cut into calls.
  void fill(std::span<double> values);
  // Adds `scale` times the next number to each value, in turn: the same numbers as fill.
  void addScaled(std::span<double> values, double scale);
  // Fills `values`, an even count, with independent N(0, 1) numbers two from a word, each
  // 32-bit half giving a strip, a sign and a 24-bit position: half the generator's work, for
  // numbers that need no finer grain than 2^-24 of a strip's width. Another stream than fill's.
  void fillPairs(std::span<double> values);
  // The next 64 uniform bits of the same generator.
  uint64_t nextWord() { return words_.next(); }

 private:
  template <typename Store>
  void draw(size_t count, Store store);

  UniformWords words_;
  const ZigguratTable* table_;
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
